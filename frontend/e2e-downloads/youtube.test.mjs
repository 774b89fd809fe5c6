// The YouTube section of the Downloads screen in the real program over loopback, with the
// real yt-dlp reaching media on tools/media-server through tools/yt-dlp-stand-in.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { appWithStandIn, signInAndOpenDownloads, startMediaServer } from "./standins.mjs";
import { App, DevService, cspViolations, finishedConfig, launchBrowser, openPage, reasonToSkip, screenshot } from "../e2e-screens/support.mjs";

const skip = reasonToSkip();
const manifest = `<?xml version="1.0" encoding="utf-8"?>
<MPD xmlns="urn:mpeg:dash:schema:mpd:2011" profiles="urn:mpeg:dash:profile:isoff-on-demand:2011" type="static" mediaPresentationDuration="PT3.0S" minBufferTime="PT1.5S">
  <Period><AdaptationSet mimeType="audio/mp4" contentType="audio">
    <Representation id="140" codecs="mp4a.40.2" bandwidth="129500" audioSamplingRate="44100"><BaseURL>audio-frag.m4a</BaseURL></Representation>
  </AdaptationSet></Period>
</MPD>
`;

// Media on loopback, and a copy of the app with the yt-dlp stand-in beside it.
async function startMedia(root) {
  execFileSync("ffmpeg", ["-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3",
    "-ac", "2", "-c:a", "aac", "-movflags", "frag_keyframe+empty_moov", "-f", "mp4", join(root, "audio-frag.m4a")]);
  writeFileSync(join(root, "dash.mpd"), manifest);
  return startMediaServer(root);
}


describe("the YouTube section of the Downloads screen", { skip: skip ?? false }, () => {
  let scratch;
  let destination;
  let media;
  let service;
  let browser;
  let app;
  let page;

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), "tavix-e2e-youtube-"));
    destination = join(scratch, "destino");
    for (const folder of ["destino", "media", "bin"]) execFileSync("mkdir", ["-p", join(scratch, folder)]);
    media = await startMedia(join(scratch, "media"));
    service = await DevService.start();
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

  test("opens the screen with the destination folder", async () => {
    await signInAndOpenDownloads(page, destination);
    assert.equal(await button("Analisar").isDisabled(), true, "no link yet");
  });

  test("a link that is not YouTube's shows the native text", async () => {
    await page.getByLabel("Link do YouTube").fill("https://vimeo.com/1");
    await button("Analisar").click();
    await page.getByRole("alert").getByText("O link informado não parece ser um link do YouTube.").waitFor();
  });

  test("analyses, downloads with the phase texts and the bar, and shows the file", async () => {
    await page.getByLabel("Link do YouTube").fill("  https://www.youtube.com/watch?v=dash ");
    await button("Analisar").click();
    await page
      .getByText(
        "Áudio original: AAC ~130kbps. Será gravado em MP3 192kbps — bitrate escolhido para não desperdiçar espaço acima da qualidade real da fonte.",
      )
      .waitFor({ timeout: 60_000 });
    assert.equal(await page.getByRole("alert").count(), 0, "the analysis clears the banner");
    // Everything the bar and its line show while the job runs.
    await page.evaluate(() => {
      window.__seen = [];
      new MutationObserver(() => {
        const line = document.querySelector(".progress-section p");
        const bar = document.querySelector(".progress-section progress");
        if (line) window.__seen.push([line.textContent, bar?.hasAttribute("value") ?? false]);
      }).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    });
    await button("Baixar").click();
    const file = join(destination, "Artista desconhecido - dash.mp3");
    const banner = page.locator(".banner-success");
    await banner.waitFor({ timeout: 120_000 });
    assert.equal(await banner.textContent(), `"dash" baixada em ${file} (MP3 192kbps).`);
    assert.equal(await banner.locator("code").textContent(), file);
    assert.ok(existsSync(file));
    assert.deepEqual(readdirSync(destination), ["Artista desconhecido - dash.mp3"]);
    const seen = await page.evaluate(() => window.__seen);
    const texts = new Set(seen.map(([text]) => text));
    for (const phase of ["Buscando informações do vídeo…", "Baixando áudio…", "Convertendo para MP3…"]) {
      assert.ok(texts.has(phase), `saw "${phase}" in ${JSON.stringify([...texts])}`);
    }
    assert.ok(seen.some(([text, determinate]) => text === "Baixando áudio…" && determinate), "a filled bar while downloading");
    assert.ok(seen.some(([text, determinate]) => text === "Convertendo para MP3…" && !determinate), "a moving bar while converting");
    assert.equal(await page.getByLabel("Link do YouTube").inputValue(), "", "the field is emptied");
    await screenshot(page, "downloads-youtube-done");
    assert.deepEqual(await cspViolations(page), []);
  });

  test("without a destination the screen offers the way to the settings", async () => {
    app.writeConfig(JSON.stringify({ ...finishedConfig, download_destination_path: null }, null, 2));
    await button("Início").click();
    await button("Downloads").click();
    await page.getByText("Configure a pasta de destino dos downloads antes de continuar.").waitFor();
    assert.equal(await page.getByLabel("Link do YouTube").count(), 0);
    await button("Ir para Configurações").click();
    await page.getByRole("heading", { name: "Configurações" }).waitFor();
  });
});
