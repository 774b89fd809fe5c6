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

  // A large reply's value, parsed along the native side's plan (see parse_plan.h): ranges of
  // at most some 64 KiB each, with a turn for the page whenever a slice of time is used up,
  // so that no one parse holds it for long.
  var SLICE_MS = 20;
  function plannedValue(bytes, plan) {
    var decoder = new TextDecoder();
    var open = [];
    var root;
    var step = 0;
    function text(start, end) {
      return decoder.decode(bytes.subarray(start, end));
    }
    // Defined, not assigned: a "__proto__" key stays a key, as JSON.parse makes it.
    function setMember(object, key, value) {
      Object.defineProperty(object, key, { value: value, writable: true, enumerable: true, configurable: true });
    }
    function place(value, key) {
      if (open.length === 0) {
        root = value;
        return;
      }
      var parent = open[open.length - 1].value;
      if (Array.isArray(parent)) parent.push(value);
      else setMember(parent, key, value);
    }
    function parseRange(start, end) {
      var parent = open[open.length - 1].value;
      if (Array.isArray(parent)) {
        var items = JSON.parse("[" + text(start, end) + "]");
        for (var i = 0; i < items.length; i++) parent.push(items[i]);
        return;
      }
      var members = JSON.parse("{" + text(start, end) + "}");
      var keys = Object.keys(members);
      for (var k = 0; k < keys.length; k++) setMember(parent, keys[k], members[keys[k]]);
    }
    function run() {
      var sliceStart = performance.now();
      while (step < plan.length) {
        var next = plan[step++];
        if (next[0] === 3) {
          parseRange(next[1], next[2]);
        } else if (next[0] === 2) {
          var closed = open.pop();
          place(closed.value, closed.key);
        } else {
          var key = next.length === 3 ? JSON.parse(text(next[1], next[2])) : undefined;
          open.push({ value: next[0] === 0 ? {} : [], key: key });
        }
        if (performance.now() - sliceStart >= SLICE_MS) return nextTask(null).then(run);
      }
      if (open.length !== 0 || root === undefined) throw "the reply's plan did not close";
      return root;
    }
    return nextTask(null).then(run);
  }

  // A stream's bytes, read a chunk at a time with a turn for the page whenever a slice of time
  // is used up: WebKit pumps a piped stream through promise callbacks alone, so reading it whole
  // would hold the page until its last chunk.
  function streamBytes(stream) {
    var reader = stream.getReader();
    var chunks = [];
    var size = 0;
    var sliceStart = performance.now();
    function joined() {
      var bytes = new Uint8Array(size);
      var at = 0;
      for (var i = 0; i < chunks.length; i++) {
        bytes.set(chunks[i], at);
        at += chunks[i].byteLength;
      }
      return bytes;
    }
    function next() {
      return reader.read().then(function (result) {
        if (result.done) return joined();
        chunks.push(result.value);
        size += result.value.byteLength;
        if (performance.now() - sliceStart < SLICE_MS) return next();
        return nextTask(null).then(function () {
          sliceStart = performance.now();
          return next();
        });
      });
    }
    return next();
  }

  // The inflated bytes of a deflated body. The body is fed to the inflater in small pieces: a
  // piece's output comes in one read, and the whole body's could hold the page for long.
  var INFLATE_PIECE_BYTES = 16 * 1024;
  function inflatedBytes(body) {
    var inflater = new DecompressionStream("deflate");
    var writer = inflater.writable.getWriter();
    var input = body.getReader();
    function feed() {
      return input.read().then(function (result) {
        if (result.done) return writer.close();
        var chunk = result.value;
        var written = [];
        for (var at = 0; at < chunk.byteLength; at += INFLATE_PIECE_BYTES) {
          written.push(writer.write(chunk.subarray(at, at + INFLATE_PIECE_BYTES)));
        }
        return Promise.all(written).then(feed);
      });
    }
    feed().catch(function (error) {
      writer.abort(error).catch(function () {});
    });
    return streamBytes(inflater.readable);
  }

  var send;
  if (TRANSPORT === "webkit") {
    var handler = window.webkit.messageHandlers.tavix;
    send = function (cmd, args) {
      // The reply comes as JSON text, parsed here rather than on the window's UI thread. A
      // large one comes as a token instead, to fetch it by (every reply text is an object),
      // and after a space the plan to parse its value by, when it has one.
      return handler.postMessage({ key: INVOKE_KEY, cmd: cmd, args: args }).then(function (text) {
        if (text.charAt(0) === "{") return settle(JSON.parse(text));
        var space = text.indexOf(" ");
        var token = space < 0 ? text : text.slice(0, space);
        var plan = space < 0 ? null : JSON.parse(text.slice(space + 1));
        return fetch("/__tavix/reply/" + token)
          .then(function (response) {
            if (!response.ok) throw "the reply could not be fetched";
            // It comes deflated: the window moves a fetched reply in small pieces, and
            // each piece costs the view a round of its own.
            return inflatedBytes(response.body);
          })
          .then(function (bytes) {
            if (plan !== null) return plannedValue(bytes, plan);
            return settle(JSON.parse(decodeText(bytes)));
          });
      });
    };
  } else {
    var pageId = crypto.randomUUID();
    var source = new EventSource("/__tavix/events?page=" + encodeURIComponent(pageId));
    var streamOpen = new Promise(function (resolve) {
      source.addEventListener("open", resolve, { once: true });
    });
    // Each message is a batch: the events queued within a few milliseconds, in order, in
    // groups [handler, event, id, payloads] of the events with one target. A listener that
    // throws does not keep the events after it from their listeners.
    source.onmessage = function (message) {
      var batch = JSON.parse(message.data);
      for (var g = 0; g < batch.length; g++) {
        var group = batch[g];
        var payloads = group[3];
        for (var i = 0; i < payloads.length; i++) {
          try {
            runCallback(group[0], { event: group[1], id: group[2], payload: payloads[i] });
          } catch (error) {
            setTimeout(function () {
              throw error;
            });
          }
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
          var plan = response.headers.get("X-Tavix-Parse-Plan");
          var size = Number(response.headers.get("Content-Length"));
          if (plan === null && !(size >= LARGE_REPLY_BYTES)) {
            return response.arrayBuffer().then(function (bytes) {
              return settle(JSON.parse(decodeText(bytes)));
            });
          }
          // Chromium takes a large body in as one long task with arrayBuffer(), and off the
          // page's thread as a blob.
          return response
            .blob()
            .then(function (blob) {
              return blob.arrayBuffer();
            })
            .then(function (bytes) {
              if (plan !== null) return plannedValue(new Uint8Array(bytes), JSON.parse(plan));
              return largeReplyValue(bytes);
            });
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
