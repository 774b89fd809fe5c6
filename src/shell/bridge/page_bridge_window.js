  // The window's transport: commands go to the window's message handler, whose reply is the
  // JSON text, parsed here rather than on the window's UI thread. Events come as calls of
  // deliver(). (Inserted into page_bridge.js by the build.)
  var INVOKE_KEY = "%%TAVIX_INVOKE_KEY%%";
  var INFLATE_PIECE_BYTES = %%TAVIX_INFLATE_PIECE_BYTES%%;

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

  var handler = window.webkit.messageHandlers.tavix;
  function send(cmd, args) {
    // A large reply comes as a token instead, to fetch it by (every reply text is an object),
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
  }
