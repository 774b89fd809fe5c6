// Injected into the program's page before any of its own scripts: the page's only way to the
// native side. Two transports share it: the window's message handler and, for the loopback
// server, HTTP with a server-sent event stream.
(function () {
  "use strict";
  if (window.__TAVIX__) return;

  var TRANSPORT = "%%TAVIX_TRANSPORT%%";
  var INVOKE_KEY = "%%TAVIX_INVOKE_KEY%%";

  var callbacks = new Map();
  var nextCallbackId = 1;

  function transformCallback(handler, once) {
    var id = nextCallbackId++;
    callbacks.set(id, { handler: handler, once: !!once });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.handler(data);
  }

  // An event from the window: {handler, event, id, payload}.
  function deliver(message) {
    runCallback(message.handler, { event: message.event, id: message.id, payload: message.payload });
  }

  // Replies come as {ok: value} or {error: text}; a failure rejects with the text itself.
  function settle(reply) {
    if (reply && Object.prototype.hasOwnProperty.call(reply, "error")) throw reply.error;
    return reply ? reply.ok : null;
  }

  // A reply's bytes as text. The browsers take a large body in faster as bytes than as text.
  function decodeText(bytes) {
    return new TextDecoder().decode(bytes);
  }

  // From this size on, a loopback reply's text is decoded and parsed in turns of its own.
  var LARGE_REPLY_BYTES = 256 * 1024;

  // Resolves with `value` in a later task. A message, not a timer: a hidden page's timers
  // are slowed down to one a second.
  var turns = new MessageChannel();
  var waitingTurns = [];
  turns.port1.onmessage = function () {
    waitingTurns.shift()();
  };
  function nextTask(value) {
    return new Promise(function (resolve) {
      waitingTurns.push(function () {
        resolve(value);
      });
      turns.port2.postMessage(null);
    });
  }

  // A large reply's value. Decoding, parsing and what the caller then does with the value
  // each get a task of their own: in one they would hold the page for a long one. (Only over
  // loopback: in the window the split measured slower, with no shorter stalls.)
  function largeReplyValue(bytes) {
    return nextTask(bytes)
      .then(decodeText)
      .then(nextTask)
      .then(function (text) {
        return JSON.parse(text);
      })
      .then(nextTask)
      .then(settle);
  }

  var send;
  if (TRANSPORT === "webkit") {
    var handler = window.webkit.messageHandlers.tavix;
    send = function (cmd, args) {
      // The reply comes as JSON text, parsed here rather than on the window's UI thread. A
      // large one comes as a token instead, to fetch it by: every reply text is an object.
      return handler
        .postMessage({ key: INVOKE_KEY, cmd: cmd, args: args })
        .then(function (text) {
          if (text.charAt(0) === "{") return text;
          return fetch("/__tavix/reply/" + text)
            .then(function (response) {
              if (!response.ok) throw "the reply could not be fetched";
              // It comes deflated: the window moves a fetched reply in small pieces, and
              // each piece costs the view a round of its own.
              var inflated = response.body.pipeThrough(new DecompressionStream("deflate"));
              return new Response(inflated).arrayBuffer();
            })
            .then(decodeText);
        })
        .then(function (text) {
          return settle(JSON.parse(text));
        });
    };
  } else {
    var pageId = crypto.randomUUID();
    var source = new EventSource("/__tavix/events?page=" + encodeURIComponent(pageId));
    var streamOpen = new Promise(function (resolve) {
      source.addEventListener("open", resolve, { once: true });
    });
    // Each message is a batch: the events queued within a few milliseconds, in order. A
    // listener that throws does not keep the events after it from their listeners.
    source.onmessage = function (message) {
      var batch = JSON.parse(message.data);
      for (var i = 0; i < batch.length; i++) {
        try {
          deliver(batch[i]);
        } catch (error) {
          setTimeout(function () {
            throw error;
          });
        }
      }
    };
    send = function (cmd, args) {
      // A listener is only useful once its events can arrive.
      var ready = cmd === "plugin:event|listen" ? streamOpen : Promise.resolve();
      return ready
        .then(function () {
          return fetch("/__tavix/invoke", {
            method: "POST",
            credentials: "same-origin",
            headers: { "Content-Type": "application/json", "X-Tavix-Page": pageId },
            body: JSON.stringify({ cmd: cmd, args: args }),
          });
        })
        .then(function (response) {
          return response.arrayBuffer();
        })
        .then(function (bytes) {
          if (bytes.byteLength >= LARGE_REPLY_BYTES) return largeReplyValue(bytes);
          return settle(JSON.parse(decodeText(bytes)));
        });
    };
  }

  function invoke(cmd, args) {
    return send(cmd, args === undefined ? {} : args);
  }

  // Links that ask for a new window open in the system's handler; the page never navigates away.
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var anchor = null;
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      if (path[i] instanceof HTMLAnchorElement) {
        anchor = path[i];
        break;
      }
    }
    if (!anchor || !anchor.getAttribute("href")) return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try {
      url = new URL(anchor.href, window.location.href);
    } catch (error) {
      return;
    }
    if (["http:", "https:", "mailto:", "tel:"].indexOf(url.protocol) < 0) return;
    event.preventDefault();
    invoke("plugin:opener|open_url", { url: url.href }).catch(function () {});
  });

  Object.defineProperty(window, "__TAVIX__", {
    value: Object.freeze({
      invoke: invoke,
      transformCallback: transformCallback,
      unregisterCallback: unregisterCallback,
      runCallback: runCallback,
      deliver: deliver,
    }),
    writable: false,
    configurable: false,
  });
})();
