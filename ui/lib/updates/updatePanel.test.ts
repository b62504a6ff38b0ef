import { describe, expect, it } from "vitest";
import {
  checkForUpdates,
  formatDownloadProgress,
  initialUpdatePanel,
  installUpdate,
  updateFailureReason,
  updatePanelView,
  type AvailableUpdate,
  type DownloadProgressEvent,
  type UpdateClient,
  type UpdatePanelChange,
  type UpdatePanelState,
} from "./updatePanel";

/** A client whose answers the test sets; records what the panel asked for, in order. */
class FakeClient implements UpdateClient {
  readonly calls: string[] = [];
  answer: AvailableUpdate | null | "fail" = null;
  installFails = false;
  relaunchFails = false;
  /** What the download reports before the installation ends. */
  events: DownloadProgressEvent[] = [];

  release(version: string): AvailableUpdate {
    return {
      version,
      downloadAndInstall: async (onEvent) => {
        this.calls.push(`install ${version}`);
        this.events.forEach(onEvent);
        if (this.installFails) throw "`Download request failed with status: 404 Not Found`";
      },
    };
  }

  async check() {
    this.calls.push("check");
    if (this.answer === "fail") throw "Could not fetch a valid release JSON from the remote";
    return this.answer;
  }

  async relaunch() {
    this.calls.push("relaunch");
    if (this.relaunchFails) throw "restart failed";
    return null;
  }
}

/** Applies the panel's changes and keeps every status it passed through. */
class Panel {
  state: UpdatePanelState = initialUpdatePanel;
  readonly statuses: string[] = [];
  readonly update = (change: UpdatePanelChange) => {
    this.state = change(this.state);
    this.statuses.push(this.state.updateStatus);
  };
}

const view = (state: Partial<UpdatePanelState>) =>
  updatePanelView({ ...initialUpdatePanel, ...state });

describe("what the update section shows", () => {
  const release = new FakeClient().release("0.2.0");
  it.each([
    ["idle", null, undefined, ["Check for updates", "update-check-btn", "check"]],
    ["checking", null, ["Checking for updates...", false], undefined],
    ["no-update", null, ["No updates available.", false], ["Check again", "update-check-btn"]],
    [
      "available",
      release,
      ["Version 0.2.0 is available!", true],
      ["Update now", "update-install-btn", "install"],
    ],
    ["available", null, undefined, undefined],
    ["downloading", release, ["Downloading and installing...", false], undefined],
  ] as const)("%s (pending %o)", (updateStatus, pendingUpdate, message, button) => {
    const shown = view({ updateStatus, pendingUpdate });
    expect(shown.message && [shown.message.text, shown.message.available]).toEqual(message);
    expect(shown.button && [shown.button.label, shown.button.className]).toEqual(
      button?.slice(0, 2),
    );
    if (button?.[2]) expect(shown.button?.action).toBe(button[2]);
  });
});

describe("failures and progress in the update section", () => {
  it.each([
    ["check", "Could not check for updates: the update server is down"],
    ["install", "The update could not be installed: the update server is down"],
  ] as const)("a failed %s says so, with Check again", (during, text) => {
    const shown = view({
      updateStatus: "error",
      failure: { during, reason: "the update server is down" },
    });
    expect([shown.message?.text, shown.button?.label, shown.button?.action]).toEqual([
      text,
      "Check again",
      "check",
    ]);
  });

  it.each([
    [{ received: 300 * 1024, total: 4 * 1024 * 1024 }, "300 KB of 4.0 MB (7%)"],
    [{ received: 4 * 1024 * 1024, total: 4 * 1024 * 1024 }, "4.0 MB of 4.0 MB (100%)"],
    [{ received: 1536 * 1024, total: null }, "1.5 MB received"],
  ])("download progress %o reads %s", (progress, text) => {
    expect(formatDownloadProgress(progress)).toBe(text);
    const shown = view({ updateStatus: "downloading", progress });
    expect([shown.message?.text, shown.progress]).toEqual(["Downloading and installing...", text]);
  });

  it.each([
    [
      "Could not fetch a valid release JSON from the remote",
      "the update server did not answer with a valid release",
    ],
    [
      "`Download request failed with status: 404 Not Found`",
      'the update server answered "404 Not Found" to the download',
    ],
    ["Failed to move the new app into place", "the administrator step was cancelled or failed"],
    ["The signature verification failed", "the downloaded package does not match its signature"],
    [
      "The update package holds Palvix 0.0.1, which is not newer than the running version 0.1.0",
      "The update package holds Palvix 0.0.1, which is not newer than the running version 0.1.0",
    ],
    [
      new Error("Could not resolve host: updates.example"),
      "Could not resolve host: updates.example",
    ],
    [
      "error sending request for url (https://u.example/latest.json): Could not resolve host: u.example",
      "the update server could not be reached (Could not resolve host: u.example)",
    ],
    [
      "error decoding response body: [json.exception.parse_error.101] parse error at line 1",
      "the update server did not answer with a valid release",
    ],
    [
      "error decoding response body: Operation too slow",
      "the transfer broke off (Operation too slow)",
    ],
    ["", "no reason was given"],
  ])("the reason of %o reads %o", (error, reason) => {
    expect(updateFailureReason(error)).toBe(reason);
  });
});

describe("checkForUpdates", () => {
  it("shows checking, then the offered release", async () => {
    const client = new FakeClient();
    client.answer = client.release("0.2.0");
    const panel = new Panel();
    await checkForUpdates(client, panel.update);
    expect(panel.statuses).toEqual(["checking", "available"]);
    expect(panel.state.pendingUpdate?.version).toBe("0.2.0");
  });

  it.each([
    ["nothing offered", null, "no-update", "No updates available."],
    [
      "a failed check",
      "fail",
      "error",
      "Could not check for updates: the update server did not answer with a valid release",
    ],
  ] as const)(
    "%s is said as it is and forgets an older release",
    async (_, answer, status, text) => {
      const client = new FakeClient();
      client.answer = answer;
      const panel = new Panel();
      panel.state = {
        ...initialUpdatePanel,
        updateStatus: "error",
        pendingUpdate: client.release("0.1.5"),
      };
      await checkForUpdates(client, panel.update);
      expect(panel.statuses).toEqual(["checking", status]);
      expect(panel.state.pendingUpdate).toBeNull();
      expect(updatePanelView(panel.state).message?.text).toBe(text);
    },
  );
});

describe("installUpdate", () => {
  it("installs, showing the download's progress, then restarts, staying on downloading", async () => {
    const client = new FakeClient();
    client.events = [
      { event: "Started", data: { contentLength: 2 * 1024 * 1024 } },
      { event: "Progress", data: { chunkLength: 512 * 1024 } },
      { event: "Progress", data: { chunkLength: 512 * 1024 } },
      { event: "Finished" },
    ];
    const panel = new Panel();
    const release = client.release("0.2.0");
    panel.state = { ...initialUpdatePanel, updateStatus: "available", pendingUpdate: release };
    const shown: (string | undefined)[] = [];
    await installUpdate(client, release, (change) => {
      panel.update(change);
      shown.push(updatePanelView(panel.state).progress);
    });
    expect(client.calls).toEqual(["install 0.2.0", "relaunch"]);
    expect(new Set(panel.statuses)).toEqual(new Set(["downloading"]));
    expect(shown).toEqual([
      undefined,
      undefined,
      "512 KB of 2.0 MB (25%)",
      "1.0 MB of 2.0 MB (50%)",
      "1.0 MB of 2.0 MB (50%)",
    ]);
  });

  it("does nothing without a pending update", async () => {
    const client = new FakeClient();
    const panel = new Panel();
    await installUpdate(client, null, panel.update);
    expect(client.calls).toEqual([]);
    expect(panel.statuses).toEqual([]);
  });

  it.each([
    [
      "the install fails",
      { installFails: true },
      ["install 0.2.0"],
      'the update server answered "404 Not Found" to the download',
    ],
    ["the restart fails", { relaunchFails: true }, ["install 0.2.0", "relaunch"], "restart failed"],
  ])(
    "when %s: the reason, Check again, and a new check runs",
    async (_, failure, calls, reason) => {
      const client = Object.assign(new FakeClient(), failure);
      const panel = new Panel();
      const release = client.release("0.2.0");
      panel.state = { ...initialUpdatePanel, updateStatus: "available", pendingUpdate: release };
      await installUpdate(client, release, panel.update);
      expect(client.calls).toEqual(calls);
      expect(panel.state).toMatchObject({ updateStatus: "error", pendingUpdate: release });
      const shown = updatePanelView(panel.state);
      expect([shown.message?.text, shown.button?.label, shown.button?.action]).toEqual([
        `The update could not be installed: ${reason}`,
        "Check again",
        "check",
      ]);

      client.answer = null;
      await checkForUpdates(client, panel.update);
      expect(client.calls.at(-1)).toBe("check");
      expect(panel.state.updateStatus).toBe("no-update");
    },
  );
});
