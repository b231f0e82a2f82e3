// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { followedWindow, LogConsole, wrappedRows } from "./LogConsole";

// The page lays nothing out in these tests, so the console's body is given the geometry a real
// one has: ten probe characters 70 px wide and 18 px high (7 px cells), a body 728 px wide with
// 14 px padding each side (100 cells) and 250 px high (14 rows), and a scroll height that is the
// drawn lines' rows plus the spacer.
const ROW = 18;
const CELLS = 100;

function lines(count: number, text: (i: number) => string = (i) => `line ${i}`): string[] {
  return Array.from({ length: count }, (_, i) => text(i));
}

const drawn = () => [...document.querySelectorAll(".log-line")].map((el) => el.textContent ?? "");
const bodyOf = () => document.querySelector<HTMLDivElement>(".log-body")!;

function contentHeight(body: HTMLElement): number {
  const spacer = body.querySelector<HTMLElement>(".log-spacer");
  const rows = [...body.querySelectorAll(".log-line")].reduce((sum, el) => sum + wrappedRows(el.textContent ?? "", CELLS), 0);
  return rows * ROW + (spacer ? parseFloat(spacer.style.height) : 0);
}

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const probe = this.classList.contains("log-probe");
    return { width: probe ? 70 : 0, height: probe ? ROW : 0, top: 0, left: 0, right: 0, bottom: 0, x: 0, y: 0, toJSON: () => ({}) };
  });
  const sized = (name: "clientWidth" | "clientHeight" | "scrollHeight", value: (el: HTMLElement) => number) =>
    vi.spyOn(HTMLElement.prototype, name, "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("log-body") ? value(this) : 0;
    });
  sized("clientWidth", () => 728);
  sized("clientHeight", () => 250);
  sized("scrollHeight", contentHeight);
  vi.spyOn(window, "getComputedStyle").mockImplementation(
    () => ({ paddingLeft: "14px", paddingRight: "14px" }) as unknown as CSSStyleDeclaration,
  );
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Console({ shown, first = 0 }: { shown: readonly string[]; first?: number }) {
  return <LogConsole lines={shown} firstIndex={first} live copied={false} onCopy={() => {}} />;
}

describe("followedWindow", () => {
  const geometry = { cells: CELLS, rows: 14, rowHeight: ROW };
  it.each([
    // 14 rows in sight and 48 more: the newest 62 short lines, the rest's rows above them.
    { name: "short lines", shown: lines(600), first: 538, rowsAbove: 538 },
    { name: "fewer lines than the window", shown: lines(20), first: 0, rowsAbove: 0 },
    // Lines of 250 characters wrap onto 3 rows each: 21 of them fill 62 rows.
    { name: "wrapped lines", shown: lines(600, () => "x".repeat(250)), first: 579, rowsAbove: 579 * 3 },
    { name: "one huge line among short ones", shown: [...lines(100), "y".repeat(100 * CELLS), "last"], first: 100, rowsAbove: 100 },
  ])("$name", ({ shown, first, rowsAbove }) => {
    expect(followedWindow(shown, geometry)).toEqual({ first, rowsAbove });
  });
});

describe("LogConsole drawing", () => {
  it("while following draws the newest lines in sight and a margin under a spacer that keeps the height", () => {
    const shown = lines(600);
    const { rerender } = render(<Console shown={shown} />);
    const body = bodyOf();
    expect(body.dataset.held).toBe("600");
    expect(drawn()).toEqual(shown.slice(538));
    expect(body.querySelector<HTMLElement>(".log-spacer")!.style.height).toBe(`${538 * ROW}px`);
    expect(body.scrollTop).toBe(600 * ROW);
    for (const line of body.querySelectorAll(".log-line")) expect(line.className).toBe("log-line is-info");

    // New lines: still the newest ones, still at the end.
    const next = [...shown.slice(10), ...lines(10, (i) => `[main/WARN]: new ${i}`)];
    rerender(<Console shown={next} first={10} />);
    expect(drawn().at(-1)).toBe("[main/WARN]: new 9");
    expect(drawn()).toHaveLength(62);
    expect(document.querySelectorAll(".log-line.is-warn")).toHaveLength(10);
    expect(body.scrollTop).toBe(600 * ROW);
  });

  it("draws all 600 lines once the player scrolls back, the same distance from the bottom, and follows again at the end", () => {
    const shown = lines(600);
    const { rerender } = render(<Console shown={shown} />);
    const body = bodyOf();
    const end = 600 * ROW - 250;
    act(() => {
      body.scrollTop = end - 100;
      fireEvent.scroll(body);
    });
    expect(drawn()).toEqual(shown);
    expect(body.querySelector(".log-spacer")).toBeNull();
    expect(body.scrollTop).toBe(end - 100);

    // Reading back, new lines move nothing.
    rerender(<Console shown={[...shown.slice(1), "newer"]} first={1} />);
    expect(drawn()).toHaveLength(600);
    expect(body.scrollTop).toBe(end - 100);

    // 23 px from the bottom is the end again: the newest lines only, scrolled to the bottom.
    act(() => {
      body.scrollTop = end - 23;
      fireEvent.scroll(body);
    });
    expect(drawn()).toHaveLength(62);
    expect(drawn().at(-1)).toBe("newer");
    expect(body.scrollTop).toBe(600 * ROW);
  });

  it("scrolled back to the very top shows the oldest line held, whatever the spacer's estimate", () => {
    render(<Console shown={lines(600, (i) => (i < 538 ? `${i} ${"x".repeat(150)}` : `line ${i}`))} />);
    const body = bodyOf();
    act(() => {
      body.scrollTop = 0;
      fireEvent.scroll(body);
    });
    expect(drawn()).toHaveLength(600);
    expect(body.scrollTop).toBe(0);
  });

  it("estimates wrapped lines by their characters, and draws everything before it has been laid out", () => {
    const long = lines(600, (i) => `${i} ${"x".repeat(246)}`);
    const { unmount } = render(<Console shown={long} />);
    expect(drawn()).toHaveLength(21);
    expect(bodyOf().querySelector<HTMLElement>(".log-spacer")!.style.height).toBe(`${579 * 3 * ROW}px`);
    unmount();

    vi.mocked(HTMLElement.prototype.getBoundingClientRect).mockImplementation(() => new DOMRect(0, 0, 0, 0));
    render(<Console shown={lines(600)} />);
    expect(drawn()).toHaveLength(600);
  });
});
