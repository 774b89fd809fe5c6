// Where the preview's bytes come from. The web view's media engine cannot read the app scheme,
// so the file is fetched from the page's own origin and played from a blob URL; the native
// side serves only files of the latest scan result.
export function mediaRequestUrl(path: string): string {
  return `/__tavix/media?${new URLSearchParams({ path }).toString()}`;
}

// The text a row shows when its preview cannot be fetched.
export function previewFailureText(status: number | null): string {
  if (status === 403) return "Prévia recusada: o arquivo não faz parte da última busca.";
  if (status === 404) return "Prévia indisponível: o arquivo não foi encontrado.";
  return "Não foi possível carregar a prévia.";
}

export async function loadPreviewBlobUrl(path: string, signal?: AbortSignal): Promise<string> {
  let reply: Response;
  try {
    reply = await fetch(mediaRequestUrl(path), { credentials: "same-origin", signal });
  } catch (error) {
    if (signal?.aborted) throw error;
    throw new Error(previewFailureText(null));
  }
  if (!reply.ok) throw new Error(previewFailureText(reply.status));
  return URL.createObjectURL(await reply.blob());
}
