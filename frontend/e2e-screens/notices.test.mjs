// Where a DJ's eyes are, in a window of the program's own size: a notice that a button caused
// comes into view and is announced, and a new section opens at its top.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { openMainWindow, openSection } from "../e2e-sync/fixtures.mjs";
import { App, failCommand, finishedConfig, launchBrowser, reasonToSkip, screenshot } from "./support.mjs";

const skip = reasonToSkip();
const viewport = { width: 800, height: 700 };

// The notice is wholly inside the window, and a screen reader is told of it.
async function assertInView(notice, what) {
  const box = await notice.boundingBox();
  assert.ok(box !== null, `${what}: the notice is drawn`);
  // A scroll position is whole pixels: a notice may end a fraction of one below the edge.
  assert.ok(box.y >= 0 && box.y + box.height <= viewport.height + 1, `${what}: the notice spans y ${box.y}..${box.y + box.height}`);
  assert.equal(await notice.getAttribute("aria-live"), "assertive", what);
}

describe("notices and section tops", { skip: skip ?? false }, () => {
  let browser;
  let app;
  let page;

  before(async () => {
    browser = await launchBrowser();
    app = await App.start({ config: { ...finishedConfig, download_destination_path: "/tmp" } });
    page = await openMainWindow(browser, app, viewport);
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  const button = (name) => page.getByRole("button", { name, exact: true });
  const field = (label) => page.getByLabel(label, { exact: true });
  const content = () => page.locator(".app-content");

  // Each screen's notice sits below the button that causes it, lower than the window reaches.
  const cases = [
    {
      section: "Integrações",
      text: "Porta do Soulseek inválida.",
      act: async () => {
        await page.getByText("Configurações avançadas").click();
        await field("Usuário do Soulseek").fill("dj");
        await field("Porta da API do slskd").fill("0");
        await button("Conectar").click();
      },
      // The same refusal again, after the DJ scrolled back up to the button.
      again: async () => {
        await content().evaluate((box) => (box.scrollTop = 0));
        await button("Conectar").click();
      },
    },
    {
      section: "Integrações",
      text: "O slskd ainda não foi conectado.",
      act: () => button("Testar conexão").click(),
    },
    {
      section: "Perfil",
      text: "Falha ao salvar o perfil: serviço fora do ar.",
      act: async () => {
        await failCommand(page, "update_profile", "Falha ao salvar o perfil: serviço fora do ar.");
        await button("Salvar perfil").click();
      },
    },
    {
      section: "Downloads",
      text: "Link do Spotify não reconhecido.",
      act: async () => {
        await failCommand(page, "spotify_load_url", "Link do Spotify não reconhecido.");
        await field("Link do Spotify").fill("https://example.com/nada");
        await button("Carregar").click();
      },
    },
    {
      section: "Configurações",
      text: "Falha ao abrir o seletor de pastas.",
      act: async () => {
        await failCommand(page, "pick_download_folder", "Falha ao abrir o seletor de pastas.");
        await button("Escolher…").nth(2).click();
      },
    },
  ];

  for (const { section, text, act, again } of cases) {
    test(`${section}: "${text}" comes into view`, async () => {
      await openSection(page, "Início");
      await openSection(page, section);
      await page.getByRole("heading", { name: section === "Downloads" ? "Baixar músicas" : section, exact: true }).waitFor();
      await act();
      const notice = page.getByRole("alert").filter({ hasText: text });
      await notice.waitFor();
      await assertInView(notice, section);
      if (again) {
        await again();
        await assertInView(notice, `${section}, again`);
      }
    });
  }

  test("a section opens at its top, whatever the last one was scrolled to", async () => {
    await openSection(page, "Início");
    await content().evaluate((box) => (box.scrollTop = box.scrollHeight));
    assert.ok((await content().evaluate((box) => box.scrollTop)) > 300, "Início scrolls");
    await openSection(page, "Perfil");
    const title = page.getByRole("heading", { name: "Perfil", exact: true });
    await title.waitFor();
    assert.equal(await content().evaluate((box) => box.scrollTop), 0);
    const box = await title.boundingBox();
    assert.ok(box.y >= 0 && box.y + box.height <= viewport.height, `the title at y ${box.y}`);
    await screenshot(page, "profile-opened-at-top");
  });
});
