// Where the preview's bytes come from. The web view's media engine cannot read the app scheme,
// so the file is fetched from the page's own origin and played from a blob URL; the native
// side serves only files of the latest scan result.
export function mediaRequestUrl(path: string): string {
  return `/__tavix/media?${new URLSearchParams({ path }).toString()}`;
}

export async function loadPreviewBlobUrl(path: string): Promise<string> {
  const reply = await fetch(mediaRequestUrl(path), { credentials: "same-origin" });
  if (!reply.ok) throw new Error(`preview refused: ${reply.status}`);
  return URL.createObjectURL(await reply.blob());
}
