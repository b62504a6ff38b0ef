import { expect, it } from "vitest";
import { asksForFile, PREVIEW_FRAME_ORIGIN, PREVIEW_FRAME_READY, PreviewUrl } from "./previewUrl";

it("gives each shown file a frame URL of the preview's own origin", () => {
  const preview = new PreviewUrl();
  const file = new Blob(["%PDF"]);
  expect(preview.show(file)).toBe(`${PREVIEW_FRAME_ORIGIN}/1`);
  expect(preview.show(file)).toBe(`${PREVIEW_FRAME_ORIGIN}/2`);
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
