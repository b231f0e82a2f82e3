// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";

const KEY = "vantor.launcher.library.v1";
const base = { vantorOrigin: "https://a.example", name: "A", summary: null, loader: "", mcVersion: "" };

async function freshStore() {
  vi.resetModules();
  return import("./libraryStore");
}

describe("libraryStore in a plain browser", () => {
  beforeEach(() => {
    localStorage.clear();
    vi.useFakeTimers({ toFake: ["Date"] });
  });
  afterEach(() => vi.useRealTimers());

  it.each([
    ["no stored text", null, []],
    ["text that does not parse", "{not json", []],
    ["a stored list", JSON.stringify([{ loadoutId: "x", vantorOrigin: "https://a" }, { loadoutId: "" }]), ["x"]],
  ])("starts from the storage key: %s", async (_name, text, ids) => {
    if (text !== null) localStorage.setItem(KEY, text);
    const store = await freshStore();
    expect(store.currentLibrary().map((e) => e.loadoutId)).toEqual(ids);
  });

  it("writes the whole array under the key and clearLibrary removes it", async () => {
    const store = await freshStore();
    store.upsertLibraryEntry({ ...base, loadoutId: "a" });
    expect(JSON.parse(localStorage.getItem(KEY)!)).toMatchObject([{ loadoutId: "a" }]);
    store.clearLibrary();
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(store.currentLibrary()).toEqual([]);
  });

  it("a refused storage write keeps the in-memory value", async () => {
    const store = await freshStore();
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    store.upsertLibraryEntry({ ...base, loadoutId: "a" });
    expect(setItem).toHaveBeenCalled();
    expect(store.currentLibrary().map((e) => e.loadoutId)).toEqual(["a"]);
  });

  it("useLibrary: most recent first, equal times in stored order, renders again on change", async () => {
    const store = await freshStore();
    const { result } = renderHook(() => store.useLibrary());
    act(() => {
      vi.setSystemTime(10);
      store.upsertLibraryEntry({ ...base, loadoutId: "old" });
      vi.setSystemTime(30);
      store.upsertLibraryEntry({ ...base, loadoutId: "new" });
      vi.setSystemTime(20);
      store.upsertLibraryEntry({ ...base, loadoutId: "tie1" });
      store.upsertLibraryEntry({ ...base, loadoutId: "tie2" });
    });
    expect(result.current.map((e) => e.loadoutId)).toEqual(["new", "tie1", "tie2", "old"]);
    const before = result.current;
    act(() => store.removeLibraryEntry("new"));
    expect(result.current.map((e) => e.loadoutId)).toEqual(["tie1", "tie2", "old"]);
    expect(result.current).not.toBe(before);
  });
});
