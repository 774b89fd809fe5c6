import { describe, expect, it } from "vitest";
import { isSecureDownloadLink, isWebLink } from "./webLinks";

describe("links from the service", () => {
  it.each([
    // text, shown as a link, opened as a download
    ["https://tavix.example/termos", true, true],
    ["http://127.0.0.1:8787/dev/terms", true, false],
    ["HTTPS://TAVIX.EXAMPLE/x", true, true],
    ["javascript:alert(1)", false, false],
    ["data:text/html,<b>x</b>", false, false],
    ["file:///etc/passwd", false, false],
    ["mailto:suporte@tavix.example", false, false],
    ["/relative/path", false, false],
    ["", false, false],
    [null, false, false],
    [undefined, false, false],
  ])("%j", (text, isLink, isDownload) => {
    expect(isWebLink(text)).toBe(isLink);
    expect(isSecureDownloadLink(text)).toBe(isDownload);
  });
});
