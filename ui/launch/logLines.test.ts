import { appendLogLines, classifyLogLine, exitOutcome, LOG_LINE_LIMIT, LOG_TEXT_BUDGET } from "./logLines";

const numbered = (from: number, count: number) => Array.from({ length: count }, (_, i) => `line ${from + i}`);
const pad = (line: string) => line.padEnd(10, ".");

describe("appendLogLines", () => {
  it.each([
    ["short lists are joined", numbered(0, 3), numbered(3, 2), 600, numbered(0, 5)],
    ["700 new lines in one go keep the last 600", [], numbered(0, 700), 600, numbered(100, 600)],
    ["a full console drops its oldest lines", numbered(0, 600), numbered(600, 10), 600, numbered(10, 600)],
    // The native tail holds up to 1000 lines; the console never holds more than its limit.
    ["a first tail longer than the limit is cut", numbered(0, 1000), [], 600, numbered(400, 600)],
    ["old and new together past the limit", numbered(0, 590), numbered(590, 20), 600, numbered(10, 600)],
    ["a smaller limit", numbered(0, 4), numbered(4, 1), 3, numbered(2, 3)],
  ])("%s", (_name, lines, incoming, limit, expected) => {
    expect(appendLogLines(lines, incoming, limit)).toEqual(expected);
  });

  // Lines of 10 characters against a budget of 25: the newest two fit.
  it.each([
    ["old and new over the budget keep the newest that fit", numbered(0, 3).map(pad), numbered(3, 2).map(pad), numbered(3, 2).map(pad)],
    ["new lines alone over the budget", [], numbered(0, 5).map(pad), numbered(3, 2).map(pad)],
    ["a first tail over the budget is cut", numbered(0, 5).map(pad), [], numbered(3, 2).map(pad)],
    ["the newest line stays even when it alone is over", numbered(0, 2).map(pad), ["x".repeat(40)], ["x".repeat(40)]],
  ])("%s", (_name, lines, incoming, expected) => {
    expect(appendLogLines(lines, incoming, 600, 25)).toEqual(expected);
  });

  it("keeps 600 cut lines of a game that prints huge lines within its text budget", () => {
    const huge = (n: number) => `${n} ${"x".repeat(64 * 1024)}`;
    let lines: readonly string[] = [];
    for (let i = 0; i < 20; i += 1) {
      lines = appendLogLines(lines, Array.from({ length: 40 }, (_, j) => huge(i * 40 + j)));
    }
    const size = lines.reduce((sum, line) => sum + line.length, 0);
    expect(size).toBeLessThanOrEqual(LOG_TEXT_BUDGET);
    expect(lines.length).toBeLessThan(LOG_LINE_LIMIT);
    expect(lines.at(-1)).toBe(huge(799));
    expect(lines.length).toBe(Math.floor(LOG_TEXT_BUDGET / huge(799).length));
  });

  it("answers the same list when nothing new came and it fits", () => {
    const lines = numbered(0, 5);
    expect(appendLogLines(lines, [])).toBe(lines);
  });
});

describe("classifyLogLine", () => {
  it.each([
    ["[12:00:01] [Render thread/WARN]: Missing sound", "warn"],
    ["[main/WARNING] something", "warn"],
    ["\tat net.minecraft.client.Main.main(Main.java:12)", "error"],
    ["    at java.base/Thread.run", "error"],
    ["Error: could not open window", "error"],
    ["Error occurred during initialization of VM", "error"],
    ["[12:00:02] [main/ERROR]: Failed", "error"],
    ["FATAL crash", "error"],
    ["SEVERE: gone", "error"],
    ["Caused by: java.io.IOException: broken", "error"],
    ["java.lang.IllegalStateException: no", "error"],
    ["Exception in thread \"main\"", "error"],
    ["Errors: none", "info"],
    ["warning: lower case is only info", "info"],
    ["WARNINGS are not a level", "info"],
    ["ERRORS neither", "info"],
    ["Exceptions were counted", "info"],
    ["at the start without indent", "info"],
    ["[main/INFO]: Setting user: Steve", "info"],
    ["", "info"],
  ])("%j is %s", (line, kind) => {
    expect(classifyLogLine(line)).toBe(kind);
  });
});

describe("exitOutcome", () => {
  it.each([
    [0, false, "Minecraft closed."],
    [1, true, "Minecraft exited unexpectedly (code 1)."],
    [-1, true, "Minecraft exited unexpectedly (code -1)."],
    [137, true, "Minecraft exited unexpectedly (code 137)."],
  ])("code %d", (code, crashed, message) => {
    expect(exitOutcome(code)).toEqual({ crashed, message });
  });
});
