import { memo, useCallback, useLayoutEffect, useRef, useState, type UIEvent } from "react";
import { Icons } from "../kit/icons";
import { classifyLogLine } from "./logLines";

export interface LogConsoleProps {
  lines: readonly string[];
  /** The game still runs, so more lines may come. */
  live: boolean;
  copied: boolean;
  onCopy: () => void;
  /**
   * How many lines of the stream came before `lines[0]`; keeps each line's element across
   * updates, so dropping the oldest line moves nothing else.
   */
  firstIndex?: number;
}

/** Below this distance from the bottom the console keeps following new lines. */
const FOLLOW_SLACK_PX = 24;

/**
 * What the console's body holds in monospace cells: how many fit across a line and how many rows
 * are in sight, and the height of one row. Null until the body has been laid out.
 */
export interface ConsoleGeometry {
  cells: number;
  rows: number;
  rowHeight: number;
}

/** Rows drawn past the ones in sight while following, so a small scroll never reaches the spacer. */
const MARGIN_ROWS = 48;

/**
 * What the console's stylesheet gives (250 px of 11.5 px type at 1.6, about 96 cells across the
 * default panel): the first render draws this many lines, so a console opening on 600 lines lays out
 * a few dozen; the real measure follows before the frame is painted.
 */
const FIRST_GUESS: ConsoleGeometry = { cells: 96, rows: 14, rowHeight: 18.4 };

/** Rows a line takes once wrapped at `cells` characters (an empty line still takes one). */
export function wrappedRows(line: string, cells: number): number {
  return Math.max(1, Math.ceil(line.length / Math.max(1, cells)));
}

/**
 * While following, only the newest lines are drawn: those that fill the rows in sight and a
 * margin. Answers the index of the first drawn line and the rows the lines above it would take.
 */
export function followedWindow(lines: readonly string[], geometry: ConsoleGeometry): { first: number; rowsAbove: number } {
  const wanted = geometry.rows + Math.max(MARGIN_ROWS, 2 * geometry.rows);
  let first = lines.length;
  let drawn = 0;
  while (first > 0 && drawn < wanted) {
    first -= 1;
    drawn += wrappedRows(lines[first] ?? "", geometry.cells);
  }
  let rowsAbove = 0;
  for (let i = 0; i < first; i += 1) rowsAbove += wrappedRows(lines[i] ?? "", geometry.cells);
  return { first, rowsAbove };
}

const LogLine = memo(function LogLine({ text }: { text: string }) {
  return <div className={`log-line is-${classifyLogLine(text)}`}>{text}</div>;
});

/** The body's cells and rows, from a probe of ten characters in its own type. */
function measure(body: HTMLElement, probe: HTMLElement): ConsoleGeometry | null {
  const box = probe.getBoundingClientRect();
  const cell = box.width / 10;
  const rowHeight = box.height;
  if (!(cell > 0) || !(rowHeight > 0) || body.clientHeight <= 0) return null;
  const style = getComputedStyle(body);
  const inner = body.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
  return {
    cells: Math.max(1, Math.floor(inner / cell)),
    rows: Math.max(1, Math.ceil(body.clientHeight / rowHeight)),
    rowHeight,
  };
}

export function LogConsole({ lines, live, copied, onCopy, firstIndex = 0 }: LogConsoleProps) {
  const body = useRef<HTMLDivElement>(null);
  const probe = useRef<HTMLSpanElement>(null);
  const following = useRef(true);
  // Drawn in full while the player reads back (so a selection can reach any line); only the
  // newest lines while following.
  const [readingBack, setReadingBack] = useState(false);
  // "guess" until the body has been measured; null when it has no layout to measure.
  const [geometry, setGeometry] = useState<ConsoleGeometry | null | "guess">("guess");
  // Kept when the player leaves the end, and kept again once every line is drawn.
  const fromBottom = useRef(0);

  const remeasure = useCallback(() => {
    const el = body.current;
    const cells = probe.current;
    if (!el || !cells) return;
    const next = measure(el, cells);
    setGeometry((previous) =>
      previous !== "guess" &&
      previous &&
      next &&
      previous.cells === next.cells &&
      previous.rows === next.rows &&
      previous.rowHeight === next.rowHeight
        ? previous
        : next,
    );
  }, []);

  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const el = event.currentTarget;
    const distance = el.scrollHeight - el.scrollTop - el.clientHeight;
    following.current = distance < FOLLOW_SLACK_PX;
    // At the very top the player wants the oldest line, wherever the estimate put it.
    if (!following.current) fromBottom.current = el.scrollTop <= 0 ? Number.POSITIVE_INFINITY : distance;
    setReadingBack(!following.current);
  };

  useLayoutEffect(() => {
    const el = body.current;
    if (!el) return;
    if (following.current) el.scrollTop = el.scrollHeight;
  }, [lines, geometry, readingBack]);

  // Every line is drawn now in place of the spacer: the lines the player was reading stay where
  // they were, the same distance from the bottom.
  useLayoutEffect(() => {
    const el = body.current;
    if (!el || !readingBack) return;
    // Where the estimate was right nothing moves, so a scroll still under way (a smooth wheel or
    // key scroll) goes on to where the player sent it.
    const target = Math.max(0, el.scrollHeight - el.clientHeight - fromBottom.current);
    if (Math.abs(el.scrollTop - target) > 1) el.scrollTop = target;
  }, [readingBack]);

  // A console that shrinks with its window keeps showing its newest lines; shrinking fires no scroll
  // event, so it is not mistaken for the player scrolling up.
  useLayoutEffect(() => {
    const el = body.current;
    remeasure();
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      remeasure();
      if (following.current) el.scrollTop = el.scrollHeight;
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [remeasure]);

  // A body without layout tells nothing of what is in sight, so every line is drawn there.
  const sight = geometry === "guess" ? FIRST_GUESS : geometry;
  const drawn = !readingBack && sight ? followedWindow(lines, sight) : { first: 0, rowsAbove: 0 };
  const spacer = sight ? drawn.rowsAbove * sight.rowHeight : 0;

  return (
    <section className="launch-log" aria-label="Game log">
      <div className="log-head">
        <span className="log-title">
          Game log
          {live ? <span className="log-live"> · live</span> : null}
        </span>
        <button type="button" className="btn sm log-copy" onClick={onCopy}>
          {copied ? <Icons.check /> : <Icons.copy />}
          {copied ? "Copied" : "Copy logs"}
        </button>
      </div>
      <div
        className="log-body"
        ref={body}
        onScroll={onScroll}
        data-held={lines.length}
        data-drawn={lines.length - drawn.first}
      >
        <span className="log-probe" ref={probe} aria-hidden>
          0000000000
        </span>
        {lines.length === 0 ? (
          <div className="log-empty">Waiting for game output…</div>
        ) : (
          <>
            {drawn.first > 0 ? <div className="log-spacer" aria-hidden style={{ height: `${spacer}px` }} /> : null}
            {lines.slice(drawn.first).map((line, index) => (
              <LogLine key={firstIndex + drawn.first + index} text={line} />
            ))}
          </>
        )}
      </div>
    </section>
  );
}
