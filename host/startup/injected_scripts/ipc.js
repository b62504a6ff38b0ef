// The sending function: one call to the host, by POST to the bridge scheme, or through the
// message handler once a POST has failed at the network level. The key lives only in this closure
// and in the relay of the host's own script world, which alone can reach the message handler.
(function () {
  const internals = window.__PALVIX_INTERNALS__;
  const invokeKey = __PALVIX_INVOKE_KEY__;
  const bridgeUrl = "palvix-ipc://localhost/";
  const toIpc = "__palvixToIpc";
  // Taken now, so page code that replaces window.fetch later never sees the key.
  const fetch = window.fetch.bind(window);
  let useFallback = false;

  // The page extension's shared-memory route for large byte arrays, when the host loaded it:
  // taken into this closure and removed from the window before any page script runs. Each copy
  // needs a one-time token from the host. Without it, bytes travel in the bodies.
  const sharedBytesHook = "__palvixSharedBytes";
  const sharedBytes = window[sharedBytesHook] || null;
  delete window[sharedBytesHook];
  const sharedBytesType = "application/vnd.palvix.shared-bytes";
  const smallestSharedUpload = __PALVIX_SMALLEST_SHARED_TRANSFER__;
  let useSharedBytes = sharedBytes !== null;

  function stopSharedBytes(e) {
    if (useSharedBytes) console.warn("Shared-memory transfer failed, using request bodies:", e);
    useSharedBytes = false;
  }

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

  function mixedBody(json, attachments, attached) {
    const body = new Uint8Array(json.byteLength + attached);
    body.set(json, 0);
    let at = json.byteLength;
    for (const part of attachments) {
      body.set(part, at);
      at += part.byteLength;
    }
    return body;
  }

  // The body of a POST. Large attachments are left in `shared` for the shared-memory route.
  function requestBody(payload) {
    const raw = rawBytes(payload);
    if (raw) return { type: "application/octet-stream", body: raw };
    const attachments = [];
    const json = new TextEncoder().encode(argumentsJson(payload, attachments));
    if (attachments.length === 0) return { type: "application/json", body: json };
    let attached = 0;
    for (const part of attachments) attached += part.byteLength;
    const request = {
      type: "application/vnd.palvix.mixed",
      extraHeaders: { "Palvix-Json-Length": String(json.byteLength) },
    };
    if (useSharedBytes && attached >= smallestSharedUpload) {
      request.body = json;
      request.shared = { attachments, attached };
    } else {
      request.body = mixedBody(json, attachments, attached);
    }
    return request;
  }

  // An answer body by its content type: JSON, text, or the bytes' ArrayBuffer.
  function answerValue(type, body) {
    if (type === "application/json") return JSON.parse(new TextDecoder().decode(body));
    if (type === "text/plain") return new TextDecoder().decode(body);
    return body.buffer;
  }

  async function readAnswer(response) {
    const type = (response.headers.get("Content-Type") || "").split(";")[0].trim();
    if (type === sharedBytesType) {
      // The answer names a region that holds the body (only pages that have the route are
      // answered so); copy it into memory of our own.
      const ticket = await response.json();
      const target = new Uint8Array(ticket.length);
      try {
        await sharedBytes.receive(ticket.token, target);
      } catch (e) {
        stopSharedBytes(e);
        throw e;
      }
      return answerValue(ticket.type, target);
    }
    return answerValue(type, new Uint8Array(await response.arrayBuffer()));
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
    });
    // Taken synchronously by the relay (message_relay.js), which adds the key.
    document.dispatchEvent(new CustomEvent("__palvixIpcMessage", { detail: text }));
  }

  function sendPrimary(message) {
    const request = requestBody(message.payload);
    if (!request.shared) return post(message, request);
    const { attachments, attached } = request.shared;
    sharedBytes.send(attachments, attached).then(
      function (token) {
        request.extraHeaders["Palvix-Attachment-Token"] = token;
        post(message, request);
      },
      function (e) {
        stopSharedBytes(e);
        request.body = mixedBody(request.body, attachments, attached);
        post(message, request);
      },
    );
  }

  function post(message, { type, body, extraHeaders }) {
    const headers = Object.assign({}, message.options?.headers, extraHeaders, {
      "Content-Type": type,
      "Palvix-Callback": String(message.callback),
      "Palvix-Error": String(message.error),
      "Palvix-Invoke-Key": invokeKey,
    });
    if (useSharedBytes) headers["Palvix-Bytes-Route"] = "shared-memory";
    // Bodies are typed arrays only, never Blobs.
    fetch(bridgeUrl + encodeURIComponent(message.cmd), { method: "POST", body, headers }).then(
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
