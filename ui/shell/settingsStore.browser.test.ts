// @vitest-environment jsdom
const KEY = "vantor.launcher.settings.v1";

async function freshStore() {
  vi.resetModules();
  return import("./settingsStore");
}

describe("settingsStore in a plain browser", () => {
  beforeEach(() => localStorage.clear());

  it.each([
    ["no stored text", null, 6],
    ["text that does not parse", "{", 6],
    ["stored settings, normalised", JSON.stringify({ memoryGb: 99 }), 16],
  ])("starts from the storage key: %s", async (_name, text, memory) => {
    if (text !== null) localStorage.setItem(KEY, text);
    const store = await freshStore();
    expect(store.currentSettings().memoryGb).toBe(memory);
  });

  it("updates write the key, reset removes it, and nothing asks a command", async () => {
    const store = await freshStore();
    store.loadSettings();
    store.updateSettings({ javaRuntime: "system" });
    expect(JSON.parse(localStorage.getItem(KEY)!)).toMatchObject({ javaRuntime: "system" });
    store.resetSettings();
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(store.currentSettings().javaRuntime).toBe("bundled");
  });
});
