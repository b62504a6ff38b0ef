import { invoke } from "./core";

export function relaunch(): Promise<null> {
  return invoke<null>("plugin:process|restart");
}
