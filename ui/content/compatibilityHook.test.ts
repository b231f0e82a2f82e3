// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { modEntry } from "../shell/testing/modEntries";
import type { CompatibleBuild, ModProvider } from "./catalogueTypes";
import type { ProviderLookup } from "./compatibility";
import { useCompatibility, type CompatibilityPack, type UseCompatibilityArgs } from "./compatibilityHook";

const sodium = modEntry("sodium", { versionId: "old" });

function build(versionId: string): CompatibleBuild {
  return { entry: { ...sodium, versionId }, versionType: "release", gameVersions: ["1.20.1"], publishedAt: "" };
}

/** Every listing waits until the test answers it, in any order. */
function controlledProviders() {
  const pending: ((builds: CompatibleBuild[]) => void)[] = [];
  const provider: ModProvider = {
    id: "modrinth",
    label: "Modrinth",
    search: async () => [],
    resolveForInstall: async () => null,
    resolveVersionDependencies: async () => [],
    listCompatibleVersions: () => new Promise((resolve) => pending.push(resolve)),
  };
  const lookup: ProviderLookup = { getModProvider: () => provider, isProviderAvailable: () => true };
  return { lookup, pending };
}

const pack: CompatibilityPack = { mods: [sodium], loader: "fabric", mcVersion: "1.20.1" };

describe("useCompatibility", () => {
  it.each<{ name: string; pack: CompatibilityPack | null }>([
    { name: "no pack", pack: null },
    { name: "a pack without mods", pack: { mods: [], loader: "fabric", mcVersion: "1.20.1" } },
    { name: "a vanilla pack", pack: { mods: [sodium], loader: "vanilla", mcVersion: "1.20.1" } },
  ])("is idle for $name", ({ pack: given }) => {
    const { lookup, pending } = controlledProviders();
    const { result } = renderHook(() => useCompatibility({ pack: given, policy: "latest" }, lookup));
    expect(result.current).toEqual({ status: "idle" });
    expect(pending).toHaveLength(0);
  });

  it("loads, then shows the report", async () => {
    const { lookup, pending } = controlledProviders();
    const { result } = renderHook(() => useCompatibility({ pack, policy: "latest" }, lookup));
    expect(result.current).toEqual({ status: "loading" });
    await act(async () => pending[0]!([build("new"), build("old")]));
    expect(result.current.status).toBe("ready");
    if (result.current.status === "ready") expect(result.current.report.results[0]!.status).toBe("updated");
  });

  it("starts a new check for new content, not for an equal overrides map", async () => {
    const { lookup, pending } = controlledProviders();
    const { result, rerender } = renderHook((args: UseCompatibilityArgs) => useCompatibility(args, lookup), {
      initialProps: { pack, policy: "compatible", overrides: { sodium: "loadout" } },
    });
    await act(async () => pending[0]!([build("old")]));
    rerender({ pack, policy: "compatible", overrides: { sodium: "loadout" } });
    expect(pending).toHaveLength(1);
    expect(result.current.status).toBe("ready");
    rerender({ pack, policy: "latest", overrides: { sodium: "loadout" } });
    expect(pending).toHaveLength(2);
    expect(result.current).toEqual({ status: "loading" });
    rerender({ pack, policy: "latest", overrides: {} });
    expect(pending).toHaveLength(3);
  });

  it("drops the answer of a check that a newer one superseded", async () => {
    const { lookup, pending } = controlledProviders();
    const { result, rerender, unmount } = renderHook((args: UseCompatibilityArgs) => useCompatibility(args, lookup), {
      initialProps: { pack, policy: "compatible" },
    });
    rerender({ pack, policy: "latest" });
    await act(async () => pending[1]!([build("new"), build("old")]));
    await act(async () => pending[0]!([build("new"), build("old")]));
    expect(result.current.status).toBe("ready");
    if (result.current.status === "ready") expect(result.current.report.results[0]!.status).toBe("updated");
    rerender({ pack: { ...pack }, policy: "latest" });
    unmount();
    await act(async () => pending[2]!([build("old")]));
  });
});
