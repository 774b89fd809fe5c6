// The start-up decision and the entry screens, in the real program against tools/dev-service.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, test } from "node:test";
import {
  App,
  DevService,
  failCommand,
  finishedConfig,
  launchBrowser,
  openPage,
  reasonToSkip,
  screenshot,
  waitUntil,
} from "./support.mjs";

const skip = reasonToSkip();

describe("start-up", { skip: skip ?? false }, () => {
  let service;
  let browser;
  let app;
  let page;

  before(async () => {
    service = await DevService.start();
    browser = await launchBrowser();
    app = await App.start({ config: finishedConfig });
    page = await openPage(browser, app);
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    await service?.stop();
  });

  beforeEach(async () => {
    await service.reset();
    app.writeConfig(JSON.stringify(finishedConfig));
  });

  const signedIn = { displayName: "DJ Teste" };
  const update = (changes) => ({
    updateAvailable: true,
    mandatory: false,
    currentVersion: "0.1.1",
    latestVersion: "0.2.0",
    minimumVersion: "0.1.0",
    downloadUrl: "https://downloads.tavix.example/tavix-0.2.0-linux-x64.tar.gz",
    fileName: null,
    fileSize: null,
    checksum: null,
    releaseNotes: "Correções.",
    publishedAt: null,
    ...changes,
  });

  // name, what the service answers, onboarding finished, the heading or button that shows
  const branches = [
    ["maintenance", async () => service.settings({ available: false }), true, { role: "heading", name: "Em manutenção" }],
    [
      "update-required",
      async () => service.settings({ minimumVersion: "0.2.0", latestVersion: "0.2.0" }),
      true,
      { role: "heading", name: "Atualização obrigatória" },
    ],
    ["login", async () => {}, true, { role: "button", name: "Entrar com Spotify" }],
    [
      "terms",
      async () => service.answerBootstrap(await service.bootstrapBody({ termsAcceptanceRequired: true }, signedIn)),
      false,
      { role: "heading", name: "Termos atualizados" },
    ],
    [
      "onboarding",
      async () => service.answerBootstrap(await service.bootstrapBody({ versionCheck: update({}) }, signedIn)),
      false,
      { role: "heading", name: "Bem-vindo, DJ Teste!" },
    ],
    [
      "optional-update",
      async () => service.answerBootstrap(await service.bootstrapBody({ versionCheck: update({}) }, signedIn)),
      true,
      { role: "heading", name: "Nova versão disponível" },
    ],
    [
      "ready",
      async () => service.answerBootstrap(await service.bootstrapBody({ versionCheck: null }, signedIn)),
      true,
      { role: "button", name: "Início" },
    ],
  ];

  for (const [status, arrange, isOnboarded, shown] of branches) {
    test(`the decision shows ${status}`, async () => {
      await arrange();
      app.writeConfig(JSON.stringify({ onboarding_completed: isOnboarded }));
      await page.goto(app.pageUrl);
      await page.getByRole(shown.role, { name: shown.name, exact: true }).waitFor();
      await screenshot(page, `startup-${status}`);
    });
  }

  test("maintenance without a message says so in its own words", async () => {
    await service.settings({ available: false, maintenanceMessage: null });
    await page.goto(app.pageUrl);
    await page.getByText("O Tavix está passando por manutenção. Tente novamente em instantes.").waitFor();
    assert.equal(await page.getByRole("button", { name: "Entrar com Spotify" }).count(), 0);
  });

  test("the mandatory update names both versions and opens only an https download", async () => {
    await service.settings({ minimumVersion: "0.2.0", latestVersion: "0.2.0" });
    await page.goto(app.pageUrl);
    await page
      .getByText("A versão instalada (0.1.1) não é mais suportada. Atualize para a versão 0.2.0 para continuar usando o Tavix.")
      .waitFor();
    // The service offers an http link here: it is not followed.
    assert.equal(await page.getByRole("button", { name: "Baixar nova versão" }).isDisabled(), true);
    assert.equal(await page.getByRole("button", { name: "Continuar usando a versão atual" }).count(), 0);
  });

  test("the optional update downloads in the browser and continues without a new bootstrap", async () => {
    const body = await service.bootstrapBody({ versionCheck: update({}) }, signedIn);
    await service.answerBootstrap(body);
    await page.goto(app.pageUrl);
    await page.getByText("Versão 0.2.0 disponível (você está na 0.1.1).").waitFor();
    await page.getByText("Correções.").waitFor();
    await page.getByRole("button", { name: "Baixar nova versão" }).click();
    await waitUntil(() => app.openedUrls().includes(body.versionCheck.downloadUrl));
    const bootstraps = (await service.requestsTo("/app-config/bootstrap")).length;
    await page.getByRole("button", { name: "Continuar usando a versão atual" }).click();
    await page.getByRole("button", { name: "Início", exact: true }).waitFor();
    assert.equal((await service.requestsTo("/app-config/bootstrap")).length, bootstraps);
  });

  test("a failed bootstrap shows its text, and the retry runs the decision again", async () => {
    await service.rule({ method: "GET", path: "/api/app-config/bootstrap", status: 500, body: "{}", times: 1 });
    await page.goto(app.pageUrl);
    await page.getByRole("alert").getByText("O servidor respondeu com erro (500 Internal Server Error).").waitFor();
    await screenshot(page, "startup-error");
    await page.getByRole("button", { name: "Tentar novamente" }).click();
    await page.getByRole("button", { name: "Entrar com Spotify" }).waitFor();
  });

  test("a failed get_config shows its text, at start-up and on a screen", async () => {
    await service.answerBootstrap(await service.bootstrapBody({ versionCheck: null }, signedIn));
    app.writeConfig("{ not json");
    await page.goto(app.pageUrl);
    const alert = page.getByRole("alert");
    await alert.waitFor();
    assert.notEqual((await alert.textContent()).trim(), "");
    const bootstraps = (await service.requestsTo("/app-config/bootstrap")).length;
    app.writeConfig(JSON.stringify(finishedConfig));
    await page.getByRole("button", { name: "Tentar novamente" }).click();
    await page.getByRole("button", { name: "Início", exact: true }).waitFor();
    assert.equal((await service.requestsTo("/app-config/bootstrap")).length, bootstraps + 1);

    app.writeConfig("{ not json");
    await page.getByRole("button", { name: "Configurações" }).click();
    await page.getByRole("alert").waitFor();
    assert.equal(await page.getByText("Carregando…").count(), 0);
  });

  test("the wizard shows a failed load of the settings", async () => {
    await service.answerBootstrap(await service.bootstrapBody({}, signedIn));
    app.writeConfig(JSON.stringify({ onboarding_completed: false }));
    // The decision's own get_config goes through; the wizard's fails.
    await failCommand(page, "get_config", "expected value at line 1 column 1", { after: 1 });
    await page.goto(app.pageUrl);
    await page.getByRole("heading", { name: "Bem-vindo, DJ Teste!" }).waitFor();
    await page.getByRole("alert").getByText("expected value at line 1 column 1").waitFor();
  });

  test("texts and links from the service are shown as text, and only web links are links", async () => {
    const markup = '<img src="x" onerror="window.__pwned = 1">DJ <b>Teste</b>';
    await service.settings({ available: false, maintenanceMessage: markup });
    await page.goto(app.pageUrl);
    await page.getByText(markup, { exact: true }).waitFor();

    await service.reset();
    const config = { termsUrl: "javascript:window.__pwned = 2", privacyUrl: "https://tavix.example/privacidade" };
    await service.answerBootstrap(
      await service.bootstrapBody({ termsAcceptanceRequired: true, config: { ...(await service.bootstrapBody()).config, ...config } }, { displayName: markup }),
    );
    await page.goto(app.pageUrl);
    await page.getByRole("heading", { name: "Termos atualizados" }).waitFor();
    const links = await page.locator("main a").evaluateAll((anchors) => anchors.map((a) => [a.textContent, a.href]));
    assert.deepEqual(links, [["Política de privacidade", "https://tavix.example/privacidade"]]);
    assert.equal(await page.getByText(" · ").count(), 0);

    await service.clearRules();
    await service.answerBootstrap(await service.bootstrapBody({}, { displayName: markup }));
    app.writeConfig(JSON.stringify({ onboarding_completed: false }));
    await page.goto(app.pageUrl);
    const heading = page.getByRole("heading", { level: 2 });
    await heading.waitFor();
    assert.equal(await heading.textContent(), `Bem-vindo, ${markup}!`);
    await screenshot(page, "markup-as-text");
    assert.equal(await page.locator("main img").count(), 1); // the logo only
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
  });
});
