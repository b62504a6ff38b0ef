import { failureMessage, type OperationContext } from "./operationContext";
import { setErrorMessage, type JobState } from "../state/workingSet";

/** "Show in folder" and "Open" of a finished Extract/Concat. */
export async function openSavedOutput(
  ctx: OperationContext,
  saved: NonNullable<JobState["saved"]>,
  how: "show" | "open",
): Promise<void> {
  try {
    if (how === "show") {
      await ctx.host.showSavedPdf(saved.session);
    } else {
      await ctx.host.openSavedPdf(saved.session);
    }
  } catch (failure) {
    ctx.update(setErrorMessage(failureMessage(failure, `Unable to open ${saved.name}.`)));
  }
}
