/** What a drag-leave check needs of the drop zone element. */
export interface DropZoneBounds {
  contains(node: Node | null): boolean;
  getBoundingClientRect(): { left: number; top: number; right: number; bottom: number };
}

/**
 * Whether a dragleave means the drag has left the drop zone, rather than moved between the zone's
 * own children. WebKit's drag events carry no relatedTarget, so then the pointer position decides.
 */
export function leavesDropZone(
  zone: DropZoneBounds,
  relatedTarget: EventTarget | null,
  clientX: number,
  clientY: number,
): boolean {
  if (relatedTarget) {
    return !zone.contains(relatedTarget as Node);
  }
  const box = zone.getBoundingClientRect();
  const inside =
    clientX >= box.left && clientX < box.right && clientY >= box.top && clientY < box.bottom;
  return !inside;
}
