import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AudioPreviewPlayer } from "./AudioPreviewPlayer";

// Stands in for the web view's audio element: plays and pauses as told, reports events.
class FakeAudio extends EventTarget {
  static made: FakeAudio[] = [];
  paused = true;
  currentTime = 0;
  duration = Number.NaN;
  src = "";
  constructor() {
    super();
    FakeAudio.made.push(this);
  }
  play() {
    this.paused = false;
    this.dispatchEvent(new Event("play"));
    return Promise.resolve();
  }
  pause() {
    if (this.paused) return;
    this.paused = true;
    this.dispatchEvent(new Event("pause"));
  }
  removeAttribute(name: string) {
    if (name === "src") this.src = "";
  }
  load() {}
  tick(time: number, duration: number) {
    this.currentTime = time;
    this.duration = duration;
    this.dispatchEvent(new Event("timeupdate"));
  }
}

const settle = () => new Promise((done) => setTimeout(done, 0));

describe("AudioPreviewPlayer", () => {
  beforeEach(() => {
    FakeAudio.made = [];
    vi.stubGlobal("Audio", FakeAudio);
  });
  afterEach(() => vi.unstubAllGlobals());

  const make = () => {
    const loaded: string[] = [];
    const player = new AudioPreviewPlayer(async (path) => {
      loaded.push(path);
      return `blob:${path}`;
    });
    return { player, loaded, audio: FakeAudio.made[0] };
  };

  it("plays, pauses, resumes at the same place and switches files from the start", async () => {
    const { player, loaded, audio } = make();
    player.toggle("/a.mp3");
    await settle();
    expect(audio.src).toBe("blob:/a.mp3");
    expect(player.current()).toMatchObject({ activePath: "/a.mp3", paused: false });
    audio.tick(1.5, 3);
    player.toggle("/a.mp3");
    expect(player.current()).toMatchObject({ paused: true, currentTime: 1.5, duration: 3 });
    player.toggle("/a.mp3");
    expect(player.current().paused).toBe(false);
    expect(audio.currentTime).toBe(1.5);
    expect(loaded).toEqual(["/a.mp3"]);

    player.toggle("/b.mp3");
    expect(player.current()).toMatchObject({ activePath: "/b.mp3", currentTime: 0, duration: 0 });
    await settle();
    expect(audio.src).toBe("blob:/b.mp3");
    expect(loaded).toEqual(["/a.mp3", "/b.mp3"]);
  });

  it("seeks only once the length is known, and the end rewinds", async () => {
    const { player, audio } = make();
    player.toggle("/a.mp3");
    await settle();
    audio.currentTime = 0.2;
    player.seekTo(0.5);
    expect(audio.currentTime).toBe(0.2);
    audio.tick(0.2, Number.POSITIVE_INFINITY);
    expect(player.current().duration).toBe(0);
    audio.tick(0.2, 4);
    player.seekTo(0.5);
    expect(audio.currentTime).toBe(2);
    audio.dispatchEvent(new Event("ended"));
    expect(player.current()).toMatchObject({ paused: true, currentTime: 0 });
  });

  it("a file that cannot be loaded stays silent, and closing empties the element", async () => {
    const player = new AudioPreviewPlayer(() => Promise.reject(new Error("refused")));
    const audio = FakeAudio.made[0];
    player.toggle("/gone.mp3");
    await settle();
    expect(player.current()).toMatchObject({ activePath: "/gone.mp3", paused: true });
    const seen: unknown[] = [];
    player.subscribe((state) => seen.push(state));
    player.dispose();
    audio.dispatchEvent(new Event("play"));
    expect(seen).toEqual([]);
    expect(audio.src).toBe("");
  });
});
