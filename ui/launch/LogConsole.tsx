import { memo, useLayoutEffect, useRef, type UIEvent } from "react";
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

const LogLine = memo(function LogLine({ text }: { text: string }) {
  return <div className={`log-line is-${classifyLogLine(text)}`}>{text}</div>;
});

export function LogConsole({ lines, live, copied, onCopy, firstIndex = 0 }: LogConsoleProps) {
  const body = useRef<HTMLDivElement>(null);
  const following = useRef(true);

  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const el = event.currentTarget;
    following.current = el.scrollHeight - el.scrollTop - el.clientHeight < FOLLOW_SLACK_PX;
  };

  useLayoutEffect(() => {
    const el = body.current;
    if (el && following.current) el.scrollTop = el.scrollHeight;
  }, [lines]);

  // A console that shrinks with its window keeps showing its newest lines; shrinking fires no scroll
  // event, so it is not mistaken for the player scrolling up.
  useLayoutEffect(() => {
    const el = body.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => {
      if (following.current) el.scrollTop = el.scrollHeight;
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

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
      <div className="log-body" ref={body} onScroll={onScroll}>
        {lines.length === 0 ? (
          <div className="log-empty">Waiting for game output…</div>
        ) : (
          lines.map((line, index) => <LogLine key={firstIndex + index} text={line} />)
        )}
      </div>
    </section>
  );
}
