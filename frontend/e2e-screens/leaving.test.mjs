// Leaving a screen while its command runs: the progress subscription ends as the DJ leaves, and
// the reply that comes later ends nothing a second time.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { openMainWindow, openSection } from "../e2e-sync/fixtures.mjs";
import { App, finishedConfig, launchBrowser, reasonToSkip, stubCommand } from "./support.mjs";

const skip = reasonToSkip();

// Writes down, in the page, every bridge call as it is made ("command event"), and sets
// `__heldHandled` one task after the reply to `held` was read: by then the page has done all it
// does on that reply.
function recordCalls(held) {
  const realFetch = window.fetch.bind(window);
  window.__calls = [];
  window.__heldHandled = false;
  window.fetch = (url, init) => {
    if (!String(url).endsWith("/__tavix/invoke")) return realFetch(url, init);
    const { cmd, args } = JSON.parse(init.body);
    window.__calls.push(args?.event === undefined ? cmd : `${cmd} ${args.event}`);
    if (cmd !== held) return realFetch(url, init);
    return realFetch(url, init).then((response) => {
      const read = response.arrayBuffer.bind(response);
      response.arrayBuffer = () =>
        read().then((bytes) => {
          setTimeout(() => (window.__heldHandled = true));
          return bytes;
        });
      return response;
    });
  };
}

// Holds the page's call of `command` until `release(reply)`; resolves `started` when it came.
async function holdCommand(page, command) {
  let came;
  const started = new Promise((done) => (came = done));
  let release;
  const released = new Promise((done) => (release = done));
  await page.route("**/__tavix/invoke*", async (route) => {
    if (route.request().postDataJSON()?.cmd !== command) return route.fallback();
    came();
    const reply = await released;
    return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(reply) });
  });
  return { started, release };
}

const track = {
  id: "t1",
  title: "Faixa",
  artists: ["Artista"],
  album: "Álbum",
  duration_ms: 180000,
  track_number: 1,
  year: 2020,
  isrc: null,
  cover_url: null,
};

describe("leaving a screen while its command runs", { skip: skip ?? false }, () => {
  let browser;
  let app;

  before(async () => {
    browser = await launchBrowser();
    app = await App.start({
      config: {
        ...finishedConfig,
        music_library_path: "/tmp/tavix-e2e-nowhere/Musicas",
        serato_library_path: "/tmp/tavix-e2e-nowhere/_Serato_",
        download_destination_path: "/tmp",
      },
    });
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
  });

  const cases = [
    {
      section: "Sincronização",
      command: "run_sync",
      event: "sync-progress",
      reply: { error: "Sincronização interrompida." },
      start: (page) => page.getByRole("button", { name: "Sincronizar com o Serato", exact: true }).click(),
    },
    {
      section: "Downloads",
      command: "download_from_youtube",
      event: "youtube-download-progress",
      reply: { ok: { file_path: "/tmp/Faixa.mp3", title: "Faixa", artist: null, mp3_bitrate_kbps: 192 } },
      start: async (page) => {
        await stubCommand(page, "check_youtube_quality", {
          ok: {
            title: "Faixa",
            artist: null,
            source_codec: "AAC",
            source_bitrate_kbps: 130,
            planned_mp3_bitrate_kbps: 192,
          },
        });
        await page.getByLabel("Link do YouTube").fill("https://www.youtube.com/watch?v=faixa");
        await page.getByRole("button", { name: "Analisar", exact: true }).click();
        await page.getByRole("button", { name: "Baixar", exact: true }).click();
      },
    },
    {
      section: "Downloads",
      command: "download_spotify_tracks",
      event: "spotify-download-progress",
      reply: { ok: [] },
      start: async (page) => {
        await stubCommand(page, "spotify_load_url", { ok: { kind: "track", tracks: [track] } });
        await page.getByLabel("Link do Spotify").fill("https://open.spotify.com/track/t1");
        await page.getByRole("button", { name: "Carregar", exact: true }).click();
        await page.getByRole("button", { name: "Baixar selecionadas (1)", exact: true }).click();
      },
    },
  ];

  for (const { section, command, event, reply, start } of cases) {
    test(`${command}: one unlisten, when the DJ leaves`, async () => {
      const page = await openMainWindow(browser, app);
      try {
        await page.addInitScript(recordCalls, command);
        await page.reload();
        await page.getByRole("button", { name: "Início", exact: true }).waitFor();
        const held = await holdCommand(page, command);
        await openSection(page, section);
        await start(page);
        await held.started;
        await openSection(page, "Início");
        const unlisten = `plugin:event|unlisten ${event}`;
        await page.waitForFunction((call) => window.__calls.includes(call), unlisten);
        held.release(reply);
        await page.waitForFunction(() => window.__heldHandled);
        const calls = await page.evaluate(() => window.__calls);
        assert.deepEqual(
          calls.filter((call) => call.endsWith(` ${event}`)),
          [`plugin:event|listen ${event}`, unlisten],
        );
      } finally {
        await page.close();
      }
    });
  }
});
