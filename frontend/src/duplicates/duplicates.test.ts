import { describe, expect, it } from "vitest";
import { formatDurationSecs, formatFileSize, progressLine, summaryText, trackDetails } from "./format";
import type { DuplicateScanResult, DuplicateTrack } from "./records";
import { deletionFailureText, pruneDeleted, seekFraction, toggleSelection } from "./selection";

const track = (path: string, extra: Partial<DuplicateTrack> = {}): DuplicateTrack => ({
  path,
  artist: "A",
  title: "T",
  album: null,
  duration_secs: 225,
  file_size: 1536,
  ...extra,
});

describe("formatting", () => {
  it.each([
    [225, "3:45"],
    [0, "0:00"],
    [59.9, "0:59"],
    [3600, "60:00"],
    [null, "--:--"],
    [Number.NaN, "--:--"],
    [Number.POSITIVE_INFINITY, "--:--"],
  ])("duration %s is %s", (seconds, text) => expect(formatDurationSecs(seconds)).toBe(text));

  it.each([
    [0, "0 B"],
    [512, "512 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1048575, "1024.0 KB"],
    [5 * 1024 * 1024, "5.0 MB"],
    [3 * 1024 ** 4, "3072.0 GB"],
  ])("size %s is %s", (bytes, text) => expect(formatFileSize(bytes)).toBe(text));

  it("progress lines follow the phase", () => {
    expect(progressLine(null)).toBe("Iniciando…");
    expect(progressLine({ phase: "discovering", current: 7, total: 0, file_name: null })).toBe(
      "Procurando arquivos de áudio… 7 encontrado(s)",
    );
    expect(progressLine({ phase: "reading_tags", current: 2, total: 9, file_name: "a.mp3" })).toBe("2/9 — a.mp3");
    expect(progressLine({ phase: "reading_tags", current: 2, total: 9, file_name: null })).toBe("2/9 — ");
  });

  it("the summary names the untagged files only when there are some", () => {
    const result: DuplicateScanResult = { groups: [], total_scanned: 4, untagged_count: 0 };
    expect(summaryText(result)).toBe("4 arquivo(s) analisado(s), 0 grupo(s) de duplicatas encontrado(s).");
    expect(summaryText({ ...result, untagged_count: 2 })).toBe(
      "4 arquivo(s) analisado(s), 0 grupo(s) de duplicatas encontrado(s). 2 arquivo(s) sem metadados de artista/título foram ignorados na comparação.",
    );
  });

  it("track details add the album when set", () => {
    expect(trackDetails(track("/a"))).toBe("3:45 · 1.5 KB");
    expect(trackDetails(track("/a", { album: "Lights", duration_secs: null, file_size: 0 }))).toBe(
      "--:-- · 0 B · Lights",
    );
  });
});

describe("deletion", () => {
  const result: DuplicateScanResult = {
    groups: [
      { artist: "A", title: "T", tracks: [track("/1"), track("/2")] },
      { artist: "B", title: "U", tracks: [track("/3"), track("/4"), track("/5")] },
    ],
    total_scanned: 9,
    untagged_count: 1,
  };

  it("drops deleted files and groups left with one", () => {
    const pruned = pruneDeleted(result, [
      { path: "/1", deleted: true, error: null },
      { path: "/3", deleted: true, error: null },
      { path: "/4", deleted: false, error: "busy" },
    ]);
    expect(pruned.groups).toEqual([{ artist: "B", title: "U", tracks: [track("/4"), track("/5")] }]);
    expect(pruned.total_scanned).toBe(9);
    expect(pruned.untagged_count).toBe(1);
    const all = ["/1", "/2", "/3", "/4", "/5"].map((path) => ({ path, deleted: true, error: null }));
    expect(pruneDeleted(result, all).groups).toEqual([]);
  });

  it("names the refused files in reply order", () => {
    expect(deletionFailureText([{ path: "/1", deleted: true, error: null }])).toBeNull();
    expect(
      deletionFailureText([
        { path: "/1", deleted: false, error: "first" },
        { path: "/2", deleted: true, error: null },
        { path: "/3", deleted: false, error: null },
      ]),
    ).toBe("Não foi possível excluir 2 arquivo(s): first; ");
  });

  it("keeps the order of ticking", () => {
    let selection: ReadonlySet<string> = new Set();
    for (const path of ["/b", "/a", "/c", "/a"]) selection = toggleSelection(selection, path);
    expect([...selection]).toEqual(["/b", "/c"]);
  });

  it.each([
    [50, 200, 0.25],
    [-5, 200, 0],
    [300, 200, 1],
    [10, 0, 0],
  ])("a click at %s in %s seeks to %s", (x, width, fraction) => expect(seekFraction(x, width)).toBe(fraction));
});
