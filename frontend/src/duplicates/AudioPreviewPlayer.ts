// The screen's one audio element and what the preview controls show of it.
import { loadPreviewBlobUrl } from "./previewSource";

export interface PlayerState {
  activePath: string | null;
  paused: boolean;
  currentTime: number;
  duration: number;
}

type Listener = (state: PlayerState) => void;

export class AudioPreviewPlayer {
  private readonly audio = new Audio();
  private state: PlayerState = { activePath: null, paused: true, currentTime: 0, duration: 0 };
  private readonly listeners = new Set<Listener>();
  private blobUrl: string | null = null;
  private readonly handlers: Record<string, () => void> = {
    timeupdate: () =>
      this.update({
        currentTime: this.audio.currentTime,
        duration: Number.isFinite(this.audio.duration) ? this.audio.duration : 0,
      }),
    ended: () => this.update({ paused: true, currentTime: 0 }),
    play: () => this.update({ paused: false }),
    pause: () => this.update({ paused: true }),
  };

  constructor(private readonly loadSource: (path: string) => Promise<string> = loadPreviewBlobUrl) {
    for (const [event, handler] of Object.entries(this.handlers)) this.audio.addEventListener(event, handler);
  }

  current(): PlayerState {
    return this.state;
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  toggle(path: string): void {
    if (path === this.state.activePath) {
      if (this.audio.paused) void this.audio.play().catch(() => undefined);
      else this.audio.pause();
      return;
    }
    this.audio.pause();
    this.update({ activePath: path, currentTime: 0, duration: 0 });
    this.loadSource(path).then(
      (url) => {
        if (this.state.activePath !== path) {
          URL.revokeObjectURL(url);
          return;
        }
        this.replaceSource(url);
        void this.audio.play().catch(() => undefined);
      },
      // A file that cannot be played shows no message.
      () => undefined,
    );
  }

  seekTo(fraction: number): void {
    if (this.state.duration === 0) return;
    this.audio.currentTime = fraction * this.state.duration;
  }

  dispose(): void {
    this.audio.pause();
    for (const [event, handler] of Object.entries(this.handlers)) this.audio.removeEventListener(event, handler);
    this.audio.removeAttribute("src");
    this.audio.load();
    this.replaceSource(null);
    this.listeners.clear();
  }

  private replaceSource(url: string | null): void {
    if (this.blobUrl !== null) URL.revokeObjectURL(this.blobUrl);
    this.blobUrl = url;
    if (url !== null) this.audio.src = url;
  }

  private update(change: Partial<PlayerState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener(this.state);
  }
}
