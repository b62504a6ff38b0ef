// Runs first on every page load: the host flag and the internals object the bridge hangs on.
(function () {
  Object.defineProperty(window, "__PALVIX_HOST__", { value: true });
  if (!window.__PALVIX_INTERNALS__) {
    Object.defineProperty(window, "__PALVIX_INTERNALS__", { value: { plugins: {} } });
  }
})();
