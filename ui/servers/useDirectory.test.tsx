// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { RETRY_SHOWN_MS } from "../shell/retryPace";
import { useDirectory, type DirectoryListing } from "./directory";
import { directoryEntry as entry } from "./testing/directoryEntries";

interface Attempt {
  signal: AbortSignal;
  resolve: (listing: DirectoryListing) => void;
  reject: (error: unknown) => void;
}

/** A loader whose answers the test gives by hand, one attempt at a time. */
function manualLoader() {
  const attempts: Attempt[] = [];
  const load = (signal: AbortSignal) =>
    new Promise<DirectoryListing>((resolve, reject) => {
      attempts.push({ signal, resolve, reject });
    });
  return { attempts, load };
}

// A retry's answer shows once its working state has been seen for a moment.
const afterRetryShown = () => act(() => vi.advanceTimersByTimeAsync(RETRY_SHOWN_MS));

afterEach(() => vi.useRealTimers());

describe("useDirectory", () => {
  it("starts loading, then holds the live listing", async () => {
    const { attempts, load } = manualLoader();
    const { result } = renderHook(() => useDirectory(load));
    expect(result.current).toMatchObject({ vantors: [], nodes: [], source: "loading", error: null });
    await act(async () => attempts.at(-1)?.resolve({ vantors: [entry("a")] }));
    expect(result.current).toMatchObject({ vantors: [entry("a")], nodes: [], source: "live", error: null });
  });

  it("goes offline on failure and back through loading on each retry", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "Date"] });
    const { attempts, load } = manualLoader();
    const { result } = renderHook(() => useDirectory(load));
    const failure = new Error("Meridia directory responded 503");
    await act(async () => attempts.at(-1)?.reject(failure));
    expect(result.current).toMatchObject({ vantors: [], source: "offline", error: failure });

    act(() => result.current.retry());
    expect(result.current).toMatchObject({ vantors: [], source: "loading", error: null });
    await act(async () => attempts.at(-1)?.reject(new Error("again")));
    // However fast the same failure comes back, the retry is seen loading.
    expect(result.current.source).toBe("loading");
    await afterRetryShown();
    expect(result.current.source).toBe("offline");

    act(() => result.current.retry());
    await act(async () => attempts.at(-1)?.resolve({ vantors: [entry("b")], nodes: [{ code: "x", locality: "", lat: 0, lon: 0 }] }));
    await afterRetryShown();
    expect(result.current).toMatchObject({ vantors: [entry("b")], source: "live" });
    expect(result.current.nodes).toHaveLength(1);
  });

  it("keeps the lists while a retry loads", async () => {
    const { attempts, load } = manualLoader();
    const { result } = renderHook(() => useDirectory(load));
    await act(async () => attempts.at(-1)?.resolve({ vantors: [entry("a")] }));
    act(() => result.current.retry());
    expect(result.current).toMatchObject({ vantors: [entry("a")], source: "loading" });
  });

  it("aborts the request in flight on a new attempt and on unmount; late answers change nothing", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "Date"] });
    const { attempts, load } = manualLoader();
    const { result, unmount } = renderHook(() => useDirectory(load));
    const first = attempts.at(-1)!;
    act(() => result.current.retry());
    expect(first.signal.aborted).toBe(true);
    const second = attempts.at(-1)!;
    await act(async () => first.resolve({ vantors: [entry("stale")] }));
    await afterRetryShown();
    expect(result.current.source).toBe("loading");
    await act(async () => second.resolve({ vantors: [entry("fresh")] }));
    await afterRetryShown();
    expect(result.current.vantors.map((e) => e.id)).toEqual(["fresh"]);

    act(() => result.current.retry());
    const third = attempts.at(-1)!;
    unmount();
    expect(third.signal.aborted).toBe(true);
  });

  it("asks once per attempt, not on every render", async () => {
    const { attempts, load } = manualLoader();
    const { rerender } = renderHook(() => useDirectory((signal) => load(signal)));
    rerender();
    rerender();
    await waitFor(() => expect(attempts).toHaveLength(1));
  });
});
