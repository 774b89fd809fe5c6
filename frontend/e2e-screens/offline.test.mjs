// The browser of the screen tests stays on loopback: its network log, over a sign-in and a
// form of the wizard, holds no lookup of a host name and no connection beyond loopback.
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { App, DevService, launchBrowser, openPage, reasonToSkip } from "./support.mjs";

const skip = reasonToSkip();

// The events of a network log; one the browser could not finish lacks its closing brackets.
function netLogEvents(path) {
  const text = readFileSync(path, "utf8").trimEnd();
  let log;
  try {
    log = JSON.parse(text);
  } catch {
    log = JSON.parse(text.replace(/,$/, "") + "]}");
  }
  const names = Object.fromEntries(Object.entries(log.constants.logEventTypes).map(([name, id]) => [id, name]));
  return log.events.map((event) => ({ ...event, name: names[event.type] }));
}

const isLoopback = (address) => /^(127\.|\[::1\]|::1)/.test(address);

describe("the browser of the tests", { skip: skip ?? false }, () => {
  let scratch;
  let service;
  let app;

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "tavix-e2e-offline-"));
    service = await DevService.start();
    app = await App.start();
  });

  after(async () => {
    await app?.stop();
    await service?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  test("looks up no host name and connects nowhere beyond loopback", async () => {
    const netLog = join(scratch, "netlog.json");
    const browser = await launchBrowser({ netLog });
    try {
      const page = await openPage(browser, app);
      const button = (name) => page.getByRole("button", { name, exact: true });
      await button("Entrar com Spotify").click();
      await button("Li e aceito").click();
      await button("Começar").click();
      await page.getByLabel("Nome artístico", { exact: true }).fill("DJ Teste");
      // The browser's own services call out within their first seconds; give them those.
      await page.waitForTimeout(3000);
    } finally {
      await browser.close();
    }
    const events = netLogEvents(netLog);
    const lookups = events
      .filter((event) => event.name === "HOST_RESOLVER_MANAGER_JOB" && event.phase === 1)
      .map((event) => event.params?.host)
      .filter((host) => !/localhost/.test(host));
    assert.deepEqual(lookups, []);
    const connections = events
      .filter((event) => event.name === "TCP_CONNECT_ATTEMPT" && event.phase === 1)
      .map((event) => event.params?.address)
      .filter((address) => !isLoopback(address));
    assert.deepEqual(connections, []);
    // The log did record the page's own connections.
    assert.ok(events.some((event) => event.name === "TCP_CONNECT_ATTEMPT"));
  });
});
