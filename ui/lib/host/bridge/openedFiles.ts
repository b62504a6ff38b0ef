import type { OpenedFiles } from "../../flows/openedFiles";
import { invoke } from "./core";

/** The files handed to the app since the last call; each is handed out once. */
export function takeOpenedFilesFromHost(): Promise<OpenedFiles> {
  return invoke<OpenedFiles>("plugin:opened_files|take");
}
