// The sending function: one call to the host, by POST to the bridge scheme, or through the
// message handler once a POST has failed at the network level. The key lives only in this closure.
(function () {
  const internals = window.__PALVIX_INTERNALS__;
  const invokeKey = __PALVIX_INVOKE_KEY__;
  const bridgeUrl = "palvix-ipc://localhost/";
  const toIpc = "__palvixToIpc";
  // Taken now, so page code that replaces window.fetch later never sees the key.
  const fetch = window.fetch.bind(window);
  let useFallback = false;

  // JSON text of the arguments. With `attachments`, byte arrays travel beside the JSON as
  // "__BYTES__:<offset>:<length>" references; without, as arrays of numbers.
  function argumentsJson(args, attachments) {
    let offset = 0;
    return JSON.stringify(args, function (_key, value) {
      if (value instanceof Map) return Object.fromEntries(value);
      if (value instanceof ArrayBuffer) value = new Uint8Array(value);
      if (value instanceof Uint8Array) {
        if (!attachments) return Array.from(value);
        const reference = "__BYTES__:" + offset + ":" + value.byteLength;
        attachments.push(value);
        offset += value.byteLength;
        return reference;
      }
      if (value && typeof value === "object" && typeof value[toIpc] === "function") {
        return value[toIpc]();
      }
      return value;
    });
  }

  function rawBytes(payload) {
    if (payload instanceof ArrayBuffer) return new Uint8Array(payload);
    if (ArrayBuffer.isView(payload)) {
      return new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
    }
    if (Array.isArray(payload)) return new Uint8Array(payload);
    return null;
  }

  function requestBody(payload) {
    const raw = rawBytes(payload);
    if (raw) return { type: "application/octet-stream", body: raw };
    const attachments = [];
    const json = new TextEncoder().encode(argumentsJson(payload, attachments));
    if (attachments.length === 0) return { type: "application/json", body: json };
    let size = json.byteLength;
    for (const part of attachments) size += part.byteLength;
    const body = new Uint8Array(size);
    body.set(json, 0);
    let at = json.byteLength;
    for (const part of attachments) {
      body.set(part, at);
      at += part.byteLength;
    }
    return {
      type: "application/vnd.palvix.mixed",
      body,
      extraHeaders: { "Palvix-Json-Length": String(json.byteLength) },
    };
  }

  function readAnswer(response) {
    const type = (response.headers.get("Content-Type") || "").split(";")[0].trim();
    if (type === "application/json") return response.json();
    if (type === "text/plain") return response.text();
    return response.arrayBuffer();
  }

  function sendFallback(message) {
    const raw = rawBytes(message.payload);
    const text = JSON.stringify({
      cmd: message.cmd,
      callback: message.callback,
      error: message.error,
      payload: raw ? Array.from(raw) : JSON.parse(argumentsJson(message.payload, null) ?? "null"),
      rawPayload: raw !== null,
      options: message.options ?? null,
      invokeKey,
    });
    window.webkit.messageHandlers.palvixIpc.postMessage(text);
  }

  function sendPrimary(message) {
    const { type, body, extraHeaders } = requestBody(message.payload);
    const headers = Object.assign({}, message.options?.headers, extraHeaders, {
      "Content-Type": type,
      "Palvix-Callback": String(message.callback),
      "Palvix-Error": String(message.error),
      "Palvix-Invoke-Key": invokeKey,
    });
    // Bodies are typed arrays only, never Blobs.
    fetch(bridgeUrl + encodeURIComponent(message.cmd), { method: "POST", body, headers })
      .then(
        function (response) {
          const ok = response.headers.get("Palvix-Response") === "ok";
          return readAnswer(response).then(
            function (value) {
              internals.runCallback(ok ? message.callback : message.error, value);
            },
            function (e) {
              internals.runCallback(message.error, String(e));
            },
          );
        },
        function (e) {
          useFallback = true;
          console.warn("IPC request failed, using the message handler from now on:", e);
          sendFallback(message);
        },
      );
  }

  Object.defineProperty(internals, "postMessage", {
    value: function (message) {
      if (useFallback) sendFallback(message);
      else sendPrimary(message);
    },
  });
})();
