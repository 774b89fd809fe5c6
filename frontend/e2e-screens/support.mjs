// What the screen tests share: the real program over loopback (tavix-for-tests, built for the
// tests), tools/dev-service on a free port (which that program reaches through
// TAVIX_TEST_API_BASE_URL, and whose sign-in page sends the browser back to the port in
// TAVIX_TEST_SIGN_IN_PORT), Debian's Chromium, a stand-in browser for the sign-in, screenshots.
import { spawn } from "node:child_process";
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const repoRoot = resolve(here, "../..");
const appPath = process.env.TAVIX_APP;
const artifactsDir = process.env.TAVIX_ARTIFACTS_DIR ?? join(repoRoot, "build", "test-artifacts", "frontend");
// Every browser of the tests stays on loopback, even on a machine with the internet: no name
// but localhost resolves, no proxy is asked, and the browser's own services that call out
// (updates, network time, autofill, sign-in to Google, optimization hints) are off.
const chromiumArgs = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1",
  "--no-proxy-server",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-domain-reliability",
  "--disable-sync",
  "--no-pings",
  "--disable-features=AutofillServerCommunication,NetworkTimeServiceQuerying,OptimizationHints",
];

// Opens every URL it is given by logging it. The service's sign-in page it answers as the file
// "sign-in-decision" beside it says ("allow" when absent), and follows the service's redirect to
// the program's sign-in listener.
const standInBrowser = `#!/usr/bin/env node
import { appendFileSync, readFileSync } from "node:fs";
const url = new URL(process.argv[2]);
appendFileSync(process.env.TAVIX_E2E_BROWSER_LOG, url.href + "\\n");
if (url.pathname === "/dev/sign-in") {
  let decision = "allow";
  try {
    decision = readFileSync(new URL("sign-in-decision", import.meta.url), "utf8").trim();
  } catch {}
  const authorize = new URL("/dev/authorize", url);
  authorize.search = new URLSearchParams({ session: url.searchParams.get("session"), decision });
  await fetch(authorize).then((reply) => reply.text()).catch(() => undefined);
}
`;

// Why the screen tests cannot run here, or null when they can.
export function reasonToSkip() {
  if (!appPath) return "TAVIX_APP is not set";
  // The program keeps its session in the Secret Service: only a throwaway keyring will do.
  if (!process.env.TAVIX_TEST_KEYRING) return "no test keyring (run inside scripts/with-test-keyring.sh)";
  return null;
}

// A loopback port that was free a moment ago.
export function freePort() {
  return new Promise((done) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

// The service for the apps a test starts while it runs: they find it through the environment.
export class DevService {
  static async start() {
    const signInPort = String(await freePort());
    const scratch = mkdtempSync(join(tmpdir(), "tavix-e2e-service-"));
    const ready = join(scratch, "ready");
    const process_ = spawn(
      "python3",
      [
        join(repoRoot, "tools/dev-service/dev_service.py"),
        ...["--port", "0", "--sign-in-port", signInPort, "--ready-file", ready, "--quiet"],
      ],
      { stdio: ["ignore", "ignore", "inherit"] },
    );
    // Generous, as the C++ tests' copy is: Python starts slowly on a loaded machine.
    for (let tries = 0; tries < 800; tries++) {
      try {
        const baseUrl = readFileSync(ready, "utf8");
        process.env.TAVIX_TEST_API_BASE_URL = baseUrl;
        process.env.TAVIX_TEST_SIGN_IN_PORT = signInPort;
        return new DevService(process_, scratch, new URL(baseUrl).origin);
      } catch {
        if (process_.exitCode !== null) break;
        await new Promise((done) => setTimeout(done, 25));
      }
    }
    process_.kill();
    rmSync(scratch, { recursive: true, force: true });
    throw new Error("the development service did not start");
  }

  constructor(process_, scratch, origin) {
    this.process = process_;
    this.scratch = scratch;
    this.origin = origin;
  }

  async control(path, body) {
    const reply = await fetch(this.origin + path, {
      method: body === undefined ? "GET" : "POST",
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await reply.text();
    return text ? JSON.parse(text) : null;
  }

  reset() {
    return this.control("/dev/reset", {});
  }
  settings(changes) {
    return this.control("/dev/settings", changes);
  }
  rule(rule) {
    return this.control("/dev/rules", rule);
  }
  clearRules() {
    return this.control("/dev/rules/clear", {});
  }
  state() {
    return this.control("/dev/state");
  }
  async requestsTo(path) {
    const { requests } = await this.control("/dev/requests");
    return requests.filter((request) => request.path === "/api" + path);
  }

  // Changes the test user's profile as the app's profile save would.
  async updateProfile(changes) {
    const { accessToken } = await this.control("/dev/sessions", {});
    const reply = await fetch(`${this.origin}/api/users/me`, {
      method: "PATCH",
      headers: { Authorization: `Bearer ${accessToken}`, "Content-Type": "application/json" },
      body: JSON.stringify(changes),
    });
    if (!reply.ok) throw new Error(`the profile was not saved: ${reply.status}`);
  }

  // The service's own bootstrap reply for a signed-out user, with `changes` laid over it; the
  // user, when given, is the service's test user with `user` laid over it.
  async bootstrapBody(changes = {}, user = null) {
    const reply = await fetch(`${this.origin}/api/app-config/bootstrap?version=0.1.1&platform=linux&arch=x64`);
    const { data } = await reply.json();
    const body = { ...data, ...changes };
    if (user !== null) body.user = { ...(await this.state()).user, ...user };
    return body;
  }

  // Makes the next bootstrap (or every one) answer `body`.
  answerBootstrap(body, times) {
    return this.rule({ method: "GET", path: "/api/app-config/bootstrap", status: 200, body: JSON.stringify({ data: body }), times });
  }

  async stop() {
    delete process.env.TAVIX_TEST_API_BASE_URL;
    delete process.env.TAVIX_TEST_SIGN_IN_PORT;
    const exited = new Promise((done) => this.process.once("exit", done));
    this.process.kill("SIGTERM");
    await exited;
    rmSync(this.scratch, { recursive: true, force: true });
  }
}

// One run of the program with its own settings folder.
export class App {
  // `program`: another copy of the app, for instance one with a stand-in yt-dlp beside it.
  static async start({ config, program } = {}) {
    const dataHome = mkdtempSync(join(tmpdir(), "tavix-e2e-app-"));
    const configDir = join(dataHome, "com.quorrel.tavix");
    mkdirSync(configDir);
    if (config !== undefined) writeFileSync(join(configDir, "config.json"), JSON.stringify(config, null, 2));
    const browserPath = join(dataHome, "stand-in-browser.mjs");
    writeFileSync(browserPath, standInBrowser);
    chmodSync(browserPath, 0o755);
    const browserLog = join(dataHome, "browser.log");
    writeFileSync(browserLog, "");
    const child = spawn(program ?? appPath, ["--loopback"], {
      env: { ...process.env, XDG_DATA_HOME: dataHome, BROWSER: browserPath, TAVIX_E2E_BROWSER_LOG: browserLog },
      stdio: ["ignore", "pipe", "inherit"],
    });
    const pageUrl = await new Promise((done, fail) => {
      let output = "";
      child.stdout.on("data", (chunk) => {
        output += chunk;
        if (output.includes("\n")) done(output.split("\n")[0].trim());
      });
      child.once("exit", (code) => fail(new Error(`the app exited early with ${code}`)));
    });
    return new App(child, dataHome, pageUrl, browserLog);
  }

  constructor(child, dataHome, pageUrl, browserLog) {
    this.child = child;
    this.dataHome = dataHome;
    this.pageUrl = pageUrl;
    this.browserLog = browserLog;
    this.configPath = join(dataHome, "com.quorrel.tavix", "config.json");
  }

  config() {
    return JSON.parse(readFileSync(this.configPath, "utf8"));
  }

  writeConfig(text) {
    writeFileSync(this.configPath, text);
  }

  // How the stand-in browser answers the next sign-ins: "allow" or "deny".
  decideSignIn(decision) {
    writeFileSync(join(this.dataHome, "sign-in-decision"), decision);
  }

  openedUrls() {
    return readFileSync(this.browserLog, "utf8").split("\n").filter(Boolean);
  }

  async stop() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const exited = new Promise((done) => this.child.once("exit", done));
      this.child.kill("SIGTERM");
      await exited;
    }
    rmSync(this.dataHome, { recursive: true, force: true });
  }
}

// Chromium ($TAVIX_CHROMIUM, else Debian's) through a launcher that keeps Playwright's disabled
// features beside ours; `netLog` names a file for the browser's network log.
export function launchBrowser({ netLog } = {}) {
  const args = netLog === undefined ? chromiumArgs : [...chromiumArgs, `--log-net-log=${netLog}`];
  return chromium.launch({ executablePath: join(here, "chromium-offline"), args });
}

export async function openPage(browser, app) {
  const page = await browser.newPage({ viewport: { width: 800, height: 700 } });
  // Counts what the page's content-security policy blocks, from each load on.
  await page.addInitScript(() => {
    window.__cspViolations = [];
    document.addEventListener("securitypolicyviolation", (event) =>
      window.__cspViolations.push(`${event.violatedDirective} ${event.blockedURI}`),
    );
  });
  await page.goto(app.pageUrl);
  return page;
}

// The stubs of each page, newest first, all behind one route that stays for the page's life.
// Removing a page's last route and adding one right after can leave the page with no
// interception at all (Playwright's two updates overlap and the removal lands last), so that
// the next call meant for a stub reaches the native side.
const pageStubs = new WeakMap();

function stubsOf(page) {
  if (!pageStubs.has(page)) pageStubs.set(page, routeStubs(page));
  return pageStubs.get(page);
}

async function routeStubs(page) {
  const stubs = [];
  await page.route("**/__tavix/invoke*", async (route) => {
    const call = route.request().postDataJSON();
    for (const stub of [...stubs]) {
      if (call?.cmd !== stub.command) continue;
      stub.seen += 1;
      if (stub.seen <= stub.after) continue;
      if (stub.seen === stub.after + stub.times) stubs.splice(stubs.indexOf(stub), 1);
      stub.answered.push(call.args);
      if (stub.rewrite) return route.fallback({ postData: JSON.stringify({ ...call, args: stub.rewrite(call.args) }) });
      return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(stub.reply) });
    }
    return route.fallback();
  });
  return stubs;
}

// Answers the page's next calls of `command` (after `after` calls that go through) with `reply`,
// {ok: value} or {error: text}, as the native side would, in the bridge's place. Returns the
// arguments of the calls it answered, as they come. A newer stub of a command answers first.
export async function stubCommand(page, command, reply, { after = 0, times = 1 } = {}) {
  const answered = [];
  (await stubsOf(page)).unshift({ command, reply, after, times, seen: 0, answered });
  return answered;
}

// Lets the page's next calls of `command` through to the native side with the arguments that
// `rewrite` makes of theirs (a port a test took, say). Returns the arguments as the page sent them.
export async function rewriteCommand(page, command, rewrite, { after = 0, times = 1 } = {}) {
  const answered = [];
  (await stubsOf(page)).unshift({ command, rewrite, after, times, seen: 0, answered });
  return answered;
}

// Drops the page's stubs that are still waiting for calls.
export async function dropStubs(page) {
  (await pageStubs.get(page))?.splice(0);
}

export function failCommand(page, command, text, options) {
  return stubCommand(page, command, { error: text }, options);
}

export function cspViolations(page) {
  return page.evaluate(() => window.__cspViolations);
}

// Keeps what the screen looks like, under the build folder.
export async function screenshot(page, name) {
  mkdirSync(artifactsDir, { recursive: true });
  await page.screenshot({ path: join(artifactsDir, `${name}.png`), fullPage: true });
}

// A config.json of a user who went through the wizard.
export const finishedConfig = { onboarding_completed: true };

// Polls a condition on the test's side (a file the program writes, say).
export async function waitUntil(condition, timeoutMs = 5000) {
  const giveUpAt = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > giveUpAt) throw new Error("timed out waiting");
    await new Promise((done) => setTimeout(done, 50));
  }
}
