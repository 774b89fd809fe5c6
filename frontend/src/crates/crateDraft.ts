// The crates screen's pending edits, kept while the DJ is on another route so that they come
// back on return; they last until applied or discarded, or until the page closes.
import { pendingEditCount, type PendingEdits } from "./crateEdits";

export interface CrateDraft {
  musicFolder: string;
  seratoFolder: string;
  edits: PendingEdits;
  counts: { tracks: number; folders: number };
}

export class CrateDraftStore {
  private draft: CrateDraft | null = null;
  private runningApplies = 0;

  // Keeps the screen's latest state; one without pending edits leaves nothing to come back to.
  keep(draft: CrateDraft): void {
    this.draft = pendingEditCount(draft.edits) > 0 ? draft : null;
  }

  // Whether closing the page now would lose edits that were never applied.
  hasPendingEdits(): boolean {
    return this.draft !== null;
  }

  // "Cancelar": nothing comes back, even when the screen is left before the fresh tree came.
  discard(): void {
    this.draft = null;
  }

  // The edits to show again for these folders. None while an apply runs: its outcome decides
  // what the tree is, so a fresh one is loaded.
  restore(musicFolder: string, seratoFolder: string): CrateDraft | null {
    const draft = this.draft;
    if (draft === null || this.runningApplies > 0) return null;
    return draft.musicFolder === musicFolder && draft.seratoFolder === seratoFolder ? draft : null;
  }

  // Marks an apply of the current draft as running; its end is told with the returned draft.
  beginApply(): CrateDraft | null {
    this.runningApplies += 1;
    return this.draft;
  }

  // A successful apply drops the draft it was made from, unless the DJ edited on since (the
  // screen that is still shown then keeps what it shows).
  endApply(applied: CrateDraft | null, succeeded: boolean): void {
    this.runningApplies -= 1;
    if (succeeded && this.draft === applied) this.draft = null;
  }
}

// The part of a "beforeunload" event that holds the page open.
export interface LeavingEvent {
  preventDefault(): void;
  returnValue: unknown;
}

// A "beforeunload" listener: with edits pending, the browser asks before the page goes, and the
// window, which sends the page this event before it closes, asks in its own words.
export function holdLeavingWhilePending(drafts: CrateDraftStore, event: LeavingEvent): void {
  if (!drafts.hasPendingEdits()) return;
  event.preventDefault();
  // Engines that predate preventDefault here look for a text.
  event.returnValue = "pending";
}
