import { expect, it } from "vitest";
import { asksForFile, PREVIEW_FRAME_ORIGIN, PREVIEW_FRAME_READY, PreviewUrl } from "./previewUrl";
import { droppedEntry, listedEntry } from "../../testing/fixtures";

function tracker() {
  const alive = new Set<string>();
  let made = 0;
  return {
    alive,
    host: {
      previewPdfFile: async () => {
        const url = `palvix-pdf://${++made}`;
        alive.add(url);
        return url;
      },
      releasePdfPreview: async (url: string) => (alive.delete(url), null),
    },
  };
}

it("shows a dropped file through a new preview frame and keeps at most one host URL alive", async () => {
  const { alive, host } = tracker();
  const preview = new PreviewUrl(host);
  const dropped = droppedEntry("a.pdf", new Uint8Array(4), 1);
  const onDisk = { ...listedEntry("b.pdf", "/d/b.pdf"), pageCount: 2, identity: { ino: 1 } };

  expect(preview.show(dropped)).toBe(`${PREVIEW_FRAME_ORIGIN}/1`);
  expect(preview.show(dropped)).toBe(`${PREVIEW_FRAME_ORIGIN}/2`);
  expect(await preview.show(onDisk)).toBe("palvix-pdf://1");
  expect([...alive]).toEqual(["palvix-pdf://1"]);
  // Nothing to show for an entry on disk that was not read yet.
  expect(preview.show(listedEntry("c.pdf", "/d/c.pdf"))).toBe("");
  expect(alive.size).toBe(0);

  // A host URL that comes back after the preview moved on is given back at once.
  const late = preview.show(onDisk);
  expect(preview.show(dropped)).toBe(`${PREVIEW_FRAME_ORIGIN}/3`);
  expect(await late).toBeNull();
  expect(alive.size).toBe(0);
  expect(preview.show(undefined)).toBe("");
});

it("hands the file only to the current frame's page, when it asks", () => {
  const frame = {} as Window;
  const ready = { source: frame, origin: PREVIEW_FRAME_ORIGIN, data: PREVIEW_FRAME_READY };
  expect(asksForFile(ready, frame)).toBe(true);
  expect(asksForFile({ ...ready, source: {} as Window }, frame)).toBe(false);
  expect(asksForFile({ ...ready, origin: "palvix://localhost" }, frame)).toBe(false);
  expect(asksForFile({ ...ready, origin: "null" }, frame)).toBe(false);
  expect(asksForFile({ ...ready, data: "other" }, frame)).toBe(false);
  expect(asksForFile(ready, null)).toBe(false);
});
