import { addFolderFiles } from "../state/workingSet";
import { failureMessage, type OperationContext } from "./operationContext";

const startScanning = (ctx: Pick<OperationContext, "update">) =>
  ctx.update((state) => ({ ...state, folderStatus: "scanning", errorMessage: "" }));

/** "Select folder": the host's folder picker, then the folder's PDF files are added. */
export async function selectFolder(ctx: Pick<OperationContext, "host" | "update">): Promise<void> {
  startScanning(ctx);
  try {
    const folder = await ctx.host.selectPdfFolder();
    if (!folder) {
      ctx.update((state) => ({ ...state, folderStatus: "idle" }));
      return;
    }
    const add = addFolderFiles(folder.files);
    ctx.update((state) => ({
      ...add({ ...state, folderPath: folder.path }),
      folderStatus: "ready",
    }));
  } catch (failure) {
    ctx.update((state) => ({
      ...state,
      folderStatus: "error",
      errorMessage: failureMessage(failure, "Unable to open the selected folder."),
    }));
  }
}

/** "Refresh": lists the chosen folder again and adds files not listed yet; only ever adds. */
export async function refreshFolder(
  ctx: Pick<OperationContext, "host" | "update">,
  folderPath: string,
): Promise<void> {
  if (folderPath === "") {
    return selectFolder(ctx);
  }
  startScanning(ctx);
  try {
    const add = addFolderFiles(await ctx.host.readPdfFolder(folderPath));
    ctx.update((state) => ({ ...add(state), folderStatus: "ready" }));
  } catch {
    ctx.update((state) => ({
      ...state,
      folderStatus: "error",
      errorMessage: "Unable to refresh the selected folder.",
    }));
  }
}
