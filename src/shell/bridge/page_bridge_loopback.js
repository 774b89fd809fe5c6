  // The loopback transport: commands are HTTP requests, events come on a server-sent event
  // stream. (Inserted into page_bridge.js by the build.)
  var WHOLE_REPLY_BYTES = %%TAVIX_WHOLE_REPLY_BYTES%%;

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

  var pageId = crypto.randomUUID();
  var source = new EventSource("/__tavix/events?page=" + encodeURIComponent(pageId));
  var streamOpen = new Promise(function (resolve) {
    source.addEventListener("open", resolve, { once: true });
  });

  // The stream and the replies travel on separate connections. Every stream message carries
  // the index of its last event, every reply the index of the last event sent before it; a
  // reply is handed on only once every event up to its index has been delivered.
  var deliveredEvents = 0;
  var heldReplies = [];
  function releaseReplies() {
    heldReplies = heldReplies.filter(function (held) {
      if (held.index > deliveredEvents) return true;
      held.release();
      return false;
    });
  }
  function afterEvents(index, value) {
    if (!(index > deliveredEvents)) return value;
    var delivered = new Promise(function (resolve) {
      heldReplies.push({ index: index, release: resolve });
    });
    return value.then(
      function (settled) {
        return delivered.then(function () {
          return settled;
        });
      },
      function (failure) {
        return delivered.then(function () {
          throw failure;
        });
      },
    );
  }
  // A stream that breaks takes its undelivered events with it, and its successor counts
  // from the start: no reply waits for them.
  source.addEventListener("error", function () {
    deliveredEvents = 0;
    var held = heldReplies;
    heldReplies = [];
    for (var i = 0; i < held.length; i++) held[i].release();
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
    if (message.lastEventId !== "") {
      deliveredEvents = Number(message.lastEventId);
      releaseReplies();
    }
  };

  function replyValue(response) {
    var plan = response.headers.get("X-Tavix-Parse-Plan");
    var size = Number(response.headers.get("Content-Length"));
    if (plan === null && !(size >= WHOLE_REPLY_BYTES)) {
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
  }

  function send(cmd, args) {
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
        return afterEvents(Number(response.headers.get("X-Tavix-Event-Index")), replyValue(response));
      });
  }
