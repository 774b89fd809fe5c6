// The Soulseek screens in the real program over loopback, against the stand-in slskd daemon
// (tools/slskd-standin), installed beforehand where the program expects the daemon.
import assert from "node:assert/strict";
import { chmodSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { spawnSync } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import {
  App,
  cspViolations,
  dropStubs,
  freePort,
  launchBrowser,
  reasonToSkip,
  rewriteCommand,
  screenshot,
  stubCommand,
} from "../e2e-screens/support.mjs";
import { openMainWindow, openSection } from "../e2e-sync/fixtures.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const standinDaemon = resolve(here, "../../tools/slskd-standin/slskd.py");
const skip = reasonToSkip();

// The stand-in daemon's state folder, which it finds through TAVIX_SLSKD_STANDIN_DIR.
class StandinDir {
  constructor() {
    this.path = mkdtempSync(join(tmpdir(), "tavix-e2e-slskd-"));
    process.env.TAVIX_SLSKD_STANDIN_DIR = this.path;
  }
  behave(behavior) {
    writeFileSync(join(this.path, "behavior.json"), JSON.stringify(behavior));
  }
  launch() {
    return JSON.parse(readFileSync(join(this.path, "launch.json"), "utf8"));
  }
  remove() {
    delete process.env.TAVIX_SLSKD_STANDIN_DIR;
    rmSync(this.path, { recursive: true, force: true });
  }
}

// The test keyring starts without a Soulseek password, so the form asks for one.
function forgetSoulseekPassword() {
  // secret-tool fails when there was nothing to clear: that is fine too.
  spawnSync("secret-tool", ["clear", "service", "com.quorrel.tavix", "account", "soulseek_password"]);
}

function installStandin(app) {
  const bin = join(app.dataHome, "com.quorrel.tavix", "bin");
  mkdirSync(bin, { recursive: true });
  copyFileSync(standinDaemon, join(bin, "slskd"));
  chmodSync(join(bin, "slskd"), 0o755);
}

const connectedList = [
  "✓ Verificando instalação — Verificando instalação do slskd…",
  "✓ Criando configuração — Criando configuração…",
  "✓ Iniciando serviço — Iniciando serviço…",
  "✓ Conectando à rede Soulseek — Conectando à rede Soulseek…",
  "✓ Conectado — Conectado à rede Soulseek.",
];

describe("the integrations screen", { skip: skip ?? false }, () => {
  let standin;
  let browser;
  let app;
  let page;
  let port;

  before(async () => {
    forgetSoulseekPassword();
    standin = new StandinDir();
    standin.behave({ loginDelayMs: 800 });
    port = await freePort();
    browser = await launchBrowser();
    app = await App.start({ config: { onboarding_completed: true, slskd_port: port } });
    installStandin(app);
    page = await openMainWindow(browser, app);
    await openSection(page, "Integrações");
    await page.getByRole("heading", { name: "Soulseek (slskd)" }).waitFor();
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    standin?.remove();
  });

  const button = (name) => page.getByRole("button", { name, exact: true });
  const field = (label) => page.getByLabel(label, { exact: true });
  const checklist = () => page.locator(".track-checklist li").allTextContents();

  test("an invalid port is refused without a call", async () => {
    await page.getByText("Configurações avançadas").click();
    await field("Usuário do Soulseek").fill(" dj_teste ");
    // Blanks at both ends are part of the password.
    await field("Senha do Soulseek").fill('  -senha "x" ');
    for (const bad of ["0", "70000", ""]) {
      await field("Porta da API do slskd").fill(bad);
      const calls = await stubCommand(page, "connect_soulseek", { ok: null });
      await button("Conectar").click();
      await page.getByRole("alert").getByText("Porta do Soulseek inválida.").waitFor();
      assert.deepEqual(calls, [], `port ${JSON.stringify(bad)}`);
    }
    // The stubs that no call used are dropped, so the next connect is the real one.
    await dropStubs(page);
  });

  test("connects with the checklist, tests, and disconnects", async () => {
    await field("Porta da API do slskd").fill(String(port));
    await button("Conectar").click();
    await button("Conectando…").waitFor();
    await page.locator(".track-checklist li", { hasText: "… Conectando à rede Soulseek" }).waitFor();
    await screenshot(page, "integrations-connecting");
    await page.getByText("Configurada ✓").waitFor({ timeout: 30_000 });
    assert.deepEqual(await checklist(), connectedList);
    assert.equal(standin.launch().env.SLSKD_SLSK_PASSWORD, '  -senha "x" ');
    assert.equal(standin.launch().env.SLSKD_SLSK_USERNAME, "dj_teste");
    const config = app.config();
    assert.equal(config.soulseek_username, "dj_teste");
    assert.equal(config.slskd_port, port);

    await button("Testar conexão").click();
    await page.getByText("Conexão com o Soulseek está ativa.").waitFor();
    await screenshot(page, "integrations-connected");

    await button("Desconectar").click();
    await field("Senha do Soulseek").waitFor();
    assert.equal(await page.locator(".track-checklist").count(), 0);
    assert.equal(await page.getByText("Conexão com o Soulseek está ativa.").count(), 0);
    await button("Testar conexão").click();
    await page.getByRole("alert").getByText("O slskd ainda não foi conectado.").waitFor();
    assert.equal(app.config().soulseek_username, "dj_teste", "the settings stay");
    assert.deepEqual(await cspViolations(page), []);
    await screenshot(page, "integrations-disconnected");
  });
});

describe("the wizard's Soulseek step", { skip: skip ?? false }, () => {
  let standin;
  let browser;
  let app;
  let page;

  before(async () => {
    forgetSoulseekPassword();
    standin = new StandinDir();
    standin.behave({ loginDelayMs: 800 });
    browser = await launchBrowser();
    app = await App.start({ config: { onboarding_completed: false } });
    installStandin(app);
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    standin?.remove();
    forgetSoulseekPassword();
  });

  test("runs the real connect and shows its progress", async () => {
    page = await browser.newPage({ viewport: { width: 800, height: 700 } });
    const user = { id: "u1", display_name: "DJ Teste", artist_name: null, music_styles: [] };
    await stubCommand(
      page,
      "bootstrap_app",
      {
        ok: {
          service: { available: true, maintenance_message: null },
          user,
          config: null,
          version_check: null,
          terms_acceptance_required: false,
        },
      },
      { times: 1000 },
    );
    await stubCommand(page, "update_profile", { ok: user });
    // The wizard's connect goes through with the port it names replaced by one that is free.
    const port = await freePort();
    const connects = await rewriteCommand(page, "connect_soulseek", (args) => ({
      ...args,
      request: { ...args.request, port },
    }));
    await page.goto(app.pageUrl);
    const button = (name) => page.getByRole("button", { name, exact: true });
    await button("Começar").click();
    await button("Continuar").click();
    await page.getByRole("heading", { name: "Sua biblioteca" }).waitFor();
    await button("Continuar").click();
    await page.getByLabel("Usuário do Soulseek", { exact: true }).fill("dj_wizard");
    await page.getByLabel("Senha do Soulseek", { exact: true }).fill(" segredo  ");
    await button("Conectar Soulseek").click();
    await page.locator(".track-checklist li", { hasText: "… Conectando à rede Soulseek" }).waitFor();
    await screenshot(page, "wizard-soulseek-connecting");
    await page.getByText("Soulseek conectado com sucesso.").waitFor({ timeout: 30_000 });
    assert.equal(standin.launch().env.SLSKD_SLSK_USERNAME, "dj_wizard");
    assert.equal(standin.launch().env.SLSKD_SLSK_PASSWORD, " segredo  ");
    assert.equal(connects[0].request.port, 5030, "the wizard's port");
    assert.ok(standin.launch().argv.includes(String(port)));
    await button("Concluir").click();
    await button("Início").waitFor();
    assert.equal(app.config().onboarding_completed, true);
    assert.equal(app.config().soulseek_username, "dj_wizard");
  });
});

// Whether `pid` names a process that has not ended (a zombie has).
function isRunning(pid) {
  const stat = join("/proc", String(pid), "stat");
  if (!existsSync(stat)) return false;
  const text = readFileSync(stat, "utf8");
  return !["Z", "X"].includes(text.slice(text.lastIndexOf(")") + 2, text.lastIndexOf(")") + 3));
}

describe("the daemon lives and dies with the app", { skip: skip ?? false }, () => {
  let standin;
  let browser;
  let port;
  const apps = [];

  before(async () => {
    forgetSoulseekPassword();
    standin = new StandinDir();
    standin.behave({ loginDelayMs: 300 });
    port = await freePort();
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    for (const app of apps) await app.stop();
    standin?.remove();
    forgetSoulseekPassword();
  });

  // Starts the app on the daemon's port and connects on the integrations screen.
  async function connectInNewApp() {
    const app = await App.start({ config: { onboarding_completed: true, slskd_port: port, soulseek_username: "dj" } });
    apps.push(app);
    installStandin(app);
    const page = await openMainWindow(browser, app);
    await openSection(page, "Integrações");
    const password = page.getByLabel("Senha do Soulseek", { exact: true });
    const configured = page.getByText("Configurada ✓");
    await password.or(configured).first().waitFor();
    // The field shows until the stored password is known, then gives way to "Configurada ✓".
    if (await password.count()) {
      await password.fill("senha", { timeout: 10_000 }).catch(async (error) => {
        if (!(await configured.count())) throw error;
      });
    }
    await page.getByRole("button", { name: "Conectar", exact: true }).click();
    const connected = page.locator(".track-checklist li", { hasText: "✓ Conectado —" });
    await connected.or(page.getByRole("alert")).first().waitFor({ timeout: 30_000 });
    assert.equal(await page.getByRole("alert").count(), 0, await page.getByRole("alert").allTextContents().then(String));
    return { app, daemon: standin.launch().pid };
  }

  test("a kill -9 of the app ends its daemon, and the next run connects at once", async () => {
    const first = await connectInNewApp();
    assert.ok(isRunning(first.daemon));
    first.app.child.kill("SIGKILL");
    for (let tries = 0; tries < 200 && isRunning(first.daemon); tries++) {
      await new Promise((done) => setTimeout(done, 50));
    }
    assert.equal(isRunning(first.daemon), false, "the daemon outlived the app");

    const second = await connectInNewApp();
    assert.notEqual(second.daemon, first.daemon);
  });
});
