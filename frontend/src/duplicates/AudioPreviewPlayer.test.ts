import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AudioPreviewPlayer, PLAYBACK_REFUSED_TEXT } from "./AudioPreviewPlayer";

// Stands in for the web view's audio element: plays and pauses as told, reports events.
class FakeAudio extends EventTarget {
  static made: FakeAudio[] = [];
  paused = true;
  currentTime = 0;
  duration = Number.NaN;
  src = "";
  // The web view's rule for sound: a start outside a click is refused.
  isInClick = true;
  // The source in the element at each start, allowed or not.
  startedWith: string[] = [];
  constructor() {
    super();
    FakeAudio.made.push(this);
  }
  play() {
    this.startedWith.push(this.src);
    if (!this.isInClick) return Promise.reject(new DOMException("refused", "NotAllowedError"));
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
    expect(player.current()).toMatchObject({ activePath: "/a.mp3", paused: true, loadingPath: "/b.mp3" });
    await settle();
    expect(player.current()).toMatchObject({ activePath: "/b.mp3", currentTime: 0, duration: 0 });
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

  // Loads that the test finishes by hand, in any order.
  const makeManual = () => {
    const pending = new Map<string, { resolve: (url: string) => void; reject: (error: Error) => void }>();
    const aborted: string[] = [];
    const player = new AudioPreviewPlayer(
      (path, signal) =>
        new Promise<string>((resolve, reject) => {
          pending.set(path, { resolve, reject });
          signal.addEventListener("abort", () => aborted.push(path));
        }),
    );
    return { player, pending, aborted, audio: FakeAudio.made[0] };
  };

  // What the rows show must be what the element does.
  const expectShownMatchesElement = (player: AudioPreviewPlayer, audio: FakeAudio) => {
    const state = player.current();
    if (state.activePath !== null && !state.paused) {
      expect(audio.src).toBe(`blob:${state.activePath}`);
      expect(audio.paused).toBe(false);
    } else {
      expect(audio.paused).toBe(true);
    }
    if (state.activePath === null) expect(audio.src).toBe("");
  };

  it("a failed load shows on its row and leaves nothing playing; other rows and a retry still play", async () => {
    const { player, pending, audio } = makeManual();
    player.toggle("/a.mp3");
    pending.get("/a.mp3")!.resolve("blob:/a.mp3");
    await settle();
    expectShownMatchesElement(player, audio);

    player.toggle("/bad.mp3");
    expect(player.current()).toMatchObject({ activePath: "/a.mp3", paused: true, loadingPath: "/bad.mp3" });
    expectShownMatchesElement(player, audio);
    pending.get("/bad.mp3")!.reject(new Error("Prévia indisponível: o arquivo não foi encontrado."));
    await settle();
    expect(player.current()).toMatchObject({
      activePath: null,
      loadingPath: null,
      failure: { path: "/bad.mp3", text: "Prévia indisponível: o arquivo não foi encontrado." },
    });
    expectShownMatchesElement(player, audio);

    player.toggle("/b.mp3");
    expect(player.current().failure).toBeNull();
    pending.get("/b.mp3")!.resolve("blob:/b.mp3");
    await settle();
    expect(player.current()).toMatchObject({ activePath: "/b.mp3", paused: false });
    expectShownMatchesElement(player, audio);

    // The failed row again: loaded afresh, never the file that played before it.
    player.toggle("/bad.mp3");
    expect(player.current()).toMatchObject({ activePath: "/b.mp3", paused: true, loadingPath: "/bad.mp3" });
    expectShownMatchesElement(player, audio);
    pending.get("/bad.mp3")!.resolve("blob:/bad.mp3");
    await settle();
    expect(player.current()).toMatchObject({ activePath: "/bad.mp3", paused: false });
    expectShownMatchesElement(player, audio);
  });

  it("a click while a file loads cancels that load", async () => {
    const { player, pending, aborted, audio } = makeManual();
    player.toggle("/a.mp3");
    pending.get("/a.mp3")!.resolve("blob:/a.mp3");
    await settle();

    player.toggle("/large.wav");
    player.toggle("/large.wav"); // the loading row itself: stop loading
    expect(aborted).toEqual(["/large.wav"]);
    expect(player.current()).toMatchObject({ activePath: "/a.mp3", loadingPath: null, paused: true });

    player.toggle("/large.wav");
    player.toggle("/c.mp3"); // another row: its load replaces the first
    expect(aborted).toEqual(["/large.wav", "/large.wav"]);
    pending.get("/large.wav")!.resolve("blob:/large.wav"); // too late: ignored
    await settle();
    expect(player.current()).toMatchObject({ activePath: "/a.mp3", loadingPath: "/c.mp3" });
    pending.get("/c.mp3")!.resolve("blob:/c.mp3");
    await settle();
    expect(player.current()).toMatchObject({ activePath: "/c.mp3", paused: false, loadingPath: null });
    expectShownMatchesElement(player, audio);

    player.toggle("/d.mp3");
    player.toggle("/c.mp3"); // the active row during another's load: resume it
    expect(player.current()).toMatchObject({ activePath: "/c.mp3", paused: false, loadingPath: null });
    pending.get("/d.mp3")!.reject(new Error("aborted"));
    await settle();
    expect(player.current()).toMatchObject({ activePath: "/c.mp3", failure: null });
    expectShownMatchesElement(player, audio);
  });

  it("a source the element cannot play fails on its row", async () => {
    const { player, pending, audio } = makeManual();
    player.toggle("/broken.ogg");
    pending.get("/broken.ogg")!.resolve("blob:/broken.ogg");
    await settle();
    audio.pause();
    audio.dispatchEvent(new Event("error"));
    expect(player.current()).toMatchObject({
      activePath: null,
      failure: { path: "/broken.ogg", text: "Não foi possível tocar este arquivo." },
    });
    expectShownMatchesElement(player, audio);
  });

  it("starts the element during the click, and says so on the row when a start is refused", async () => {
    const { player, pending, audio } = makeManual();
    player.toggle("/a.mp3");
    // Started while the click lasts, before the file's bytes came, with nothing in it to hear.
    expect(audio.startedWith).toEqual([""]);
    expect(audio.paused).toBe(true);

    audio.isInClick = false;
    pending.get("/a.mp3")!.resolve("blob:/a.mp3");
    await settle();
    expect(player.current()).toMatchObject({
      activePath: "/a.mp3",
      paused: true,
      failure: { path: "/a.mp3", text: PLAYBACK_REFUSED_TEXT },
    });
    // The file stays in the element: the next click on its button plays it and the text goes.
    audio.isInClick = true;
    player.toggle("/a.mp3");
    expect(player.current()).toMatchObject({ activePath: "/a.mp3", paused: false, failure: null });
    expect(audio.startedWith).toEqual(["", "blob:/a.mp3", "blob:/a.mp3"]);
    expectShownMatchesElement(player, audio);
  });

  it("closing cancels a load and empties the element", async () => {
    const { player, pending, aborted, audio } = makeManual();
    player.toggle("/a.mp3");
    const seen: unknown[] = [];
    player.subscribe((state) => seen.push(state));
    player.dispose();
    expect(aborted).toEqual(["/a.mp3"]);
    pending.get("/a.mp3")!.resolve("blob:/a.mp3");
    await settle();
    audio.dispatchEvent(new Event("play"));
    expect(seen).toEqual([]);
    expect(audio.src).toBe("");
  });
});
