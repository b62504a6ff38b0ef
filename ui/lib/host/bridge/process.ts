import { invoke } from "./core";

export function relaunch(): Promise<null> {
  return invoke<null>("plugin:process|restart");
}

export function exit(code = 0): Promise<null> {
  return invoke<null>("plugin:process|exit", { code });
}
