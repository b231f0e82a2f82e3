// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import type { LoadoutManifest } from "../loadout/loadoutManifest";
import { loadoutManifest } from "../loadout/testing/manifests";
import { RETRY_SHOWN_MS } from "../shell/retryPace";
import type { ManifestTarget } from "./manifest";
import { useServerManifest } from "./useServerManifest";

interface Fetch {
  target: ManifestTarget;
  signal: AbortSignal;
  resolve: (manifest: LoadoutManifest) => void;
  reject: (error: unknown) => void;
}

function manualLoader() {
  const fetches: Fetch[] = [];
  const load = (target: ManifestTarget, signal: AbortSignal) =>
    new Promise<LoadoutManifest>((resolve, reject) => fetches.push({ target, signal, resolve, reject }));
  return { fetches, load };
}

const manifest = (name: string): LoadoutManifest => loadoutManifest({ name });

const target = { vantorOrigin: "https://a.example", loadoutId: "pack" };

afterEach(() => vi.useRealTimers());

describe("useServerManifest", () => {
  it.each<[string, unknown, string]>([
    ["its message", new Error("Loadout manifest responded 404."), "Loadout manifest responded 404."],
    ["the fallback for a failure without one", "offline", "Could not load this loadout."],
  ])("loads, then holds the manifest or a failure with %s", async (_name, failure, message) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "Date"] });
    const { fetches, load } = manualLoader();
    const { result } = renderHook(() => useServerManifest(target, load));
    expect(result.current.status).toBe("loading");
    expect(fetches.map((fetch) => fetch.target)).toEqual([target]);
    await act(async () => fetches[0]!.reject(failure));
    expect(result.current).toMatchObject({ status: "error", message });
    act(() => result.current.retry());
    expect(result.current.status).toBe("loading");
    await act(async () => fetches[1]!.resolve(manifest("Alpha")));
    // However fast the answer, the retry is seen loading for a moment.
    expect(result.current.status).toBe("loading");
    await act(() => vi.advanceTimersByTimeAsync(RETRY_SHOWN_MS));
    expect(result.current).toMatchObject({ status: "ready", manifest: manifest("Alpha") });
  });

  it("aborts the fetch in flight for a new one, and the aborted answer changes nothing", async () => {
    const { fetches, load } = manualLoader();
    const { result, rerender, unmount } = renderHook((which: ManifestTarget) => useServerManifest(which, load), {
      initialProps: target,
    });
    rerender({ ...target, loadoutId: "other" });
    expect(fetches[0]!.signal.aborted).toBe(true);
    expect(fetches[1]!.target.loadoutId).toBe("other");
    await act(async () => fetches[0]!.resolve(manifest("Stale")));
    expect(result.current.status).toBe("loading");
    await act(async () => fetches[1]!.resolve(manifest("Fresh")));
    expect(result.current).toMatchObject({ status: "ready", manifest: { name: "Fresh" } });
    // An equal target given anew fetches nothing more; leaving aborts.
    rerender({ ...target, loadoutId: "other" });
    expect(fetches).toHaveLength(2);
    act(() => result.current.retry());
    unmount();
    expect(fetches[2]!.signal.aborted).toBe(true);
  });
});
