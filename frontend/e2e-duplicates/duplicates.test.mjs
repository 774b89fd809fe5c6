// The duplicates screen in the real program over loopback: a real scan of generated files, a
// preview that plays, and the deletion of a chosen copy to the trash.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import {
  App,
  DevService,
  cspViolations,
  finishedConfig,
  launchBrowser,
  openPage,
  reasonToSkip,
  screenshot,
  stubCommand,
} from "../e2e-screens/support.mjs";
import { writeTaggedWav } from "./fixtures.mjs";

const skip = reasonToSkip();

describe("the duplicates screen", { skip: skip ?? false }, () => {
  let service;
  let browser;
  let app;
  let page;
  let music;

  before(async () => {
    music = mkdtempSync(join(tmpdir(), "tavix-e2e-duplicates-"));
    writeTaggedWav(join(music, "Blue Harbour - Night Drive.wav"), { artist: "Blue Harbour", title: "Night Drive" });
    writeTaggedWav(join(music, "cópias", "night drive (feat. X).wav"), {
      artist: "blue harbour",
      title: "Night Drive (feat. X)",
    });
    writeTaggedWav(join(music, "solo.wav"), { artist: "Solo", title: "Only Once" });
    service = await DevService.start();
    await service.answerBootstrap(await service.bootstrapBody({ versionCheck: null }, { displayName: "DJ Teste" }));
    browser = await launchBrowser();
    app = await App.start({ config: finishedConfig });
    page = await openPage(browser, app);
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    await service?.stop();
    if (music) rmSync(music, { recursive: true, force: true });
  });

  const button = (name) => page.getByRole("button", { name, exact: true });

  test("scans the chosen folder and shows the group", async () => {
    await button("Duplicados").click();
    await page.getByRole("heading", { name: "Músicas duplicadas" }).waitFor();
    assert.equal(await button("Buscar duplicadas").isDisabled(), true);
    await stubCommand(page, "pick_duplicates_folder", { ok: music });
    await button("Escolher…").click();
    await page.getByText(music, { exact: true }).waitFor();
    await button("Buscar duplicadas").click();
    await page.getByText("3 arquivo(s) analisado(s), 1 grupo(s) de duplicatas encontrado(s).").waitFor();
    assert.equal(await page.locator(".duplicate-track-row").count(), 2);
    assert.equal(await page.locator(".duplicate-group .badge").textContent(), "2");
    assert.equal(await button("Excluir selecionadas (0) para a lixeira").isDisabled(), true);
    await screenshot(page, "duplicates-scanned");
  });

  test("plays a preview whose time advances, and pauses it", async () => {
    const row = page.locator(".duplicate-track-row").first();
    await row.getByRole("button", { name: "Tocar prévia" }).click();
    await row.getByRole("button", { name: "Pausar prévia" }).waitFor();
    // The marks are drawn: the fonts installed beside the app lack the pause sign.
    for (const [name, mark] of [["Pausar prévia", "pause"], ["Tocar prévia", "play"]]) {
      const control = page.getByRole("button", { name, exact: true }).first();
      assert.equal(await control.textContent(), "", name);
      assert.equal(await control.locator(`svg[data-mark=${mark}]`).count(), 1, name);
    }
    await page.waitForFunction(() => {
      const fill = document.querySelector(".preview-bar-fill");
      return fill !== null && parseFloat(fill.style.width) > 0;
    });
    assert.match(await row.locator(".preview-time").textContent(), /^0:0\d \/ 0:03$/);
    await row.getByRole("button", { name: "Pausar prévia" }).click();
    await row.getByRole("button", { name: "Tocar prévia" }).waitFor();
    // The preview's tick does not tick the row's checkbox.
    assert.equal(await row.getByRole("checkbox").isChecked(), false);
    await screenshot(page, "duplicates-preview");
  });

  test("serves only the files of the latest scan", async () => {
    const statuses = await page.evaluate(async (paths) => {
      const answers = [];
      for (const path of paths) {
        const reply = await fetch(`/__tavix/media?${new URLSearchParams({ path })}`);
        answers.push(reply.status);
      }
      return answers;
    }, [join(music, "solo.wav"), "/etc/passwd", join(music, "Blue Harbour - Night Drive.wav")]);
    assert.deepEqual(statuses, [403, 403, 200]);
  });

  test("a copy that the trash refuses stays, unticked, and is named in the banner", async () => {
    const copy = join(music, "cópias", "night drive (feat. X).wav");
    const row = page.locator(".duplicate-track-row", { hasText: copy });
    await row.getByRole("checkbox").check();
    const calls = await stubCommand(page, "delete_duplicate_tracks", {
      ok: [{ path: copy, deleted: false, error: "Move to trash failed: busy" }],
    });
    await button("Excluir selecionadas (1) para a lixeira").click();
    await page.getByRole("alert").getByText("Não foi possível excluir 1 arquivo(s): Move to trash failed: busy").waitFor();
    assert.deepEqual(calls, [{ paths: [copy] }]);
    assert.equal(await row.getByRole("checkbox").isChecked(), false);
    assert.equal(await page.locator(".duplicate-track-row").count(), 2);
    assert.equal(existsSync(copy), true);
  });

  test("moves the ticked copy to the trash and drops the group", async () => {
    const copy = join(music, "cópias", "night drive (feat. X).wav");
    const row = page.locator(".duplicate-track-row", { hasText: copy });
    await row.getByRole("checkbox").check();
    await button("Excluir selecionadas (1) para a lixeira").click();
    await page.getByText("Nenhuma duplicata encontrada.").waitFor();
    await page.getByText("3 arquivo(s) analisado(s), 0 grupo(s) de duplicatas encontrado(s).").waitFor();
    assert.equal(await page.getByRole("alert").count(), 0);
    assert.equal(existsSync(copy), false);
    assert.equal(existsSync(join(app.dataHome, "Trash", "files", "night drive (feat. X).wav")), true);
    assert.deepEqual(await cspViolations(page), []);
    await screenshot(page, "duplicates-deleted");
  });

  test("a folder that is gone shows the native text and no result", async () => {
    const gone = join(music, "não existe");
    await stubCommand(page, "pick_duplicates_folder", { ok: gone });
    await button("Escolher…").click();
    await page.getByText(gone, { exact: true }).waitFor();
    await button("Buscar duplicadas").click();
    await page.getByRole("alert").getByText(`Pasta não encontrada: ${gone}`).waitFor();
    assert.equal(await page.locator(".results-section").count(), 0);
    assert.equal(await button("Buscar duplicadas").isEnabled(), true);
  });
});
