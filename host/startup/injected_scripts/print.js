window.print = function () {
  return window.__PALVIX_INTERNALS__.invoke("plugin:webview|print");
};
