"use client";

import { useEffect, useRef, useState } from "react";
import { bridgeUpdateClient } from "@/lib/host/bridgeUpdateClient";
import {
  checkForUpdates,
  initialUpdatePanel,
  installUpdate,
  updatePanelView,
  type UpdateClient,
} from "@/lib/updates/updatePanel";
import { appVersion } from "@/lib/updates/appVersion";
import { GearIcon } from "./GearIcon";

/** The gear button and its card. The panel's state lives here, so it outlives a closed card. */
export function UpdatePanel({ client = bridgeUpdateClient }: { client?: UpdateClient }) {
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [panel, setPanel] = useState(initialUpdatePanel);
  const rowRef = useRef<HTMLDivElement>(null);
  const gearRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!settingsOpen) {
      return;
    }
    const closeOnOutsidePress = (event: MouseEvent) => {
      if (!rowRef.current?.contains(event.target as Node)) {
        setSettingsOpen(false);
      }
    };
    document.addEventListener("mousedown", closeOnOutsidePress);
    return () => document.removeEventListener("mousedown", closeOnOutsidePress);
  }, [settingsOpen]);

  const view = updatePanelView(panel);
  const { message, progress, button } = view;
  const press = () =>
    button?.action === "install"
      ? void installUpdate(client, panel.pendingUpdate, setPanel)
      : void checkForUpdates(client, setPanel);

  return (
    <div
      className="settings-row"
      ref={rowRef}
      // Escape closes the card and hands the focus back to the gear; tabbing out of the row
      // closes it too, so an open card never covers the controls that have the focus.
      onKeyDown={(event) => {
        if (event.key === "Escape" && settingsOpen) {
          event.preventDefault();
          setSettingsOpen(false);
          gearRef.current?.focus();
        }
      }}
      onBlur={(event) => {
        const next = event.relatedTarget;
        if (next instanceof Node && !event.currentTarget.contains(next)) {
          setSettingsOpen(false);
        }
      }}
    >
      <button
        ref={gearRef}
        type="button"
        className="settings-btn"
        aria-label="Settings"
        aria-expanded={settingsOpen}
        onClick={() => setSettingsOpen((open) => !open)}
      >
        <GearIcon />
      </button>
      {settingsOpen && (
        <div className="settings-card">
          <p className="eyebrow">Settings</p>
          <p className="app-version">Palvix {appVersion}</p>
          <div className="update-section" aria-live="polite">
            {message && (
              <p
                className={message.available ? "update-message update-available" : "update-message"}
              >
                {message.text}
              </p>
            )}
            {progress && <p className="update-progress">{progress}</p>}
            {button && (
              <button type="button" className={button.className} onClick={press}>
                {button.label}
              </button>
            )}
          </div>
        </div>
      )}
    </div>
  );
}
