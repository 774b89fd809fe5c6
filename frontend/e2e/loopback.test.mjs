// The real program served over loopback (--loopback), driven in Debian's Chromium.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { connect } from "node:net";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { request as httpRequest } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import vm from "node:vm";
import { after, before, test } from "node:test";
import { brotliDecompressSync } from "node:zlib";
import { launchBrowser, waitUntil } from "../e2e-screens/support.mjs";

const appPath = process.env.TAVIX_APP;

let run;
let pageUrl;
let browser;

// One `tavix --loopback` with its own data folder; resolves once it prints its page URL. Its
// waiting command creates `waitingFile` once it has begun.
function startApp() {
  const dataHome = mkdtempSync(join(tmpdir(), "tavix-e2e-"));
  const waitingFile = join(dataHome, "waiting");
  const child = spawn(appPath, ["--loopback"], {
    env: { ...process.env, XDG_DATA_HOME: dataHome, TAVIX_HARNESS_WAITING_FILE: waitingFile },
    stdio: ["ignore", "pipe", "inherit"],
  });
  return new Promise((resolve, reject) => {
    let output = "";
    child.stdout.on("data", (chunk) => {
      output += chunk;
      if (output.includes("\n")) resolve({ process: child, dataHome, waitingFile, url: output.split("\n")[0].trim() });
    });
    child.on("exit", (code) => reject(new Error(`the app exited early with ${code}`)));
  });
}

async function stopApp(started) {
  if (started && started.process.exitCode === null) {
    const exited = new Promise((resolve) => started.process.on("exit", resolve));
    started.process.kill("SIGTERM");
    assert.equal(await exited, 0);
  }
  if (started) rmSync(started.dataHome, { recursive: true, force: true });
}

before(async () => {
  run = await startApp();
  pageUrl = run.url;
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await stopApp(run);
});

async function openPage() {
  const page = await browser.newPage();
  await page.goto(pageUrl);
  await page.waitForFunction(() => typeof window.__TAVIX__?.invoke === "function");
  return page;
}

test("the page loads and a command answers through the real dispatcher", async () => {
  const page = await openPage();
  assert.equal(await page.title(), "Tavix");
  const config = await page.evaluate(() => window.__TAVIX__.invoke("get_config"));
  assert.equal(config.slskd_port, 5030);
  const refused = await page.evaluate(() =>
    window.__TAVIX__.invoke("plugin:shell|open", {}).catch((error) => error),
  );
  assert.equal(refused, "Command plugin:shell|open not allowed by ACL");
  await page.close();
});

test("a second start with the same data folder hands over to the first and ends", async () => {
  const second = spawn(appPath, ["--loopback"], {
    env: { ...process.env, XDG_DATA_HOME: run.dataHome },
    stdio: ["ignore", "pipe", "ignore"],
  });
  let printed = "";
  second.stdout.on("data", (chunk) => (printed += chunk));
  const code = await new Promise((resolve) => second.on("exit", resolve));
  assert.equal(code, 0);
  assert.equal(printed, "", "the second copy served no page of its own");
  // The first copy goes on serving its page.
  const page = await openPage();
  assert.equal((await page.evaluate(() => window.__TAVIX__.invoke("get_config"))).slskd_port, 5030);
  await page.close();
});

// The steps of the `event` events a listener has seen when the command's reply resolves;
// with `besideAThrowingOne`, another listener of the same event throws on each of them.
async function stepsSeenByTheReply(page, event, cmd, args, besideAThrowingOne = false) {
  return page.evaluate(
    async ({ event, cmd, args, besideAThrowingOne }) => {
      const bridge = window.__TAVIX__;
      const listen = (onMessage) =>
        bridge.invoke("plugin:event|listen", {
          event,
          handler: bridge.transformCallback(onMessage),
        });
      const listening = [];
      if (besideAThrowingOne) {
        listening.push(
          await listen(() => {
            throw new Error("a faulty listener");
          }),
        );
      }
      const seen = [];
      listening.push(await listen((message) => seen.push(message.payload.step)));
      await bridge.invoke(cmd, args);
      const atReply = seen.slice();
      for (const eventId of listening) await bridge.invoke("plugin:event|unlisten", { event, eventId });
      return atReply;
    },
    { event, cmd, args, besideAThrowingOne },
  );
}

test("a listener has every event a command sent, in order, by the time of its reply", async () => {
  const page = await openPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  const burst = (count) => Array.from({ length: count }, (_, i) => i);
  // The events of a burst travel together; one listener throwing must cost the others none.
  const cases = [
    ["youtube-download-progress", "download_from_youtube", { request: "r" }, [1, 2, 3], false],
    ["burst-progress", "scan_duplicates", { count: 20000 }, burst(20000), false],
    ["burst-progress", "scan_duplicates", { count: 2000 }, burst(2000), true],
  ];
  for (const [event, cmd, args, expected, besideAThrowingOne] of cases) {
    const steps = await stepsSeenByTheReply(page, event, cmd, args, besideAThrowingOne);
    const what = `${cmd} ${JSON.stringify(args)}${besideAThrowingOne ? " beside a throwing listener" : ""}`;
    assert.equal(steps.length, expected.length, what);
    assert.ok(steps.every((step, index) => step === expected[index]), `${what}: every event once, in order`);
  }
  await new Promise((resolve) => setTimeout(resolve, 100));
  assert.ok(errors.includes("a faulty listener"), "the listener's error still reaches the page");
  await page.close();
});

// The loopback bridge as served, run in a context of its own whose event stream and fetch the
// test plays: the reply and the stream travel on separate connections, so a reply can reach
// the page before the events that were sent ahead of it.
async function bridgeWithStandIns() {
  const token = new URL(pageUrl).searchParams.get("token");
  const served = await fetch(`${new URL(pageUrl).origin}/__tavix/bridge.js?token=${token}`);
  assert.equal(served.status, 200);
  const streams = [];
  class EventSourceStandIn {
    constructor() {
      this.listeners = [];
      streams.push(this);
    }
    addEventListener(type, listener) {
      this.listeners.push({ type, listener });
    }
    emit(type) {
      for (const entry of this.listeners) if (entry.type === type) entry.listener({});
    }
  }
  const requests = [];
  const channels = [];
  class RecordedMessageChannel extends MessageChannel {
    constructor() {
      super();
      channels.push(this);
    }
  }
  const context = {
    EventSource: EventSourceStandIn,
    fetch: (url, init) => new Promise((resolve) => requests.push({ body: JSON.parse(init.body), resolve })),
    MessageChannel: RecordedMessageChannel,
    TextDecoder,
    performance,
    crypto,
    setTimeout,
    addEventListener() {},
  };
  context.window = context;
  vm.createContext(context);
  vm.runInContext(await served.text(), context);
  // A port that listens keeps Node running: the bridge's own must not outlive the test.
  for (const channel of channels) channel.port1.unref();
  const stream = streams[0];
  stream.emit("open");
  const nextRequest = () => waitUntil(() => requests.length > 0, 5000).then(() => requests.shift());
  const answer = (request, body, eventIndex) => {
    const headers = { "X-Tavix-Event-Index": String(eventIndex) };
    request.resolve(new Response(JSON.stringify(body), { headers }));
  };
  return { bridge: context.__TAVIX__, stream, nextRequest, answer };
}

test("a reply that reaches the page before its events is handed on only after them", async () => {
  const message = (handler, steps, lastIndex) => ({
    data: JSON.stringify([[handler, "progress", 1, steps]]),
    lastEventId: String(lastIndex),
  });
  // What the stream does after the reply has arrived, and what the caller then sees.
  const cases = [
    {
      reply: { ok: "done" },
      stream: (h) => [message(h, [1, 2], 2), message(h, [3], 3)],
      settled: "done",
      seen: [1, 2, 3],
    },
    {
      reply: { error: "falhou" },
      stream: (h) => [message(h, [1, 2, 3], 3)],
      settled: "rejected falhou",
      seen: [1, 2, 3],
    },
    // A broken stream takes its events with it: the reply waits for them no longer.
    { reply: { ok: "done" }, stream: (h) => [message(h, [1], 1), "error"], settled: "done", seen: [1] },
  ];
  for (const c of cases) {
    const { bridge, stream, nextRequest, answer } = await bridgeWithStandIns();
    const seen = [];
    const handler = bridge.transformCallback((event) => seen.push(event.payload));
    const listening = bridge.invoke("plugin:event|listen", { event: "progress", handler });
    answer(await nextRequest(), { ok: 1 }, 0);
    await listening;
    let settled = null;
    bridge.invoke("scan_duplicates", {}).then(
      (value) => (settled = { value, seen: seen.slice() }),
      (failure) => (settled = { value: `rejected ${failure}`, seen: seen.slice() }),
    );
    answer(await nextRequest(), c.reply, 3);
    await new Promise((resolve) => setTimeout(resolve, 50));
    assert.equal(settled, null, `${JSON.stringify(c.reply)}: not handed on before its events`);
    for (const step of c.stream(handler)) {
      if (step === "error") stream.emit("error");
      else stream.onmessage(step);
    }
    await waitUntil(() => settled !== null, 5000);
    assert.deepEqual(settled, { value: c.settled, seen: c.seen }, JSON.stringify(c.reply));
  }
});

test("the app ends at once on SIGTERM while a command still waits", async () => {
  const own = await startApp();
  const page = await browser.newPage();
  await page.goto(own.url);
  await page.waitForFunction(() => typeof window.__TAVIX__?.invoke === "function");
  await page.evaluate(() => {
    window.__TAVIX__.invoke("check_youtube_quality", { url: "https://youtu.be/x" }).catch(() => {});
  });
  const waiting = await waitUntil(() => existsSync(own.waitingFile), 10_000).then(
    () => true,
    () => false,
  );
  const exited = new Promise((resolve) => own.process.on("exit", (code) => resolve(code)));
  own.process.kill("SIGTERM");
  const late = new Promise((resolve) => setTimeout(() => resolve("still running"), 3000));
  const outcome = await Promise.race([exited, late]);
  if (outcome === "still running") own.process.kill("SIGKILL");
  await page.close();
  rmSync(own.dataHome, { recursive: true, force: true });
  assert.ok(waiting, "the command had begun to wait");
  assert.equal(outcome, 0, "the app ends within 3 s, with status 0");
});

test("requests without the token or from another origin are refused", async () => {
  const origin = new URL(pageUrl).origin;
  assert.equal((await fetch(`${origin}/`)).status, 403);
  assert.equal((await fetch(`${origin}/index.html?token=wrong`)).status, 403);
  const token = new URL(pageUrl).searchParams.get("token");
  const foreign = await fetch(`${origin}/__tavix/invoke?token=${token}`, {
    method: "POST",
    headers: { Origin: "https://evil.example", "Content-Type": "application/json" },
    body: JSON.stringify({ cmd: "get_config", args: {} }),
  });
  assert.equal(foreign.status, 403);
  const withToken = await fetch(pageUrl);
  assert.equal(withToken.status, 200);
});

test("two runs open in one browser keep their own calls working", async () => {
  const second = await startApp();
  const context = await browser.newContext();
  try {
    const first = await context.newPage();
    await first.goto(pageUrl);
    const other = await context.newPage();
    await other.goto(second.url);
    for (const page of [first, other]) {
      await page.waitForFunction(() => typeof window.__TAVIX__?.invoke === "function");
      const config = await page.evaluate(() => window.__TAVIX__.invoke("get_config"));
      assert.equal(config.slskd_port, 5030);
    }
  } finally {
    await context.close();
    await stopApp(second);
  }
});

// One request written by hand, so the test decides what is sent; resolves to the raw answer.
function rawRequest(url, head, body = Buffer.alloc(0)) {
  return new Promise((resolve, reject) => {
    let answer = "";
    const socket = connect(Number(url.port), url.hostname, () => {
      socket.write(head);
      socket.write(body);
    });
    socket.on("data", (chunk) => (answer += chunk));
    socket.on("end", () => resolve(answer));
    socket.on("error", (error) => (answer ? resolve(answer) : reject(error)));
    socket.setTimeout(10000, () => socket.destroy());
    socket.on("close", () => resolve(answer));
  });
}

test("oversized request bodies and header lines are refused", async () => {
  const url = new URL(pageUrl);
  const token = url.searchParams.get("token");
  // The body is read past and dropped, never held: the answer comes once it is all sent.
  const length = 64 * 1024 * 1024 + 1;
  const body = await rawRequest(
    url,
    `POST /__tavix/invoke?token=${token} HTTP/1.1\r\nHost: ${url.host}\r\nOrigin: ${url.origin}\r\n` +
      `Content-Type: application/json\r\nContent-Length: ${length}\r\nConnection: close\r\n\r\n`,
    Buffer.alloc(length, 0x20),
  );
  assert.match(body, /^HTTP\/1\.1 413 /);
  const header = await rawRequest(
    url,
    `GET /?token=${token} HTTP/1.1\r\nHost: ${url.host}\r\nX-Filler: ${"x".repeat(10000)}\r\nConnection: close\r\n\r\n`,
  );
  assert.doesNotMatch(header, /^HTTP\/1\.1 200 /);
  assert.equal((await fetch(pageUrl)).status, 200);
});

// A request whose body is left as it came (fetch would undo a Content-Encoding).
function undecodedRequest(path, { method = "GET", headers = {}, body } = {}) {
  const url = new URL(pageUrl);
  const token = url.searchParams.get("token");
  const separator = path.includes("?") ? "&" : "?";
  return new Promise((resolve, reject) => {
    const sent = httpRequest(
      { host: url.hostname, port: url.port, path: `${path}${separator}token=${token}`, method, headers },
      (response) => {
        const chunks = [];
        response.on("data", (chunk) => chunks.push(chunk));
        response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
      },
    );
    sent.on("error", reject);
    sent.end(body);
  });
}

// The harness's preview-shaped reply for `size`.
function shapedReply(size) {
  const changes = [];
  for (let crate = 0; crate < Math.floor(size / 1200); crate++) {
    const tracks = Array.from({ length: 20 }, (_, track) => `/música/${crate}/Faixa ${track}.mp3`);
    changes.push({ name: `Pasta "[,]{}\\ ç ${crate}`, tracks });
  }
  const value = { changes, one_big: { tracks: Array.from({ length: Math.floor(size / 60) }, (_, t) => `Faixa é ${t}`) } };
  Object.defineProperty(value, "__proto__", { value: { k: [] }, enumerable: true, writable: true, configurable: true });
  value.total = size;
  return value;
}

test("replies of every size arrive whole with their keys in order, the largest by a parse plan", async () => {
  const page = await openPage();
  for (const size of [1000, 400 * 1024, 3 * 1024 * 1024, 7 * 1024 * 1024]) {
    const text = await page.evaluate(
      (size) => window.__TAVIX__.invoke("run_sync", { size }).then((value) => JSON.stringify(value)),
      size,
    );
    assert.equal(text, JSON.stringify(shapedReply(size)), `${size} bytes`);
  }
  const origin = new URL(pageUrl).origin;
  const planOf = async (size) => {
    const reply = await undecodedRequest("/__tavix/invoke", {
      method: "POST",
      headers: { Origin: origin, "Content-Type": "application/json" },
      body: JSON.stringify({ cmd: "run_sync", args: { size } }),
    });
    return reply.headers["x-tavix-parse-plan"];
  };
  assert.equal(await planOf(3 * 1024 * 1024), undefined);
  assert.ok(JSON.parse(await planOf(7 * 1024 * 1024)).length > 3);
  await page.close();
});

test("stored assets go out as their Brotli bytes and replies uncompressed", async () => {
  const origin = new URL(pageUrl).origin;
  const page = await undecodedRequest("/index.html", { headers: { "Accept-Encoding": "gzip, br" } });
  assert.equal(page.headers["content-encoding"], undefined, "the page is rewritten, so sent plain");
  const script = page.body.toString().match(/src="(\/assets\/[^"]+\.js)"/)[1];

  const plain = await undecodedRequest(script);
  assert.equal(plain.headers["content-encoding"], undefined);
  const compressed = await undecodedRequest(script, { headers: { "Accept-Encoding": "gzip, deflate, br" } });
  assert.equal(compressed.headers["content-encoding"], "br");
  assert.ok(compressed.body.length < plain.body.length);
  assert.deepEqual(brotliDecompressSync(compressed.body), plain.body);
  const refused = await undecodedRequest(script, { headers: { "Accept-Encoding": "br;q=0, gzip" } });
  assert.equal(refused.headers["content-encoding"], undefined);

  const reply = await undecodedRequest("/__tavix/invoke", {
    method: "POST",
    headers: { "Accept-Encoding": "br, gzip", Origin: origin, "Content-Type": "application/json" },
    body: JSON.stringify({ cmd: "get_config", args: {} }),
  });
  assert.equal(reply.status, 200);
  assert.equal(reply.headers["content-encoding"], undefined);
  assert.equal(JSON.parse(reply.body.toString()).ok.slskd_port, 5030);
});
