import { describe, expect, it } from "vitest";
import type { SpotifyTrack } from "./spotifyRecords";
import {
  allIds,
  checklistLine,
  downloadButtonLabel,
  formatDurationMs,
  progressLine,
  progressMaximum,
  qualityCell,
  selectedTracks,
  singleTrackLine,
  sourceLabel,
  toggleId,
} from "./spotifyText";

const track = (id: string, title = id, artists = ["A"], duration_ms = 225_500): SpotifyTrack => ({
  id,
  title,
  artists,
  album: "",
  duration_ms,
  track_number: null,
  year: null,
  isrc: null,
  cover_url: null,
});

describe("formatDurationMs", () => {
  it.each([
    [225_500, "3:46"],
    [225_499, "3:45"],
    [0, "0:00"],
    [59_500, "1:00"],
    [61_000, "1:01"],
    [3_600_000, "60:00"],
  ])("%d ms reads %s", (ms, text) => expect(formatDurationMs(ms)).toBe(text));
});

describe("texts", () => {
  it("builds the list lines from the track", () => {
    const t = track("1", "Águas de Março", ["Elis Regina", "Tom Jobim"]);
    expect(checklistLine(t)).toBe("Águas de Março — Elis Regina, Tom Jobim (3:46)");
    expect(singleTrackLine(t)).toBe('1 faixa: "Águas de Março" — Elis Regina, Tom Jobim');
    expect(singleTrackLine(track("2", "X", []))).toBe('1 faixa: "X" — ');
  });
  it("labels sources, empty qualities, the button and the progress", () => {
    expect([sourceLabel("soulseek"), sourceLabel("youtube"), sourceLabel("not_found")]).toEqual([
      "Soulseek",
      "YouTube",
      "Não encontrada",
    ]);
    expect([qualityCell(""), qualityCell("MP3 320kbps")]).toEqual(["—", "MP3 320kbps"]);
    expect([downloadButtonLabel(false, 3), downloadButtonLabel(true, 3)]).toEqual([
      "Baixar selecionadas (3)",
      "Baixando…",
    ]);
    expect(progressLine({ completed: 0, total: 4, current_title: "" })).toBe("0 de 4");
    expect(progressLine({ completed: 1, total: 4, current_title: "Sossego" })).toBe("1 de 4 — Sossego");
    expect([progressMaximum(0), progressMaximum(5)]).toEqual([1, 5]);
  });
});

describe("selection", () => {
  const list = [track("a"), track("b"), track("a", "same id"), track("c")];
  it("starts with every id and sends the ticked tracks in list order", () => {
    const selection = toggleId(allIds(list), "b");
    expect(selectedTracks(list, selection).map((t) => t.title)).toEqual(["a", "same id", "c"]);
  });
  it("ticks and unticks tracks that share an id together", () => {
    const none = toggleId(allIds(list), "a");
    expect(selectedTracks(list, none).map((t) => t.title)).toEqual(["b", "c"]);
    expect(selectedTracks(list, toggleId(none, "a"))).toHaveLength(4);
    expect(selectedTracks(list, new Set())).toEqual([]);
  });
});
