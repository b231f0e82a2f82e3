// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { abortError } from "../shell/http";
import { noPause, scriptedFrames } from "../shell/testing/frames";
import { manifestHashCache, manifestHashKey, updateStatus, useLoadoutUpdates, type UpdateCheckEntry } from "./loadoutUpdates";
import type { LoadoutManifest } from "../loadout/loadoutManifest";
import { loadoutManifest } from "../loadout/testing/manifests";
import type { ManifestTarget } from "./manifest";

describe("updateStatus", () => {
  it.each([
    ["h1", "h1", "in-sync"],
    ["h1", "h2", "update-available"],
    ["", "h2", "unknown"],
    [undefined, "h2", "unknown"],
    ["h1", null, "unknown"],
    ["h1", "", "unknown"],
  ] as const)("installed %j, manifest %j -> %s", (installed, manifest, status) => {
    expect(updateStatus(installed, manifest)).toBe(status);
  });
});

function manifest(hash: string): LoadoutManifest {
  return loadoutManifest({ name: "Pack", hash });
}

/** A manifest fetch the test answers by hand, recording what was asked and what was aborted. */
function manualFetch() {
  const pending: { target: ManifestTarget; signal: AbortSignal; resolve: (m: LoadoutManifest) => void; reject: (e: unknown) => void }[] = [];
  let inFlight = 0;
  let peak = 0;
  const fetchManifest = (target: ManifestTarget, signal: AbortSignal) =>
    new Promise<LoadoutManifest>((resolve, reject) => {
      inFlight += 1;
      peak = Math.max(peak, inFlight);
      const done = () => {
        inFlight -= 1;
      };
      signal.addEventListener("abort", () => {
        done();
        reject(abortError());
      });
      pending.push({
        target,
        signal,
        resolve: (m) => {
          done();
          resolve(m);
        },
        reject: (e) => {
          done();
          reject(e);
        },
      });
    });
  return { pending, fetchManifest, peak: () => peak, asked: () => pending.map((call) => call.target.loadoutId) };
}

// The hash cache lives as long as the module; every test uses origins of its own.
let origins = 0;
function origin() {
  origins += 1;
  return `https://srv${origins}.example`;
}

const statuses = (map: ReturnType<typeof useLoadoutUpdates>) => Object.fromEntries(map);

describe("useLoadoutUpdates", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("checks one entry at a time, only entries with an installed hash, and caches failures", async () => {
    const host = origin();
    const library: UpdateCheckEntry[] = [
      { loadoutId: "a", vantorOrigin: host, installedHash: "h1" },
      { loadoutId: "never-installed", vantorOrigin: host },
      { loadoutId: "b", vantorOrigin: host, installedHash: "h2" },
      { loadoutId: "c", vantorOrigin: host, installedHash: "h3" },
    ];
    const server = manualFetch();
    const { result, unmount } = renderHook(() => useLoadoutUpdates(library, { fetchManifest: server.fetchManifest, pace: noPause }));
    expect(server.asked()).toEqual(["a"]);
    await act(async () => server.pending[0]!.resolve(manifest("h1")));
    expect(statuses(result.current)).toEqual({ a: "in-sync" });
    await act(async () => server.pending[1]!.resolve(manifest("h2-new")));
    await act(async () => server.pending[2]!.reject(new Error("Loadout manifest responded 500.")));
    expect(statuses(result.current)).toEqual({ a: "in-sync", b: "update-available", c: "unknown" });
    expect(server.asked()).toEqual(["a", "b", "c"]);
    expect(server.peak()).toBe(1);
    expect(manifestHashCache.get(manifestHashKey({ vantorOrigin: host, loadoutId: "c" }))).toBeNull();
    unmount();

    // Opened again: every status at once from the cache, the failed one included, and no request.
    const again = manualFetch();
    const reopened = renderHook(() => useLoadoutUpdates(library, { fetchManifest: again.fetchManifest, pace: noPause }));
    expect(statuses(reopened.result.current)).toEqual({ a: "in-sync", b: "update-available", c: "unknown" });
    await act(async () => {});
    expect(again.asked()).toEqual([]);
    reopened.unmount();
  });

  it("held back, it shows the cached statuses and asks nothing; started, it asks one server per painted frame", async () => {
    const host = origin();
    const library: UpdateCheckEntry[] = [
      { loadoutId: "a", vantorOrigin: host, installedHash: "h1" },
      { loadoutId: "b", vantorOrigin: host, installedHash: "h2" },
      { loadoutId: "c", vantorOrigin: host, installedHash: "h3" },
    ];
    const first = manualFetch();
    const checked = renderHook(() => useLoadoutUpdates(library.slice(0, 1), { fetchManifest: first.fetchManifest, pace: noPause }));
    await act(async () => first.pending[0]!.resolve(manifest("h1")));
    checked.unmount();

    const frames = scriptedFrames();
    const server = manualFetch();
    const { result, rerender } = renderHook((start: boolean) => useLoadoutUpdates(library, { fetchManifest: server.fetchManifest, start }), {
      initialProps: false,
    });
    await act(async () => {});
    expect(statuses(result.current)).toEqual({ a: "in-sync" });
    expect(server.asked()).toEqual([]);

    rerender(true);
    expect(server.asked()).toEqual(["b"]);
    await act(async () => server.pending[0]!.resolve(manifest("h2-new")));
    expect(statuses(result.current)).toEqual({ a: "in-sync", b: "update-available" });
    expect(server.asked()).toEqual(["b"]);
    await act(() => frames.paint());
    expect(server.asked()).toEqual(["b", "c"]);
    await act(async () => server.pending[1]!.resolve(manifest("h3")));
    expect(statuses(result.current)).toEqual({ a: "in-sync", b: "update-available", c: "in-sync" });
    expect(server.peak()).toBe(1);
  });

  it("a manifest without a hash shows no update", async () => {
    const library = [{ loadoutId: "a", vantorOrigin: origin(), installedHash: "h1" }];
    const server = manualFetch();
    const { result } = renderHook(() => useLoadoutUpdates(library, { fetchManifest: server.fetchManifest, pace: noPause }));
    await act(async () => server.pending[0]!.resolve(manifest("")));
    expect(statuses(result.current)).toEqual({ a: "unknown" });
  });

  it("a changed installed hash starts again; the aborted request is not remembered and is asked again", async () => {
    const host = origin();
    const server = manualFetch();
    const { result, rerender, unmount } = renderHook(
      (library: UpdateCheckEntry[]) => useLoadoutUpdates(library, { fetchManifest: server.fetchManifest, pace: noPause }),
      { initialProps: [{ loadoutId: "a", vantorOrigin: host, installedHash: "h1" }, { loadoutId: "b", vantorOrigin: host, installedHash: "h2" }] },
    );
    await act(async () => server.pending[0]!.resolve(manifest("h1")));
    expect(server.asked()).toEqual(["a", "b"]);
    // The player updated "a": the check of "b" in flight is aborted, "a" comes from the cache.
    await act(async () =>
      rerender([{ loadoutId: "a", vantorOrigin: host, installedHash: "h1-new" }, { loadoutId: "b", vantorOrigin: host, installedHash: "h2" }]),
    );
    expect(server.pending[1]!.signal.aborted).toBe(true);
    expect(statuses(result.current)).toEqual({ a: "update-available" });
    expect(manifestHashCache.has(manifestHashKey({ vantorOrigin: host, loadoutId: "b" }))).toBe(false);
    expect(server.asked()).toEqual(["a", "b", "b"]);
    await act(async () => server.pending[2]!.resolve(manifest("h2")));
    expect(statuses(result.current)).toEqual({ a: "update-available", b: "in-sync" });

    // Unmounting aborts too, and a late answer changes nothing.
    rerender([{ loadoutId: "c", vantorOrigin: host, installedHash: "h3" }]);
    const before = result.current;
    unmount();
    expect(server.pending[3]!.signal.aborted).toBe(true);
    expect(result.current).toBe(before);
    expect(manifestHashCache.has(manifestHashKey({ vantorOrigin: host, loadoutId: "c" }))).toBe(false);
  });
});
