// Injected into the program's page before any of its own scripts: the page's only way to the
// native side. This part is common to both transports; the build puts the file of one transport
// (page_bridge_window.js, page_bridge_loopback.js) in place of the marker below, and the
// program fills in the figures of its reply policy (reply_policy.h).
(function () {
  "use strict";
  if (window.__TAVIX__) return;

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

  // The page's longest run of work on one reply before it gives itself a turn.
  var SLICE_MS = %%TAVIX_PAGE_SLICE_MS%%;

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

  // A large reply's value, parsed along the native side's plan (see parse_plan.h): ranges of
  // at most some 64 KiB each, with a turn for the page whenever a slice of time is used up,
  // so that no one parse holds it for long.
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

  // @PAGE_BRIDGE_TRANSPORT@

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
