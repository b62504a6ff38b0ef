// Callback registry, the call entry point and the small pieces other scripts use.
(function () {
  const internals = window.__PALVIX_INTERNALS__;

  // Prototype freezing is off in this application: nothing to do here.

  function deepFreeze(object) {
    for (const value of Object.values(object)) {
      if (value && typeof value === "object") deepFreeze(value);
    }
    return Object.freeze(object);
  }
  Object.defineProperty(window, "__PALVIX_PATTERN__", { value: deepFreeze({ pattern: "plain" }) });

  const callbacks = new Map();

  function randomId() {
    return window.crypto.getRandomValues(new Uint32Array(1))[0];
  }

  internals.transformCallback = function (callback, once) {
    let id = randomId();
    while (callbacks.has(id)) id = randomId();
    callbacks.set(id, function (data) {
      if (once) callbacks.delete(id);
      return callback && callback(data);
    });
    return id;
  };

  internals.unregisterCallback = function (id) {
    callbacks.delete(id);
  };

  internals.runCallback = function (id, data) {
    const callback = callbacks.get(id);
    if (callback) callback(data);
    else console.warn("[palvix] no callback registered under id " + id + "; answer dropped");
  };

  // The plain arrangement hands every call straight to the sending function.
  function dispatch(message) {
    internals.postMessage(message);
  }

  const pending = [];
  let retryTimer = null;

  function flush() {
    retryTimer = null;
    if (typeof internals.postMessage !== "function") {
      retryTimer = setTimeout(flush, 50);
      return;
    }
    while (pending.length > 0) dispatch(pending.shift());
  }

  internals.invoke = function (cmd, payload, options) {
    return new Promise(function (resolve, reject) {
      const callback = internals.transformCallback(function (value) {
        resolve(value);
        internals.unregisterCallback(error);
      }, true);
      const error = internals.transformCallback(function (value) {
        reject(value);
        internals.unregisterCallback(callback);
      }, true);
      const message = { cmd, callback, error, payload: payload ?? {}, options };
      if (typeof internals.postMessage === "function" && pending.length === 0) {
        dispatch(message);
      } else {
        pending.push(message);
        if (retryTimer === null) retryTimer = setTimeout(flush, 50);
      }
    });
  };

  // Large channel messages wait in the host's queue until fetched.
  internals.fetchChannelData = function (channelId, index, dataId) {
    internals
      .invoke("plugin:channel|fetch", {}, { headers: { "Palvix-Channel-Data-Id": String(dataId) } })
      .then(function (message) {
        internals.runCallback(channelId, { index, message });
      });
  };

  internals.bytesFromBase64 = function (text) {
    return Uint8Array.fromBase64(text).buffer;
  };

  // The local-file scheme is off; kept for pages that build such URLs anyway.
  internals.convertFileSrc = function (path, protocol) {
    return (protocol || "asset") + "://localhost/" + encodeURIComponent(path);
  };

  // The event plugin's listener registry.
  const listeners = {};
  internals.plugins.event = {
    registerListener: function (event, id, handler) {
      (listeners[event] ||= {})[id] = handler;
    },
    unregisterListener: function (event, id) {
      if (listeners[event]) delete listeners[event][id];
    },
  };
})();
