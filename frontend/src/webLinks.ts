// Links that come from the service are followed only when they are web addresses.

function schemeOf(text: string | null | undefined): string | null {
  if (typeof text !== "string" || text === "") return null;
  try {
    return new URL(text).protocol;
  } catch {
    return null;
  }
}

export function isWebLink(text: string | null | undefined): text is string {
  const scheme = schemeOf(text);
  return scheme === "http:" || scheme === "https:";
}

export function isSecureDownloadLink(text: string | null | undefined): text is string {
  return schemeOf(text) === "https:";
}
