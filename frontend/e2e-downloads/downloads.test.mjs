// The Spotify section of the Downloads screen in the real program over loopback: a playlist
// resolved by tools/dev-service, tracks unticked, the rest downloaded with progress, and the
// results table.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { appWithStandIn, signInAndOpenDownloads, startMediaServer } from "./standins.mjs";
import {
  App,
  DevService,
  cspViolations,
  finishedConfig,
  launchBrowser,
  openPage,
  reasonToSkip,
  screenshot,
} from "../e2e-screens/support.mjs";

const skip = reasonToSkip();

// Media on loopback for the yt-dlp stand-in: the search "Tim Maia Sossego" finds a video titled
// "Tim Maia - Sossego" (a direct link's title is its file name), any other search nothing.
async function startMedia(root) {
  execFileSync("ffmpeg", ["-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=2",
    "-ac", "2", "-c:a", "aac", "-f", "mp4", join(root, "Tim Maia - Sossego.m4a")]);
  writeFileSync(join(root, "search.json"),
    JSON.stringify({ "Tim Maia Sossego": encodeURIComponent("Tim Maia - Sossego.m4a") }));
  return startMediaServer(root);
}

const playlistLink = "https://open.spotify.com/playlist/e2eMix";
// A title with a long unbroken stretch, as some uploads have: it wraps inside the card.
const longTitle = "Mas Que Nada (SergioMendesBrasil66ExtendedVersionRemasterizada)";
const htmlTitle = '<img src=x onerror="window.__injected=1">Noite <b>Quente</b>';

const serviceTrack = (id, title, artists, durationMs) => ({
  id,
  title,
  artists,
  album: "Coletânea",
  durationMs,
  trackNumber: null,
  isrc: null,
});

// In the window's 800 px the element stays inside its card, and nothing in it or in the page
// scrolls sideways.
async function assertInsideItsCard(element) {
  const fits = await element.evaluate((shown) => {
    const box = shown.getBoundingClientRect();
    const card = shown.closest(".form-section").getBoundingClientRect();
    const content = document.querySelector(".app-content");
    return {
      insideCard: Math.round(box.right) <= Math.round(card.right),
      nothingHiddenSideways: shown.scrollWidth <= shown.clientWidth && content.scrollWidth <= content.clientWidth,
    };
  });
  assert.deepEqual(fits, { insideCard: true, nothingHiddenSideways: true });
}

describe("the Spotify section of the Downloads screen", { skip: skip ?? false }, () => {
  let service;
  let browser;
  let app;
  let page;
  let scratch;
  let destination;
  let media;

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "tavix-e2e-downloads-"));
    destination = join(scratch, "destino");
    for (const folder of ["destino", "media", "bin"]) mkdirSync(join(scratch, folder));
    media = await startMedia(join(scratch, "media"));
    service = await DevService.start();
    await service.control("/dev/spotify/links", {
      url: playlistLink,
      data: {
        kind: "playlist",
        tracks: [
          serviceTrack("p1", "Sossego", ["Tim Maia"], 225_500),
          serviceTrack("p2", htmlTitle, ["Banda <i>X</i>"], 61_000),
          serviceTrack("p3", longTitle, ["Jorge Ben Jor"], 183_000),
          serviceTrack("p4", "Garota de Ipanema", ["Tom Jobim", "Vinicius de Moraes"], 300_000),
        ],
      },
    });
    browser = await launchBrowser();
    app = await App.start({
      config: { ...finishedConfig, download_destination_path: destination },
      program: appWithStandIn(join(scratch, "bin")),
    });
    page = await openPage(browser, app);
  });

  after(async () => {
    await browser?.close();
    await app?.stop();
    await service?.stop();
    media?.kill();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  const button = (name) => page.getByRole("button", { name, exact: true });

  test("signs in and opens the screen with the destination folder", async () => {
    await signInAndOpenDownloads(page, destination);
    assert.equal(await button("Carregar").isDisabled(), true, "nothing to load yet");
  });

  test("a refused link shows the service's text in the banner", async () => {
    await page.getByLabel("Link do Spotify").fill("https://example.com/nada");
    await button("Carregar").click();
    await page.getByRole("alert").getByText("Link do Spotify não reconhecido.").waitFor();
  });

  test("loads the playlist with every track ticked, titles shown as text", async () => {
    await page.getByLabel("Link do Spotify").fill(`  ${playlistLink}  `);
    await button("Carregar").click();
    await page.getByText("4 faixas encontradas — marque as que quer baixar").waitFor();
    assert.equal(await page.getByRole("alert").count(), 0, "the load clears the banner");
    const lines = await page.locator(".track-checklist li").allTextContents();
    assert.deepEqual(lines, [
      "Sossego — Tim Maia (3:46)",
      `${htmlTitle} — Banda <i>X</i> (1:01)`,
      `${longTitle} — Jorge Ben Jor (3:03)`,
      "Garota de Ipanema — Tom Jobim, Vinicius de Moraes (5:00)",
    ]);
    assert.equal(await page.evaluate(() => window.__injected), undefined);
    assert.equal(await page.locator(".track-checklist img, .track-checklist b").count(), 0);
    await button("Baixar selecionadas (4)").waitFor();
    await assertInsideItsCard(page.locator(".track-checklist"));
    const [request] = await service.requestsTo("/spotify/resolve").then((all) => all.slice(-1));
    assert.deepEqual(request.query, { url: playlistLink }, "the link goes out trimmed");
  });

  test("Nenhuma and Selecionar todas, then two tracks unticked", async () => {
    await button("Nenhuma").click();
    assert.equal(await button("Baixar selecionadas (0)").isDisabled(), true);
    await button("Selecionar todas").click();
    await button("Baixar selecionadas (4)").waitFor();
    const boxes = page.locator(".track-checklist input[type=checkbox]");
    await boxes.nth(1).uncheck();
    await boxes.nth(3).uncheck();
    await button("Baixar selecionadas (2)").waitFor();
    await screenshot(page, "downloads-spotify-list");
    assert.deepEqual(await cspViolations(page), []);
  });

  test("downloads the ticked tracks with progress and fills the results table", async () => {
    await button("Baixar selecionadas (2)").click();
    // No title yet: no dash before nothing.
    await page.locator(".progress-section").getByText("0 de 2", { exact: true }).waitFor();
    assert.equal(await page.locator(".progress-section progress").getAttribute("max"), "2");
    await page.locator(".progress-section").getByText(`1 de 2 — ${longTitle}`, { exact: true }).waitFor({ timeout: 60_000 });
    await page.locator(".results-table").waitFor({ timeout: 60_000 });
    const rows = await page.locator(".results-table tbody tr").evaluateAll((trs) =>
      trs.map((tr) => Array.from(tr.querySelectorAll("td"), (td) => td.textContent)),
    );
    assert.deepEqual(rows[0].slice(0, 3), ["Sossego", "Tim Maia", "YouTube"]);
    assert.match(rows[0][3], /^MP3 \d+kbps$/);
    assert.equal(rows[0][4], "Concluído (não encontrada no Soulseek; baixada do YouTube).");
    assert.deepEqual(rows[1], [longTitle, "Jorge Ben Jor", "Não encontrada", "—", "Não encontrada no Soulseek nem no YouTube."]);
    assert.equal(await page.locator(".progress-section").count(), 0);
    assert.equal(await page.locator(".track-checklist").count(), 0, "the list is cleared");
    assert.equal(await page.getByLabel("Link do Spotify").inputValue(), "");
    assert.deepEqual(readdirSync(destination), ["Tim Maia - Sossego.mp3"]);
    await assertInsideItsCard(page.locator(".results-table"));
    await screenshot(page, "downloads-spotify-results");
  });
});
