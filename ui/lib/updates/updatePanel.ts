// The settings card's update panel: check, install and restart. Failures are swallowed: a failed
// check reads like "no update", a failed install offers a new check.

export type UpdateStatus =
  | "idle"
  | "checking"
  | "no-update"
  | "error"
  | "available"
  | "downloading";

/** A release offered by the update check. */
export interface AvailableUpdate {
  version: string;
  /** Downloads, verifies and installs the release; progress is not shown. */
  downloadAndInstall(): Promise<unknown>;
}

/** The host's update services as the panel uses them. */
export interface UpdateClient {
  /** null when no newer release is offered. */
  check(): Promise<AvailableUpdate | null>;
  relaunch(): Promise<unknown>;
}

export interface UpdatePanelState {
  updateStatus: UpdateStatus;
  pendingUpdate: AvailableUpdate | null;
}

export type UpdatePanelChange = (state: UpdatePanelState) => UpdatePanelState;

export const initialUpdatePanel: UpdatePanelState = { updateStatus: "idle", pendingUpdate: null };

/** "Check for updates" / "Check again". */
export async function checkForUpdates(
  client: UpdateClient,
  update: (change: UpdatePanelChange) => void,
): Promise<void> {
  update(() => ({ updateStatus: "checking", pendingUpdate: null }));
  let found: AvailableUpdate | null = null;
  try {
    found = await client.check();
  } catch {
    // Shown exactly like a check that found nothing.
  }
  update(() =>
    found
      ? { updateStatus: "available", pendingUpdate: found }
      : { updateStatus: "no-update", pendingUpdate: null },
  );
}

/** "Update now": install the pending release, then restart into it. */
export async function installUpdate(
  client: UpdateClient,
  pendingUpdate: AvailableUpdate | null,
  update: (change: UpdatePanelChange) => void,
): Promise<void> {
  if (!pendingUpdate) {
    return;
  }
  update((state) => ({ ...state, updateStatus: "downloading" }));
  try {
    await pendingUpdate.downloadAndInstall();
    await client.relaunch();
  } catch {
    // The pending update stays, but only a new check offers "Update now" again.
    update((state) => ({ ...state, updateStatus: "error" }));
  }
}

export interface UpdatePanelView {
  message?: { text: string; available: boolean };
  button?: {
    label: string;
    className: "update-check-btn" | "update-install-btn";
    action: "check" | "install";
  };
}

const checkAgain = {
  message: { text: "No updates available.", available: false },
  button: { label: "Check again", className: "update-check-btn", action: "check" },
} as const;

/** What the update section shows, top to bottom. */
export function updatePanelView(state: UpdatePanelState): UpdatePanelView {
  switch (state.updateStatus) {
    case "idle":
      return {
        button: { label: "Check for updates", className: "update-check-btn", action: "check" },
      };
    case "checking":
      return { message: { text: "Checking for updates...", available: false } };
    case "no-update":
    case "error":
      return checkAgain;
    case "available":
      if (!state.pendingUpdate) {
        return {};
      }
      return {
        message: { text: `Version ${state.pendingUpdate.version} is available!`, available: true },
        button: { label: "Update now", className: "update-install-btn", action: "install" },
      };
    case "downloading":
      return { message: { text: "Downloading and installing...", available: false } };
  }
}
