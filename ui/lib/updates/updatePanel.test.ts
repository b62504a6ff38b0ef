import { describe, expect, it } from "vitest";
import {
  checkForUpdates,
  initialUpdatePanel,
  installUpdate,
  updatePanelView,
  type AvailableUpdate,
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

  release(version: string): AvailableUpdate {
    return {
      version,
      downloadAndInstall: async () => {
        this.calls.push(`install ${version}`);
        if (this.installFails) throw "Download request failed";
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
    ["error", release, ["No updates available.", false], ["Check again", "update-check-btn"]],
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
    ["nothing offered", null],
    ["a failed check", "fail"],
  ] as const)("%s reads as no update and forgets an older release", async (_, answer) => {
    const client = new FakeClient();
    client.answer = answer;
    const panel = new Panel();
    panel.state = { updateStatus: "error", pendingUpdate: client.release("0.1.5") };
    await checkForUpdates(client, panel.update);
    expect(panel.statuses).toEqual(["checking", "no-update"]);
    expect(panel.state.pendingUpdate).toBeNull();
    expect(updatePanelView(panel.state).message?.text).toBe("No updates available.");
  });
});

describe("installUpdate", () => {
  it("installs, then restarts, staying on downloading", async () => {
    const client = new FakeClient();
    const panel = new Panel();
    const release = client.release("0.2.0");
    panel.state = { updateStatus: "available", pendingUpdate: release };
    await installUpdate(client, release, panel.update);
    expect(client.calls).toEqual(["install 0.2.0", "relaunch"]);
    expect(panel.statuses).toEqual(["downloading"]);
  });

  it("does nothing without a pending update", async () => {
    const client = new FakeClient();
    const panel = new Panel();
    await installUpdate(client, null, panel.update);
    expect(client.calls).toEqual([]);
    expect(panel.statuses).toEqual([]);
  });

  it.each([
    ["the install fails", { installFails: true }, ["install 0.2.0"]],
    ["the restart fails", { relaunchFails: true }, ["install 0.2.0", "relaunch"]],
  ])("when %s: error, Check again, and a new check runs", async (_, failure, calls) => {
    const client = Object.assign(new FakeClient(), failure);
    const panel = new Panel();
    const release = client.release("0.2.0");
    panel.state = { updateStatus: "available", pendingUpdate: release };
    await installUpdate(client, release, panel.update);
    expect(client.calls).toEqual(calls);
    expect(panel.state).toEqual({ updateStatus: "error", pendingUpdate: release });
    const shown = updatePanelView(panel.state);
    expect([shown.message?.text, shown.button?.label, shown.button?.action]).toEqual([
      "No updates available.",
      "Check again",
      "check",
    ]);

    client.answer = null;
    await checkForUpdates(client, panel.update);
    expect(client.calls.at(-1)).toBe("check");
    expect(panel.state.updateStatus).toBe("no-update");
  });
});
