// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { installRecordingShell } from "../shell/testing/recordingShell";
import { scriptedFrames } from "../shell/testing/frames";
import { readInstanceSize, SIZES_SHOWN_EVERY_MS, useInstanceSizes } from "./instanceSizes";

/** A size reader whose answers the test gives by hand, recording how many reads overlap. */
function manualReader() {
  const pending: { loadoutId: string; resolve: (size: number) => void; reject: (error: unknown) => void }[] = [];
  let inFlight = 0;
  let peak = 0;
  const readSize = (loadoutId: string) =>
    new Promise<number>((resolve, reject) => {
      inFlight += 1;
      peak = Math.max(peak, inFlight);
      const settle = <T,>(fn: (value: T) => void) => (value: T) => {
        inFlight -= 1;
        fn(value);
      };
      pending.push({ loadoutId, resolve: settle(resolve), reject: settle(reject) });
    });
  return { pending, readSize, peak: () => peak, asked: () => pending.map((read) => read.loadoutId) };
}

const entries = (sizes: ReturnType<typeof useInstanceSizes>) => Object.fromEntries(sizes);

describe("useInstanceSizes", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("reads one loadout at a time in list order and merges each answer as it arrives, with no frame between reads", async () => {
    // No frame is ever painted here: a read that waited for one would never go out.
    const frames = scriptedFrames();
    const reader = manualReader();
    const { result } = renderHook(() => useInstanceSizes(["a", "b", "c"], { enabled: true, readSize: reader.readSize }));
    expect(reader.asked()).toEqual(["a"]);
    await act(async () => reader.pending[0]!.resolve(2048));
    expect(entries(result.current)).toEqual({ a: 2048 });
    expect(reader.asked()).toEqual(["a", "b"]);
    // A failed read counts as nothing installed.
    await act(async () => reader.pending[1]!.reject(new Error("instance_list failed")));
    await act(async () => reader.pending[2]!.resolve(0));
    expect(entries(result.current)).toEqual({ a: 2048, b: 0, c: 0 });
    expect(reader.peak()).toBe(1);
    expect(frames.waiting()).toBe(0);
  });

  it("shows the first size at once and the ones that follow in groups, the reads going on meanwhile", async () => {
    const reader = manualReader();
    const { result } = renderHook(() => useInstanceSizes(["a", "b", "c", "d"], { enabled: true, readSize: reader.readSize }));
    await act(async () => reader.pending[0]!.resolve(1));
    expect(entries(result.current)).toEqual({ a: 1 });
    await act(async () => reader.pending[1]!.resolve(2));
    await act(async () => reader.pending[2]!.resolve(3));
    // Read and the next read out, but not shown until its group's time has come.
    expect(reader.asked()).toEqual(["a", "b", "c", "d"]);
    expect(entries(result.current)).toEqual({ a: 1 });
    await act(() => new Promise((resolve) => setTimeout(resolve, SIZES_SHOWN_EVERY_MS + 20)));
    expect(entries(result.current)).toEqual({ a: 1, b: 2, c: 3 });
    // The last answer shows as the sequence ends.
    await act(async () => reader.pending[3]!.resolve(4));
    expect(entries(result.current)).toEqual({ a: 1, b: 2, c: 3, d: 4 });
  });

  it("a new list stops the sequence, drops the answer in flight and keeps the sizes read", async () => {
    const reader = manualReader();
    const { result, rerender } = renderHook((ids: string[]) => useInstanceSizes(ids, { enabled: true, readSize: reader.readSize }), {
      initialProps: ["a", "b"],
    });
    await act(async () => reader.pending[0]!.resolve(10));
    rerender(["b", "a"]);
    // The old sequence's read of "b" is still out; the new one starts over from its own first id.
    expect(reader.asked()).toEqual(["a", "b", "b"]);
    await act(async () => reader.pending[1]!.resolve(999));
    expect(entries(result.current)).toEqual({ a: 10 });
    await act(async () => reader.pending[2]!.resolve(20));
    expect(entries(result.current)).toEqual({ a: 10, b: 20 });
  });

  it("the same ids in a new array start nothing; unmounting drops the answer in flight", async () => {
    const reader = manualReader();
    const { result, rerender, unmount } = renderHook((ids: string[]) => useInstanceSizes(ids, { enabled: true, readSize: reader.readSize }), {
      initialProps: ["a"],
    });
    rerender(["a"]);
    expect(reader.asked()).toEqual(["a"]);
    const before = result.current;
    unmount();
    await act(async () => reader.pending[0]!.resolve(5));
    expect(result.current).toBe(before);
  });

  it("reads nothing outside the window shell", () => {
    const reader = manualReader();
    const { result } = renderHook(() => useInstanceSizes(["a"], { readSize: reader.readSize }));
    expect(reader.asked()).toEqual([]);
    expect(result.current.size).toBe(0);
  });
});

describe("readInstanceSize", () => {
  it.each([
    ["the sum of the listed files", () => [{ path: "client.jar", sizeBytes: 3000 }, { path: "mods/a.jar", sizeBytes: 500 }], 3500],
    ["0 for an empty instance", () => [], 0],
    ["0 when the listing fails", () => {
      throw "read instance: no such directory";
    }, 0],
    ["0 for an answer that is no list", () => ({ sizeBytes: 9 }), 0],
    ["odd file records count as nothing", () => [{ sizeBytes: "12" }, null, { sizeBytes: -4 }, { sizeBytes: 8 }], 8],
  ])("%s", async (_name, answer, bytes) => {
    const shell = installRecordingShell({ instance_list: answer });
    try {
      expect(await readInstanceSize("pack")).toBe(bytes);
      expect(shell.argsOf("instance_list")).toEqual([{ loadoutId: "pack" }]);
    } finally {
      shell.uninstall();
    }
  });
});
