// What both Downloads suites share: the media server the yt-dlp stand-in downloads from, a
// copy of the app with the stand-in beside it, and the way from sign-in to the screen.
import { execFileSync, spawn } from "node:child_process";
import { copyFileSync, symlinkSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const tools = resolve(dirname(fileURLToPath(import.meta.url)), "../../tools");

// Serves `root` on loopback and points the yt-dlp stand-in at it.
export async function startMediaServer(root) {
  const server = spawn("/usr/bin/python3", [join(tools, "media-server/media_server.py"), root], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const port = await new Promise((done) => server.stdout.once("data", (chunk) => done(String(chunk).trim())));
  process.env.TAVIX_TEST_MEDIA_URL = `http://127.0.0.1:${port}`;
  return server;
}

// A copy of the app with the yt-dlp stand-in beside it.
export function appWithStandIn(folder) {
  const program = join(folder, "tavix");
  copyFileSync(process.env.TAVIX_APP, program);
  execFileSync("chmod", ["+x", program]);
  symlinkSync(join(tools, "yt-dlp-stand-in/yt-dlp"), join(folder, "yt-dlp"));
  return program;
}

// Signs in, accepts the terms when the service asks for them, and opens Downloads.
export async function signInAndOpenDownloads(page, destination) {
  const button = (name) => page.getByRole("button", { name, exact: true });
  await button("Entrar com Spotify").click();
  const terms = button("Li e aceito");
  await Promise.race([terms.waitFor(), button("Downloads").waitFor()]);
  if (await terms.count()) await terms.click();
  await button("Downloads").click();
  await page.getByRole("heading", { name: "Baixar músicas" }).waitFor();
  await page.getByText(destination, { exact: true }).waitFor();
}
