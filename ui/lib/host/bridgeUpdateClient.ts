import type { UpdateClient } from "../updates/updatePanel";
import { relaunch } from "./bridge/process";
import { check } from "./bridge/updater";

/** The update panel's client over the bridge: no check options; download events reach the panel. */
export const bridgeUpdateClient: UpdateClient = {
  async check() {
    const update = await check();
    return (
      update && {
        version: update.version,
        downloadAndInstall: (onEvent) => update.downloadAndInstall(onEvent),
      }
    );
  },
  relaunch,
};
