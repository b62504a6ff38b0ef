// The settings card's update panel: check, install and restart. A failure is said as one, with
// its reason; the download's progress is shown while the package arrives.

import { formatSize } from "../state/formatSize";

export type UpdateStatus =
  | "idle"
  | "checking"
  | "no-update"
  | "error"
  | "available"
  | "downloading";

/** What the host reports while the package arrives (its download events). */
export type DownloadProgressEvent =
  | { event: "Started"; data: { contentLength: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

/** A release offered by the update check. */
export interface AvailableUpdate {
  version: string;
  /** Downloads, verifies and installs the release, reporting the download's progress. */
  downloadAndInstall(onEvent: (event: DownloadProgressEvent) => void): Promise<unknown>;
}

/** The host's update services as the panel uses them. */
export interface UpdateClient {
  /** null when no newer release is offered. */
  check(): Promise<AvailableUpdate | null>;
  relaunch(): Promise<unknown>;
}

/** Bytes of the package received so far, of `total` when the server said. */
export interface DownloadProgress {
  received: number;
  total: number | null;
}

export interface UpdateFailure {
  during: "check" | "install";
  reason: string;
}

export interface UpdatePanelState {
  updateStatus: UpdateStatus;
  pendingUpdate: AvailableUpdate | null;
  /** Why the last check or installation failed; set only in "error". */
  failure: UpdateFailure | null;
  /** Set while downloading, once the first bytes arrived. */
  progress: DownloadProgress | null;
}

export type UpdatePanelChange = (state: UpdatePanelState) => UpdatePanelState;

export const initialUpdatePanel: UpdatePanelState = {
  updateStatus: "idle",
  pendingUpdate: null,
  failure: null,
  progress: null,
};

// The host's texts that read as a programmer's, said as a person would; any other text is
// shown as the host wrote it.
const plainReasons: [RegExp, (match: RegExpMatchArray) => string][] = [
  [/^Updater does not have any endpoints set\.?$/, () => "no update server is configured"],
  [
    /^Could not fetch a valid release JSON from the remote$/,
    () => "the update server did not answer with a valid release",
  ],
  [
    /^`?Download request failed with status: (.+?)`?$/,
    (m) => `the update server answered "${m[1]}" to the download`,
  ],
  [
    /^Failed to move the new app into place$/,
    () => "the administrator step was cancelled or failed",
  ],
  [
    /^The signature verification failed$/,
    () => "the downloaded package does not match its signature",
  ],
  [
    /^The signature was created with a different key than the one provided$/,
    () => "the downloaded package was not signed with the release key",
  ],
  [
    /^error sending request for url \(.*?\): (.+)$/s,
    (m) => `the update server could not be reached (${m[1]})`,
  ],
  [
    /^error decoding response body: \[json\.exception/,
    () => "the update server did not answer with a valid release",
  ],
  [/^error decoding response body: (.+)$/s, (m) => `the transfer broke off (${m[1]})`],
];

/** The reason of a rejected update service, as one clause for the panel's sentence. */
export function updateFailureReason(error: unknown): string {
  const text = (
    typeof error === "string" ? error : error instanceof Error ? error.message : String(error)
  ).trim();
  if (!text) {
    return "no reason was given";
  }
  for (const [pattern, say] of plainReasons) {
    const match = text.match(pattern);
    if (match) {
      return say(match);
    }
  }
  return text;
}

/** "Check for updates" / "Check again". */
export async function checkForUpdates(
  client: UpdateClient,
  update: (change: UpdatePanelChange) => void,
): Promise<void> {
  update(() => ({ ...initialUpdatePanel, updateStatus: "checking" }));
  try {
    const found = await client.check();
    update(() =>
      found
        ? { ...initialUpdatePanel, updateStatus: "available", pendingUpdate: found }
        : { ...initialUpdatePanel, updateStatus: "no-update" },
    );
  } catch (error) {
    update(() => ({
      ...initialUpdatePanel,
      updateStatus: "error",
      failure: { during: "check", reason: updateFailureReason(error) },
    }));
  }
}

/** Adds one download event to the progress shown. */
export function addDownloadEvent(
  progress: DownloadProgress | null,
  event: DownloadProgressEvent,
): DownloadProgress | null {
  switch (event.event) {
    case "Started":
      return { received: 0, total: event.data.contentLength };
    case "Progress":
      return {
        received: (progress?.received ?? 0) + event.data.chunkLength,
        total: progress?.total ?? null,
      };
    case "Finished":
      return progress;
  }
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
  update((state) => ({ ...state, updateStatus: "downloading", failure: null, progress: null }));
  try {
    await pendingUpdate.downloadAndInstall((event) =>
      update((state) =>
        state.updateStatus === "downloading"
          ? { ...state, progress: addDownloadEvent(state.progress, event) }
          : state,
      ),
    );
    await client.relaunch();
  } catch (error) {
    // The pending update stays, but only a new check offers "Update now" again.
    update((state) => ({
      ...state,
      updateStatus: "error",
      failure: { during: "install", reason: updateFailureReason(error) },
      progress: null,
    }));
  }
}

/** "1.2 MB of 4.0 MB (30%)", or only what arrived when the size is not known. */
export function formatDownloadProgress({ received, total }: DownloadProgress): string {
  if (total === null || total <= 0) {
    return `${formatSize(received)} received`;
  }
  const percent = Math.min(100, Math.floor((received * 100) / total));
  return `${formatSize(received)} of ${formatSize(total)} (${percent}%)`;
}

export interface UpdatePanelView {
  message?: { text: string; available: boolean };
  /** The download's progress, beside the message. */
  progress?: string;
  button?: {
    label: string;
    className: "update-check-btn" | "update-install-btn";
    action: "check" | "install";
  };
}

const checkAgainButton = {
  label: "Check again",
  className: "update-check-btn",
  action: "check",
} as const;

function failureText(failure: UpdateFailure | null): string {
  if (!failure) {
    return "The update could not be installed.";
  }
  return failure.during === "check"
    ? `Could not check for updates: ${failure.reason}`
    : `The update could not be installed: ${failure.reason}`;
}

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
      return {
        message: { text: "No updates available.", available: false },
        button: checkAgainButton,
      };
    case "error":
      return {
        message: { text: failureText(state.failure), available: false },
        button: checkAgainButton,
      };
    case "available":
      if (!state.pendingUpdate) {
        return {};
      }
      return {
        message: { text: `Version ${state.pendingUpdate.version} is available!`, available: true },
        button: { label: "Update now", className: "update-install-btn", action: "install" },
      };
    case "downloading":
      return {
        message: { text: "Downloading and installing...", available: false },
        ...(state.progress?.received && { progress: formatDownloadProgress(state.progress) }),
      };
  }
}
