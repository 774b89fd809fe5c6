import { describe, expect, test } from "vitest";
import { CrateDraftStore, holdLeavingWhilePending, type CrateDraft } from "./crateDraft";
import { applyRename, type PendingEdits } from "./crateEdits";
import { buildCrateTree } from "./crateTree";
import { change, idOf, idSource } from "./testTree";

const fresh = (): PendingEdits => ({
  tree: buildCrateTree([change(["House"]), change(["Techno"])], "/m", idSource()),
  editedIds: [],
  referenceAdditions: [],
});

function draftOf(edits: PendingEdits, musicFolder = "/m", seratoFolder = "/s"): CrateDraft {
  return { musicFolder, seratoFolder, edits, counts: { tracks: 3, folders: 2 } };
}

const renamed = () => {
  const edits = fresh();
  return applyRename(edits, idOf(edits.tree, "House"), "House Novo");
};

describe("CrateDraftStore", () => {
  test("gives back pending edits for the same two folders only", () => {
    const store = new CrateDraftStore();
    const draft = draftOf(renamed());
    store.keep(draft);
    expect(store.restore("/m", "/s")).toBe(draft);
    expect(store.restore("/outra", "/s")).toBeNull();
    expect(store.restore("/m", "/outro")).toBeNull();
    // A tree with nothing pending (after an apply or "Cancelar") is not kept.
    store.keep(draftOf(fresh()));
    expect(store.restore("/m", "/s")).toBeNull();
  });

  test("an apply hides the draft while it runs; its success drops only the draft it was made from", () => {
    const store = new CrateDraftStore();
    const draft = draftOf(renamed());
    store.keep(draft);
    const applied = store.beginApply();
    expect(store.restore("/m", "/s")).toBeNull();
    store.endApply(applied, false);
    expect(store.restore("/m", "/s")).toBe(draft);

    // Edited on while it ran: the newer draft stays.
    const again = store.beginApply();
    const newer = draftOf(renamed());
    store.keep(newer);
    store.endApply(again, true);
    expect(store.restore("/m", "/s")).toBe(newer);

    // Applied with the screen left: nothing comes back.
    store.endApply(store.beginApply(), true);
    expect(store.restore("/m", "/s")).toBeNull();
  });

  test("closing the page is held exactly while edits wait to be applied", () => {
    const store = new CrateDraftStore();
    const held = () => {
      const event = {
        prevented: false,
        returnValue: undefined as unknown,
        preventDefault() {
          this.prevented = true;
        },
      };
      holdLeavingWhilePending(store, event);
      return event.prevented && typeof event.returnValue === "string" && event.returnValue !== "";
    };
    const steps: [string, () => void, boolean][] = [
      ["nothing loaded", () => undefined, false],
      ["a fresh tree", () => store.keep(draftOf(fresh())), false],
      ["a rename", () => store.keep(draftOf(renamed())), true],
      ["another section shown", () => undefined, true],
      ["a failed apply", () => store.endApply(store.beginApply(), false), true],
      ["Cancelar", () => store.discard(), false],
      ["edited again", () => store.keep(draftOf(renamed())), true],
      ["a successful apply", () => store.endApply(store.beginApply(), true), false],
    ];
    for (const [step, act, expected] of steps) {
      act();
      expect(held(), step).toBe(expected);
    }
  });
});
