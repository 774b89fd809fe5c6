import { describe, expect, test } from "vitest";
import { CrateDraftStore, type CrateDraft } from "./crateDraft";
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
});
