// A new user's way through the program: sign-in, terms, the wizard, the profile, sign-out.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import {
  App,
  DevService,
  cspViolations,
  failCommand,
  launchBrowser,
  openPage,
  reasonToSkip,
  screenshot,
  stubCommand,
  waitUntil,
} from "./support.mjs";

async function bootstrapCount(service) {
  return (await service.requestsTo("/app-config/bootstrap")).length;
}

// The end state of a rerun after a save: the app has asked for its start-up record again
// (more than `before` times) and that rerun's loading screen is gone. Waiting only for
// "Carregando…" to vanish would pass at once when it has not appeared yet.
async function rerunFinished(service, page, before) {
  const giveUpAt = Date.now() + 10000;
  while ((await bootstrapCount(service)) <= before) {
    if (Date.now() > giveUpAt) throw new Error("the app did not rerun its start-up");
    await new Promise((done) => setTimeout(done, 50));
  }
  await page.getByText("Carregando…").waitFor({ state: "detached" });
}

const skip = reasonToSkip();

describe("a new user", { skip: skip ?? false }, () => {
  let service;
  let browser;
  let app;
  let page;

  before(async () => {
    service = await DevService.start();
    browser = await launchBrowser();
    app = await App.start();
    page = await openPage(browser, app);
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    await service?.stop();
  });

  const button = (name) => page.getByRole("button", { name, exact: true });
  const field = (label) => page.getByLabel(label, { exact: true });

  // The steps share one page, each going on from where the one before left it. Once a step has
  // failed, the next one starts from a state of its own instead of waiting on a page left
  // wherever the failure left it.
  let broken = false;
  const step = (name, body) =>
    test(name, async () => {
      try {
        await body();
      } catch (failure) {
        broken = true;
        throw failure;
      }
    });

  // Reaches `landing` from wherever a new run of the app opens (the keyring may still hold a
  // session): signs in through the browser and accepts the terms, when asked for.
  async function reach(landing) {
    const signIn = button("Entrar com Spotify");
    const terms = button("Li e aceito");
    await landing.or(signIn).or(terms).first().waitFor();
    if (await signIn.count()) {
      await signIn.click();
      await landing.or(terms).first().waitFor();
    }
    if (await terms.count()) await terms.click();
    await landing.waitFor();
  }

  // After a failed step: a new run of the app at the sign-in screen ("signed-out"), at the
  // wizard's start ("wizard"), or past the wizard with what it saves ("main"). Tells whether
  // it started one.
  async function resume(state) {
    if (!broken) return false;
    broken = false;
    await page.close();
    await app.stop();
    await service.clearRules();
    // The keyring keeps the session for the next run; the service forgets it on a reset.
    if (state === "signed-out") await service.reset();
    const config = state === "main" ? { onboarding_completed: true, music_library_path: "/home/dj/Músicas" } : undefined;
    if (state === "main") await service.updateProfile({ artistName: "DJ Teste", musicStyles: ["house", "techno"] });
    app = await App.start({ config });
    page = await openPage(browser, app);
    const landing = { "signed-out": "Entrar com Spotify", wizard: "Começar", main: "Início" }[state];
    if (state === "signed-out") await button(landing).waitFor();
    else await reach(button(landing));
    return true;
  }

  step("a refused sign-in shows its text, and a new click clears it and tries again", async () => {
    app.decideSignIn("deny");
    await button("Entrar com Spotify").click();
    await page.getByRole("alert").getByText("Login cancelado ou recusado (access_denied).").waitFor();
    assert.equal(await button("Entrar com Spotify").isEnabled(), true);
    await screenshot(page, "login-refused");
    app.decideSignIn("allow");
  });

  step("signs in through the browser and accepts the terms", async () => {
    await resume("signed-out");
    const opened = app.openedUrls().length;
    await button("Entrar com Spotify").click();
    assert.equal(await page.getByRole("alert").count(), 0);
    await page.getByRole("heading", { name: "Termos atualizados" }).waitFor();
    assert.equal(app.openedUrls().length, opened + 1);
    assert.match(app.openedUrls().at(-1), /\/dev\/sign-in\?session=/);
    await screenshot(page, "terms");
    await service.rule({ method: "POST", path: "/api/app-config/accept-terms", status: 503, body: "", times: 1 });
    await button("Li e aceito").click();
    await page.getByRole("alert").getByText("Não foi possível registrar o aceite dos termos.").waitFor();
    await button("Li e aceito").click();
    await page.getByRole("heading", { name: "Bem-vindo, DJ Teste!" }).waitFor();
    assert.equal((await service.state()).termsAccepted, "2025-01");
  });

  step("goes through the wizard to its finish", async () => {
    await resume("wizard");
    await screenshot(page, "wizard-welcome");
    await button("Começar").click();
    assert.equal(await field("Nome artístico").inputValue(), "DJ Teste");
    await field("Estilos musicais (separados por vírgula)").fill(" house, , techno,");
    await screenshot(page, "wizard-profile");
    await service.rule({ method: "PATCH", path: "/api/users/me", status: 500, body: "{}", times: 1 });
    await button("Continuar").click();
    await page.getByRole("alert").getByText("Não foi possível salvar o perfil.").waitFor();
    assert.equal(await field("Estilos musicais (separados por vírgula)").inputValue(), " house, , techno,");
    await button("Continuar").click();
    await page.getByRole("heading", { name: "Sua biblioteca" }).waitFor();
    const profile = (await service.state()).user;
    assert.equal(profile.artistName, "DJ Teste");
    assert.deepEqual(profile.musicStyles, ["house", "techno"]);

    assert.equal(await page.getByText("Nenhuma pasta selecionada").count(), 2);
    // The folder dialogs answer in the test's place: a choice, then a dialog closed without one.
    await stubCommand(page, "pick_music_folder", { ok: "/home/dj/Músicas" });
    await stubCommand(page, "pick_serato_folder", { ok: null });
    await button("Escolher…").first().click();
    await page.getByText("/home/dj/Músicas").waitFor();
    await button("Escolher…").last().click();
    await waitUntil(() => app.config().music_library_path === "/home/dj/Músicas");
    assert.equal(app.config().serato_library_path, null);
    assert.equal(await page.getByText("Nenhuma pasta selecionada").count(), 1);
    await screenshot(page, "wizard-folders");
    await button("Continuar").click();

    await page.getByRole("heading", { name: "Integrações" }).waitFor();
    assert.equal(await button("Conectar Soulseek").isDisabled(), true);
    await field("Usuário do Soulseek").fill("  ");
    assert.equal(await button("Conectar Soulseek").isDisabled(), true);
    await field("Usuário do Soulseek").fill(" dj_teste ");
    await field("Senha do Soulseek").fill(" segredo ");
    // The test has no daemon to install or reach: the connect fails as it would without one.
    const noDaemon = "Não foi possível acessar a API do slskd. Confira o host e a porta em Configurações avançadas.";
    const connects = await failCommand(page, "connect_soulseek", noDaemon);
    await button("Conectar Soulseek").click();
    await page.getByRole("alert").getByText(noDaemon).waitFor();
    assert.deepEqual(connects, [
      {
        request: {
          soulseek_username: "dj_teste",
          // Only the user is trimmed: blanks at the ends are part of a password.
          soulseek_password: " segredo ",
          share_enabled: false,
          share_path: null,
          host: "127.0.0.1",
          port: 5030,
        },
      },
    ]);
    assert.equal(await field("Usuário do Soulseek").inputValue(), " dj_teste ");
    await screenshot(page, "wizard-integrations-failed");
    await failCommand(page, "save_config", "Permission denied (os error 13)");
    await button("Pular por enquanto").click();
    await page.getByRole("alert").getByText("Permission denied (os error 13)").waitFor();
    assert.equal(app.config().onboarding_completed, false);

    await stubCommand(page, "connect_soulseek", { ok: null });
    await button("Conectar Soulseek").click();
    await page.getByText("Soulseek conectado com sucesso.").waitFor();
    assert.equal(await page.getByRole("alert").count(), 0);
    assert.equal(await button("Pular por enquanto").count(), 0);
    await screenshot(page, "wizard-integrations-connected");
    await button("Concluir").click();
    await button("Início").waitFor();
    assert.equal(app.config().onboarding_completed, true);
    await screenshot(page, "home");
  });

  step("sees the placeholder sections", async () => {
    await resume("main");
    for (const [entry, text] of [
      ["Biblioteca", "O explorador completo da biblioteca musical"],
      ["Pesquisa", "A pesquisa global pela biblioteca ainda não foi implementada"],
    ]) {
      await button(entry).click();
      await page.getByRole("heading", { name: entry, level: 2 }).waitFor();
      await page.getByText(text).waitFor();
      await screenshot(page, `placeholder-${entry}`);
    }
  });

  step("saves the profile, and can clear a field", async () => {
    await resume("main");
    await button("Perfil").click();
    assert.equal(await field("Estilos musicais (separados por vírgula)").inputValue(), "house, techno");
    assert.equal(await page.locator(".path-value").allTextContents().then((values) => values.join("|")), "DJ Teste|dj.teste@example.com|BR");
    await field("Cidade").fill(" Recife ");
    await field("Tipos de evento (separados por vírgula)").fill("clube, casamento");
    await screenshot(page, "profile");
    let reruns = await bootstrapCount(service);
    await button("Salvar perfil").click();
    // The rerun brings the screen back, filled from what the service now holds.
    await rerunFinished(service, page, reruns);
    await page.getByRole("heading", { name: "Perfil", level: 2 }).waitFor();
    assert.equal(await field("Cidade").inputValue(), "Recife");
    let profile = (await service.state()).user;
    assert.equal(profile.city, "Recife");
    assert.deepEqual(profile.eventTypes, ["clube", "casamento"]);

    await field("Cidade").fill("");
    reruns = await bootstrapCount(service);
    await button("Salvar perfil").click();
    await rerunFinished(service, page, reruns);
    await field("Cidade").waitFor();
    profile = (await service.state()).user;
    assert.equal(profile.city, "");
    assert.equal(profile.artistName, "DJ Teste");
    assert.equal(await field("Cidade").inputValue(), "");
  });

  step("a failed profile save shows its text and keeps what was typed", async () => {
    if (await resume("main")) await button("Perfil").click();
    await service.rule({ method: "PATCH", path: "/api/users/me", status: 500, body: "{}", times: 1 });
    await field("Cidade").fill("Olinda");
    await button("Salvar perfil").click();
    await page.getByRole("alert").getByText("Não foi possível salvar o perfil.").waitFor();
    assert.equal(await field("Cidade").inputValue(), "Olinda");
  });

  step("signs out to the sign-in screen, and signing in again opens on the same section", async () => {
    await resume("main");
    await button("Configurações").click();
    await page.getByRole("heading", { name: "Pastas" }).waitFor();
    await page.getByText("/home/dj/Músicas").waitFor();
    await stubCommand(page, "pick_download_folder", { ok: "/home/dj/Downloads" });
    await button("Escolher…").last().click();
    await page.getByText("/home/dj/Downloads").waitFor();
    await waitUntil(() => app.config().download_destination_path === "/home/dj/Downloads");
    assert.equal(app.config().music_library_path, "/home/dj/Músicas");
    assert.equal(app.config().onboarding_completed, true);
    await screenshot(page, "settings");
    // A failed sign-out is shown; the rerun finds the user still signed in.
    await failCommand(page, "account_logout", "Falha ao acessar o armazenamento seguro: teste");
    await button("Sair da conta").click();
    await page.getByRole("alert").getByText("Falha ao acessar o armazenamento seguro: teste").waitFor();
    await page.getByRole("heading", { name: "Pastas" }).waitFor();
    await button("Sair da conta").click();
    await button("Entrar com Spotify").waitFor();
    await button("Entrar com Spotify").click();
    await page.getByRole("heading", { name: "Pastas" }).waitFor();
    assert.equal(await page.locator(".app-sidebar-link.active").textContent(), "Configurações");
  });

  step("looks right in the dark", async () => {
    await resume("main");
    await page.emulateMedia({ colorScheme: "dark" });
    await button("Início").click();
    await screenshot(page, "home-dark");
    const background = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
    assert.equal(background, "rgb(28, 28, 31)");
    await page.emulateMedia({ colorScheme: "light" });
  });

  step("a wizard run again starts from the styles the user has, and keeps them", async () => {
    await resume("main");
    app.writeConfig(JSON.stringify({ ...app.config(), onboarding_completed: false }));
    await page.reload();
    await button("Começar").click();
    assert.equal(await field("Estilos musicais (separados por vírgula)").inputValue(), "house, techno");
    await button("Continuar").click();
    await page.getByRole("heading", { name: "Sua biblioteca" }).waitFor();
    assert.equal(await page.getByText("/home/dj/Músicas").count(), 1);
    assert.deepEqual((await service.state()).user.musicStyles, ["house", "techno"]);
  });

  step("broke no rule of the page's content-security policy on the way", async () => {
    const reply = await fetch(app.pageUrl);
    assert.match(reply.headers.get("content-security-policy") ?? "", /script-src 'self'/);
    assert.deepEqual(await cspViolations(page), []);
  });
});
