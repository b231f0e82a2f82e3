import { noSooner, RETRY_SHOWN_MS } from "./retryPace";

afterEach(() => vi.useRealTimers());

describe("noSooner", () => {
  it.each([
    ["an answer", () => Promise.resolve("listing"), { ok: true, value: "listing" }],
    ["a failure", () => Promise.reject(new Error("offline")), { ok: false, value: "offline" }],
  ])("holds %s that came at once until the working state was seen", async (_case, work, outcome) => {
    vi.useFakeTimers({ toFake: ["setTimeout", "Date"] });
    let settled: { ok: boolean; value: string } | null = null;
    void noSooner(work()).then(
      (value) => (settled = { ok: true, value }),
      (error: Error) => (settled = { ok: false, value: error.message }),
    );
    await vi.advanceTimersByTimeAsync(RETRY_SHOWN_MS - 1);
    expect(settled).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toEqual(outcome);
  });

  it("adds nothing to an answer that took longer", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "Date"] });
    let resolve: (value: string) => void = () => {};
    let value: string | null = null;
    void noSooner(new Promise<string>((done) => (resolve = done))).then((answer) => (value = answer));
    await vi.advanceTimersByTimeAsync(RETRY_SHOWN_MS * 3);
    resolve("late");
    await vi.advanceTimersByTimeAsync(0);
    expect(value).toBe("late");
  });
});
