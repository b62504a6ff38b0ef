// Pressing an element marked as a drag region drags the window; a double press toggles maximize.
document.addEventListener("mousedown", function (event) {
  const target = event.target;
  if (event.button !== 0 || !(target instanceof Element)) return;
  if (!target.hasAttribute("data-palvix-drag-region")) return;
  event.preventDefault();
  const internals = window.__PALVIX_INTERNALS__;
  if (event.detail === 2) internals.invoke("plugin:window|internal_toggle_maximize");
  else internals.invoke("plugin:window|start_dragging");
});
