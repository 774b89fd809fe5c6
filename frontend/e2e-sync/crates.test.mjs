// The crates screen in the real program over loopback: edits in the tree, then the folders on
// disk, the crate files and the references after "Aplicar".
import assert from "node:assert/strict";
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { cspViolations, launchBrowser, reasonToSkip, screenshot } from "../e2e-screens/support.mjs";
import { Library, openMainWindow, openSection, startApp } from "./fixtures.mjs";

const skip = reasonToSkip();

describe("the crates screen", { skip: skip ?? false }, () => {
  let library;
  let browser;
  let app;
  let page;

  before(async () => {
    library = new Library();
    browser = await launchBrowser();
    app = await startApp(library);
    // Tall enough that the whole tree is in view: a drag near the window's edge scrolls the page.
    page = await openMainWindow(browser, app, { width: 800, height: 1200 });
    await openSection(page, "Crates");
    await page.getByText("7 faixas em 4 pastas.", { exact: true }).waitFor();
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    library?.remove();
  });

  const button = (name) => page.getByRole("button", { name, exact: true });
  const row = (name) => page.locator(`.crate-tree-row[data-row-name="${name}"]`);
  const names = () => page.locator(".crate-tree-row .crate-tree-name").allTextContents();

  async function rename(name, text) {
    await row(name).locator(".crate-tree-name").dblclick();
    const field = page.locator(".crate-tree-rename-input");
    await field.fill(text);
    await field.press("Enter");
  }

  // A drop onto the middle of a crate row puts the dragged rows inside it. The target must be in
  // view already: scrolling the page in the middle of a drag loses the drop.
  async function drag(name, onto) {
    await row(name).scrollIntoViewIfNeeded();
    const from = await row(name).boundingBox();
    await page.mouse.move(from.x + 60, from.y + 15);
    await page.mouse.down();
    // The drag starts with this first move; the target is measured once it has.
    await page.mouse.move(from.x + 70, from.y + 20, { steps: 2 });
    const to = await row(onto).boundingBox();
    await page.mouse.move(to.x + 120, to.y + 15, { steps: 5 });
    // The drop lands where the last dragover was: make sure one happened over the target.
    await page.mouse.move(to.x + 124, to.y + 16);
    await page.mouse.up();
  }

  test("shows every crate open with its tracks", async () => {
    assert.deepEqual(await names(), [
      "Ambient",
      "ambient-1.mp3",
      "House",
      "house-1.mp3",
      "house-2.mp3",
      "Deep",
      "deep-1.mp3",
      "Techno",
      "techno-1.mp3",
      "techno-2.mp3",
    ]);
    assert.equal(await button("Atualizar").isEnabled(), true);
    assert.equal(await button("Aplicar").isDisabled(), true);
  });

  test("a bad name is refused in the row and tracks cannot be renamed", async () => {
    for (const bad of ["a/b", "..", ""]) {
      await rename("Ambient", bad);
      const hint = page
        .getByRole("alert")
        .getByText('Nome inválido: não pode ser vazio, "." ou "..", nem ter "/" ou "\\".');
      await hint.waitFor();
      // The whole text shows, inside the tree's box: none of it cut off.
      const shown = await hint.evaluate((element) => {
        const box = element.getBoundingClientRect();
        const tree = element.closest(".crate-tree-scroller").getBoundingClientRect();
        return {
          isCut: element.scrollWidth > element.clientWidth || element.scrollHeight > element.clientHeight,
          isInsideTree: box.left >= tree.left && box.right <= tree.right && box.top >= tree.top && box.bottom <= tree.bottom,
        };
      });
      assert.deepEqual(shown, { isCut: false, isInsideTree: true }, JSON.stringify(bad));
      await screenshot(page, "crates-refused-rename");
      await page.locator(".crate-tree-rename-input").press("Escape");
      assert.equal(await page.locator(".crate-tree-rename-input").count(), 0);
    }
    await row("house-1.mp3").locator(".crate-tree-name").dblclick();
    assert.equal(await page.locator(".crate-tree-rename-input").count(), 0);
    assert.equal(await button("Aplicar").isDisabled(), true);
    assert.equal(await button("Atualizar").count(), 1);
  });

  test("renames, moves and references count as pending edits", async () => {
    await rename("Techno", "Techno Novo");
    await row("Techno Novo").waitFor();
    await button("Aplicar (1)").waitFor();
    await button("Cancelar").waitFor();

    await drag("Deep", "Ambient");
    await button("Aplicar (2)").waitFor();
    assert.deepEqual((await names()).slice(0, 4), ["Ambient", "Deep", "deep-1.mp3", "ambient-1.mp3"]);

    await drag("house-1.mp3", "Ambient");
    await button("Aplicar (3)").waitFor();
    // The track stays in its own crate and shows as a reference in the other.
    await page.getByText(" (referência)").waitFor();
    assert.equal(await row("house-1.mp3").count(), 2);
    await screenshot(page, "crates-pending");
  });

  test("pending edits wait while another section is shown and come back with it", async () => {
    const shown = await names();
    await openSection(page, "Início");
    await page.getByText("Sincronizar músicas", { exact: true }).waitFor();
    await openSection(page, "Crates");
    await button("Aplicar (3)").waitFor();
    await button("Cancelar").waitFor();
    assert.deepEqual(await names(), shown);
    await page.getByText(" (referência)").waitFor();
  });

  test("Aplicar moves the folders, rewrites the crates and records the reference", async () => {
    await button("Aplicar (3)").click();
    const banner = page.locator(".banner-success");
    await banner.waitFor();
    assert.match((await banner.textContent()) ?? "", /^Aplicado: \d+ criadas, \d+ atualizadas, \d+ removidas, \d+ adotadas\.$/);
    await button("Atualizar").waitFor();
    await button("Aplicar").waitFor();

    assert.equal(existsSync(join(library.music, "Techno")), false);
    assert.equal(existsSync(join(library.music, "Techno Novo", "techno-1.mp3")), true);
    assert.equal(existsSync(join(library.music, "House", "Deep")), false);
    assert.equal(existsSync(join(library.music, "Ambient", "Deep", "deep-1.mp3")), true);
    assert.deepEqual(library.crateFiles(), ["Ambient%%Deep.crate", "Ambient.crate", "House.crate", "Techno Novo.crate"]);

    const referencesFile = findFile(library.serato, "crate_references.json");
    assert.ok(referencesFile, "no crate_references.json in the Serato folder");
    const references = readFileSync(referencesFile, "utf8");
    assert.ok(references.includes("Ambient.crate"), references);
    assert.ok(references.includes("House/house-1.mp3"), references);

    // The reloaded tree shows the new state, the reference included.
    await row("Techno Novo").waitFor();
    assert.deepEqual((await names()).slice(0, 5), ["Ambient", "ambient-1.mp3", "house-1.mp3", "Deep", "deep-1.mp3"]);
    await page.getByText(" (referência)").waitFor();
    await screenshot(page, "crates-applied");
  });

  test("a crate and its parent edited in one batch are both applied", async () => {
    await rename("Deep", "Deeper");
    await rename("Ambient", "Calmo");
    await button("Aplicar (2)").click();
    await page.locator(".banner-success").waitFor();
    assert.equal(await page.getByRole("alert").count(), 0);
    assert.equal(existsSync(join(library.music, "Calmo", "Deeper", "deep-1.mp3")), true);
    assert.equal(existsSync(join(library.music, "Ambient")), false);
    assert.deepEqual(library.crateFiles(), ["Calmo%%Deeper.crate", "Calmo.crate", "House.crate", "Techno Novo.crate"]);
    await row("Deeper").waitFor();
  });

  test("a sub-crate that only follows its renamed parent does not fail the batch", async () => {
    // Given its own name again, it is an edit whose only change comes from its parent.
    await rename("Deeper", "Deeper");
    await button("Aplicar (1)").waitFor();
    await rename("Calmo", "Sereno");
    await button("Aplicar (2)").click();
    await page.locator(".banner-success").waitFor();
    assert.equal(await page.getByRole("alert").count(), 0);
    assert.equal(existsSync(join(library.music, "Sereno", "Deeper", "deep-1.mp3")), true);
    assert.deepEqual(library.crateFiles(), ["House.crate", "Sereno%%Deeper.crate", "Sereno.crate", "Techno Novo.crate"]);
  });

  test("a failed apply shows the native text and keeps the edits; Cancelar reloads", async () => {
    await rename("Sereno", "Chill");
    await button("Aplicar (1)").waitFor();
    // Something takes the new name on disk before the apply.
    library.addFile("Chill/ocupado.mp3");
    await button("Aplicar (1)").click();
    await page.getByRole("alert").getByText(/já existe algo em/).waitFor();
    await row("Chill").waitFor();
    await button("Aplicar (1)").waitFor();
    await button("Cancelar").click();
    await row("Sereno").waitFor();
    await button("Aplicar").waitFor();
    assert.equal(await page.getByRole("alert").count(), 0);
    // Discarded edits do not come back with the section.
    await openSection(page, "Início");
    await openSection(page, "Crates");
    await row("Sereno").waitFor();
    await button("Aplicar").waitFor();
    assert.equal(await button("Cancelar").count(), 0);
    assert.deepEqual(await cspViolations(page), []);
  });

  test("the chevron, the keyboard and a drag of several selected rows", async () => {
    assert.equal(await row("House").locator(".chevron").textContent(), "");
    await row("House").locator(".chevron svg[data-mark=open]").waitFor();
    await row("House").locator(".chevron").click();
    assert.equal(await row("house-2.mp3").count(), 0);
    await row("House").locator(".chevron svg[data-mark=closed]").waitFor();
    await row("House").locator(".chevron").click();
    await row("house-2.mp3").waitFor();

    // Enter renames the focused row; on a track it does nothing.
    await row("Techno Novo").locator(".crate-tree-name").click();
    await page.keyboard.press("Enter");
    await page.locator(".crate-tree-rename-input").press("Escape");
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    assert.equal(await page.locator(".crate-tree-rename-input").count(), 0);
    assert.equal(await row("techno-1.mp3").getAttribute("aria-selected"), "true");

    const selected = () => page.locator(".crate-tree-row.selected").evaluateAll((rows) => rows.map((r) => r.dataset.rowName));
    await row("techno-2.mp3").locator(".crate-tree-name").click({ modifiers: ["Shift"] });
    assert.deepEqual(await selected(), ["techno-1.mp3", "techno-2.mp3"]);
    await row("techno-1.mp3").locator(".crate-tree-name").click({ modifiers: ["Control"] });
    assert.deepEqual(await selected(), ["techno-2.mp3"]);
    await row("techno-1.mp3").locator(".crate-tree-name").click({ modifiers: ["Control"] });
    await drag("techno-2.mp3", "House");
    await button("Aplicar (2)").waitFor();
    assert.equal(await row("techno-1.mp3").count(), 2);
    assert.equal(await row("techno-2.mp3").count(), 2);
    await button("Cancelar").click();
    await button("Aplicar").waitFor();
    assert.equal(await row("techno-1.mp3").count(), 1);
  });

  // Last: it reloads the page. Closing a tab and reloading it ask the same question.
  test("leaving the page with pending edits asks first, from any section", async () => {
    await rename("House", "House Novo");
    await button("Aplicar (1)").waitFor();
    await openSection(page, "Início");
    const questions = [];
    const answer = (shown) => {
      questions.push(shown.type());
      void shown.dismiss();
    };
    page.on("dialog", answer);
    // Dismissed, the reload is refused and the page stays as it was.
    await page.reload().catch(() => undefined);
    assert.deepEqual(questions, ["beforeunload"]);
    await openSection(page, "Crates");
    await button("Aplicar (1)").waitFor();
    await row("House Novo").waitFor();

    // Nothing pending: the page goes without a question.
    await button("Cancelar").click();
    await button("Aplicar").waitFor();
    await page.reload();
    await page.getByRole("button", { name: "Crates", exact: true }).waitFor();
    assert.deepEqual(questions, ["beforeunload"]);
    page.off("dialog", answer);
  });
});

function findFile(folder, name) {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isFile() && entry.name === name) return path;
    if (entry.isDirectory()) {
      const found = findFile(path, name);
      if (found) return found;
    }
  }
  return null;
}
