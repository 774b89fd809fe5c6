import { describe, expect, test } from "vitest";
import { followMove, joinMusicPath, pathSeparatorOf, trackNameOf } from "./cratePaths";

describe("pathSeparatorOf", () => {
  test.each([
    ["C:\\Musicas", "\\"],
    ["/home/dj/Music", "/"],
    ["C:/Musicas", "/"],
    ["C:\\Musicas/House", "/"],
    ["Musicas", "/"],
  ])("%s → %s", (path, expected) => expect(pathSeparatorOf(path)).toBe(expected));
});

describe("trackNameOf", () => {
  test.each([
    ["home/dj/Music/House/a.mp3", "a.mp3"],
    ["C:\\Musicas\\House\\b.mp3", "b.mp3"],
    ["solo.mp3", "solo.mp3"],
    ["home/dj/", "home/dj/"],
  ])("%s → %s", (path, expected) => expect(trackNameOf(path)).toBe(expected));
});

describe("joinMusicPath", () => {
  test.each([
    ["C:\\Musicas", ["House", "Deep"], "C:\\Musicas\\House\\Deep"],
    ["C:\\Musicas\\", ["House"], "C:\\Musicas\\House"],
    ["/home/dj/Music", ["House", "Deep"], "/home/dj/Music/House/Deep"],
    ["/home/dj/Music/", ["House"], "/home/dj/Music/House"],
    ["/home/dj/Music", [], "/home/dj/Music"],
  ])("%s + %j", (root, segments, expected) => expect(joinMusicPath(root, segments)).toBe(expected));
});

describe("followMove", () => {
  test.each([
    ["/m/A", "/m/A", "/m/B", "/", "/m/B"],
    ["/m/A/x", "/m/A", "/m/B", "/", "/m/B/x"],
    ["/m/AB/x", "/m/A", "/m/B", "/", "/m/AB/x"],
    ["C:\\m\\A\\x", "C:\\m\\A", "C:\\m\\Z\\A", "\\", "C:\\m\\Z\\A\\x"],
    ["/m/Other", "/m/A", "/m/B", "/", "/m/Other"],
  ])("%s after %s → %s", (path, from, to, sep, expected) => expect(followMove(path, from, to, sep)).toBe(expected));
});
