// The screen tests' stand-ins for native commands, on the real program over loopback.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { App, DevService, dropStubs, launchBrowser, openPage, reasonToSkip, stubCommand } from "./support.mjs";

const skip = reasonToSkip();

describe("command stubs", { skip: skip ?? false }, () => {
  let service;
  let browser;
  let app;
  let page;

  before(async () => {
    service = await DevService.start();
    browser = await launchBrowser();
    app = await App.start();
    page = await openPage(browser, app);
    await page.waitForFunction(() => typeof window.__TAVIX__?.invoke === "function");
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    await service?.stop();
  });

  // The reply's value, or {failed: text}.
  const getConfig = () =>
    page.evaluate(() => window.__TAVIX__.invoke("get_config").catch((text) => ({ failed: text })));

  // As the wizard does: a stub's last answer, and a new stub for the next click at once.
  test("a stub set as soon as the one before has answered takes the next call", async () => {
    for (let round = 0; round < 50; round++) {
      await stubCommand(page, "get_config", { ok: `first ${round}` });
      assert.equal(await getConfig(), `first ${round}`);
      await stubCommand(page, "get_config", { ok: `second ${round}` });
      assert.equal(await getConfig(), `second ${round}`, `round ${round}: the call reached the program`);
    }
    assert.equal((await getConfig()).onboarding_completed, false);
  });

  test("calls that go through first, a number of answers, the newest stub first, and dropping", async () => {
    const older = await stubCommand(page, "get_config", { ok: "older" }, { times: 2 });
    const newer = await stubCommand(page, "get_config", { error: "newer" }, { after: 1 });
    // The newer one lets its first call go on to the older one, then answers the second.
    assert.equal(await getConfig(), "older");
    assert.deepEqual(await getConfig(), { failed: "newer" });
    assert.equal(await getConfig(), "older");
    assert.equal((await getConfig()).onboarding_completed, false);
    assert.equal(older.length, 2);
    assert.equal(newer.length, 1);

    await stubCommand(page, "get_config", { ok: "never" });
    await dropStubs(page);
    assert.equal((await getConfig()).onboarding_completed, false);
  });
});
