// The sync screen in the real program over loopback, on a generated music and Serato folder.
import assert from "node:assert/strict";
import { existsSync, renameSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { cspViolations, launchBrowser, reasonToSkip, screenshot } from "../e2e-screens/support.mjs";
import { Library, openMainWindow, openSection, startApp } from "./fixtures.mjs";

const skip = reasonToSkip();

describe("the sync screen", { skip: skip ?? false }, () => {
  let library;
  let browser;
  let app;
  let page;

  before(async () => {
    library = new Library();
    browser = await launchBrowser();
    app = await startApp(library);
    page = await openMainWindow(browser, app);
    await openSection(page, "Sincronização");
    await page.getByRole("heading", { name: "Sincronizar músicas" }).waitFor();
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    library?.remove();
  });

  const button = (name) => page.getByRole("button", { name, exact: true });
  const group = (heading) => page.locator(".change-group", { has: page.getByRole("heading", { name: heading }) });

  test("shows both folders and saves the settings unchanged on opening", async () => {
    await page.getByText(library.music, { exact: true }).waitFor();
    await page.getByText(library.serato, { exact: true }).waitFor();
    assert.equal(await page.getByLabel("Organizar playlists em ordem alfabética").isChecked(), true);
    // Written whole: every key of the settings record, not only the ones the test wrote.
    await waitFor(() => "slskd_port" in app.config());
    const config = app.config();
    assert.equal(config.sort_alphabetically, true);
    assert.equal(config.music_library_path, library.music);
  });

  test("a preview counts the tracks and folders and groups the changes", async () => {
    await button("Preview").click();
    await page
      .getByText(
        "7 faixas em 4 pastas. 1 faixa(s) na raiz da biblioteca não pertencem a nenhuma pasta e não serão sincronizadas.",
        { exact: true },
      )
      .waitFor();
    const novas = group("Playlists novas (4)");
    assert.deepEqual(await novas.locator(".crate-name").allTextContents(), ["Ambient", "House › Deep", "House", "Techno"]);
    const house = novas.locator(".crate-row", { hasText: "House" }).filter({ hasNotText: "Deep" });
    assert.equal(await house.locator(".badge-add").textContent(), "+2");
    await house.locator(".crate-row-header").click();
    await house.getByText("Músicas adicionadas").waitFor();
    assert.equal(await house.locator(".crate-detail li").count(), 2);
    assert.match((await house.locator(".crate-detail li").first().textContent()) ?? "", /House\/house-1\.mp3$/);
    await screenshot(page, "sync-preview");
    // Nothing was written by the preview.
    assert.equal(existsSync(join(library.serato, "Subcrates")), false);
  });

  test("a sync shows its progress before its reply, then the result and the crate-order warning", async () => {
    await recordProgressAndBanners(page);
    await button("Sincronizar com o Serato").click();
    const banner = page.locator(".banner-success").first();
    await banner.waitFor();
    assert.equal(
      await banner.textContent(),
      "Sincronização concluída: 4 criadas, 0 atualizadas, 0 removidas, 0 adotadas, 0 sem alterações.",
    );
    await page
      .getByRole("alert")
      .getByText(
        "neworder.pref não encontrado; a ordem das playlists na barra lateral do Serato não pôde ser ajustada.",
      )
      .waitFor();
    const seen = await page.evaluate(() => window.__seen);
    const done = seen.indexOf("banner");
    const progress = seen.slice(0, done).filter((entry) => entry !== "banner");
    assert.ok(progress.length > 0, `no progress before the result: ${JSON.stringify(seen)}`);
    for (const message of progress) assert.match(message, /^Criando playlist ".+\.crate"$/);
    // The preview gave way to the result, and the bar is gone.
    assert.equal(await page.locator(".changes-list").count(), 0);
    await page.locator("progress").waitFor({ state: "detached" });
    assert.deepEqual(library.crateFiles(), ["Ambient.crate", "House%%Deep.crate", "House.crate", "Techno.crate"]);
    await screenshot(page, "sync-result");
  });

  test("a second sync after a new track updates one crate and names its backup folder", async () => {
    library.addFile("House/house-3.mp3");
    await button("Preview").click();
    const changed = group("Playlists alteradas (1)");
    await changed.waitFor();
    assert.equal(await changed.locator(".badge-add").textContent(), "+1");
    const same = group("Sem alterações (3)");
    assert.equal(await same.locator(".crate-row-header:disabled").count(), 3);
    assert.equal(await same.locator(".badge, .chevron").count(), 0);

    await recordProgressAndBanners(page);
    await button("Sincronizar com o Serato").click();
    const banner = page.locator(".banner-success").first();
    await banner.waitFor();
    const backupDir = await banner.locator("code").textContent();
    assert.equal(
      await banner.textContent(),
      `Sincronização concluída: 0 criadas, 1 atualizadas, 0 removidas, 0 adotadas, 3 sem alterações. Backup salvo em ${backupDir}.`,
    );
    assert.ok(backupDir && existsSync(backupDir), `no backup folder at ${backupDir}`);
    assert.match(backupDir, /\d{8}-\d{6}$/);
    const seen = await page.evaluate(() => window.__seen);
    assert.ok(seen.indexOf('Atualizando playlist "House.crate"') >= 0, JSON.stringify(seen));
    assert.ok(seen.indexOf('Atualizando playlist "House.crate"') < seen.indexOf("banner"));
  });

  test("a failing preview shows the native text and keeps the buttons usable", async () => {
    const hidden = library.serato + "-hidden";
    renameSync(library.serato, hidden);
    try {
      await button("Preview").click();
      await page.getByRole("alert").getByText("Unable to detect your Serato library. It doesn't exist.").waitFor();
      assert.equal(await page.locator(".banner-success").count(), 0);
      assert.equal(await button("Preview").isEnabled(), true);
    } finally {
      renameSync(hidden, library.serato);
    }
    await button("Preview").click();
    await group("Sem alterações (4)").waitFor();
    assert.equal(await page.getByRole("alert").count(), 0);
  });

  test("the checkbox saves at once and keeps keys another writer stored", async () => {
    app.writeConfig(JSON.stringify({ ...app.config(), soulseek_username: "outro-escritor" }));
    await page.getByLabel("Organizar playlists em ordem alfabética").uncheck();
    await waitFor(() => app.config().sort_alphabetically === false);
    assert.equal(app.config().soulseek_username, "outro-escritor");
    await page.getByLabel("Organizar playlists em ordem alfabética").check();
    await waitFor(() => app.config().sort_alphabetically === true);
  });

  test("with a folder missing it points to the settings and disables both buttons", async () => {
    app.writeConfig(JSON.stringify({ ...app.config(), serato_library_path: null }));
    await openSection(page, "Início");
    await openSection(page, "Sincronização");
    await page.getByText("Configure a pasta de músicas e a pasta do Serato antes de sincronizar.").waitFor();
    await page.getByText("Nenhuma pasta selecionada", { exact: true }).waitFor();
    assert.equal(await button("Preview").isDisabled(), true);
    assert.equal(await button("Sincronizar com o Serato").isDisabled(), true);
    await screenshot(page, "sync-folders-missing");
    await button("Ir para Configurações").click();
    await page.getByRole("heading", { name: "Configurações" }).waitFor();
    assert.deepEqual(await cspViolations(page), []);
  });
});

// Keeps, in the page, the order in which progress lines and the result banner first appear.
async function recordProgressAndBanners(page) {
  await page.evaluate(() => {
    window.__seen = [];
    window.__observer?.disconnect();
    const look = () => {
      for (const line of document.querySelectorAll(".progress-section p")) {
        const text = line.textContent;
        if (window.__seen[window.__seen.length - 1] !== text) window.__seen.push(text);
      }
      if (document.querySelector(".banner-success") && !window.__seen.includes("banner")) window.__seen.push("banner");
    };
    window.__observer = new MutationObserver(look);
    window.__observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}

async function waitFor(condition, timeoutMs = 5000) {
  const giveUpAt = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > giveUpAt) throw new Error("timed out waiting");
    await new Promise((done) => setTimeout(done, 50));
  }
}
