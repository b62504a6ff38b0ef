// Runs in the host's own script world of the main frame, the only place where the message
// handler exists, so no other frame can post to the host. The sending function hands each
// fallback message over as a DOM event of the main frame's document; the key is added here.
(function () {
  const invokeKey = __PALVIX_INVOKE_KEY__;
  const handler = window.webkit.messageHandlers.palvixIpc;
  document.addEventListener("__palvixIpcMessage", function (event) {
    const text = event.detail;
    if (typeof text !== "string" || !text.startsWith("{")) return;
    const rest = text.slice(1).trimStart();
    const key = '{"invokeKey":' + JSON.stringify(invokeKey);
    handler.postMessage(key + (rest.startsWith("}") ? "" : ",") + rest);
  });
})();
