Object.defineProperty(window.__PALVIX_INTERNALS__, "metadata", {
  value: Object.freeze({
    currentWindow: Object.freeze({ label: __PALVIX_WINDOW_LABEL__ }),
    currentWebview: Object.freeze({
      windowLabel: __PALVIX_WINDOW_LABEL__,
      label: __PALVIX_WEBVIEW_LABEL__,
    }),
  }),
});
