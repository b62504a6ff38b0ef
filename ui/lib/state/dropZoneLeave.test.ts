import { expect, it } from "vitest";
import { leavesDropZone, type DropZoneBounds } from "./dropZoneLeave";

const child = {} as Node;
const outsider = {} as Node;
const zone: DropZoneBounds = {
  contains: (node) => node === child,
  getBoundingClientRect: () => ({ left: 100, top: 50, right: 300, bottom: 150 }),
};

it.each([
  ["onto a child of the zone", child, 0, 0, false],
  ["onto an element outside", outsider, 150, 100, true],
  ["no related element, pointer inside", null, 150, 100, false],
  ["no related element, pointer on the left edge", null, 100, 50, false],
  ["no related element, pointer past the right edge", null, 300, 100, true],
  ["no related element, pointer above", null, 150, 49, true],
  ["no related element, pointer left the window", null, 0, 0, true],
])("%s", (_, related, x, y, leaves) => {
  expect(leavesDropZone(zone, related as EventTarget | null, x, y)).toBe(leaves);
});
