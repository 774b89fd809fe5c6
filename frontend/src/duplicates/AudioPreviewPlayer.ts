// The screen's one audio element and what the preview controls show of it. A file becomes the
// active one only once its source is in the element, so the row shown as playing is always the
// one the element plays.
import { loadPreviewBlobUrl, previewFailureText } from "./previewSource";

// The web view lets sound start only during a click; a start it refused is said on the row.
export const PLAYBACK_REFUSED_TEXT = "A reprodução automática foi bloqueada: clique em ▶ para ouvir a prévia.";

export interface PreviewFailure {
  path: string;
  text: string;
}

export interface PlayerState {
  // The file whose source is in the element.
  activePath: string | null;
  paused: boolean;
  currentTime: number;
  duration: number;
  // The file being fetched; it replaces the active one once loaded.
  loadingPath: string | null;
  // The last file that could not be loaded or played, with the text its row shows.
  failure: PreviewFailure | null;
}

type Listener = (state: PlayerState) => void;
type SourceLoader = (path: string, signal: AbortSignal) => Promise<string>;

const idle: PlayerState = {
  activePath: null,
  paused: true,
  currentTime: 0,
  duration: 0,
  loadingPath: null,
  failure: null,
};

export class AudioPreviewPlayer {
  private readonly audio = new Audio();
  private state: PlayerState = idle;
  private readonly listeners = new Set<Listener>();
  private blobUrl: string | null = null;
  private pendingLoad: AbortController | null = null;
  private readonly handlers: Record<string, () => void> = {
    timeupdate: () =>
      this.update({
        currentTime: this.audio.currentTime,
        duration: Number.isFinite(this.audio.duration) ? this.audio.duration : 0,
      }),
    ended: () => this.update({ paused: true, currentTime: 0 }),
    play: () => this.update({ paused: false, failure: null }),
    pause: () => this.update({ paused: true }),
    error: () => this.failPlayback(),
  };

  constructor(private readonly loadSource: SourceLoader = loadPreviewBlobUrl) {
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
    // A click while a file loads cancels that load; on the loading row it is all it does.
    const wasLoading = this.state.loadingPath;
    this.cancelLoad();
    if (wasLoading === path) return;
    if (path === this.state.activePath) {
      if (this.audio.paused) this.play(path);
      else this.audio.pause();
      return;
    }
    this.audio.pause();
    this.allowSoundDuringClick();
    this.load(path);
  }

  seekTo(fraction: number): void {
    if (this.state.duration === 0) return;
    this.audio.currentTime = fraction * this.state.duration;
  }

  dispose(): void {
    this.listeners.clear();
    this.cancelLoad();
    this.audio.pause();
    for (const [event, handler] of Object.entries(this.handlers)) this.audio.removeEventListener(event, handler);
    this.emptyElement();
  }

  private load(path: string): void {
    const load = new AbortController();
    this.pendingLoad = load;
    this.update({ loadingPath: path, failure: null });
    this.loadSource(path, load.signal).then(
      (url) => {
        if (this.pendingLoad !== load) {
          URL.revokeObjectURL(url);
          return;
        }
        this.pendingLoad = null;
        this.replaceSource(url);
        this.update({ activePath: path, loadingPath: null, paused: true, currentTime: 0, duration: 0 });
        this.play(path);
      },
      (error: unknown) => {
        if (this.pendingLoad !== load) return;
        this.pendingLoad = null;
        this.fail(path, error instanceof Error && error.message !== "" ? error.message : previewFailureText(null));
      },
    );
  }

  private play(path: string): void {
    this.audio.play().catch((error: unknown) => {
      const isRefused = (error as { name?: unknown } | null)?.name === "NotAllowedError";
      if (isRefused && this.state.activePath === path) this.update({ failure: { path, text: PLAYBACK_REFUSED_TEXT } });
    });
  }

  // The file's bytes arrive after the click that asked for them, when the web view no longer
  // lets sound start; an element that played once during a click may play later too. Only an
  // empty element is started here, so nothing is heard.
  private allowSoundDuringClick(): void {
    if (this.blobUrl !== null) return;
    const started = this.audio.play();
    this.audio.pause();
    started.catch(() => undefined);
  }

  private cancelLoad(): void {
    if (this.pendingLoad === null) return;
    this.pendingLoad.abort();
    this.pendingLoad = null;
    this.update({ loadingPath: null });
  }

  // The element could not play the active file's source.
  private failPlayback(): void {
    const path = this.state.activePath;
    if (path === null || this.blobUrl === null || this.audio.src !== this.blobUrl) return;
    this.fail(path, "Não foi possível tocar este arquivo.");
  }

  // Leaves nothing loaded or playing, and the text on the file's row.
  private fail(path: string, text: string): void {
    this.audio.pause();
    this.emptyElement();
    this.update({ ...idle, failure: { path, text } });
  }

  private emptyElement(): void {
    this.audio.removeAttribute("src");
    this.audio.load();
    this.replaceSource(null);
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
