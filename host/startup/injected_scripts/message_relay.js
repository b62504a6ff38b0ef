// Runs in the host's own script world of the main frame, the only place where the message
// handler exists, so no other frame can post to the host. The sending function hands each
// fallback message over as a DOM event of the main frame's document; the key is added here, and
// the origin of this document as this world sees it (no page script can change it), by which the
// host routes the message.
(function () {
  const invokeKey = __PALVIX_INVOKE_KEY__;
  const handler = window.webkit.messageHandlers.palvixIpc;
  const origin = window.location.origin;
  document.addEventListener("__palvixIpcMessage", function (event) {
    const text = event.detail;
    if (typeof text !== "string" || !text.startsWith("{")) return;
    const rest = text.slice(1).trimStart();
    const key = '{"invokeKey":' + JSON.stringify(invokeKey);
    handler.postMessage({ origin, message: key + (rest.startsWith("}") ? "" : ",") + rest });
  });
})();
