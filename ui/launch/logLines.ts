// The game's output as the session view shows it: a bounded list of lines, each classified by how
// alarming it looks, and what an exit code means to the player.

/** The most lines the console holds and draws; the native tail keeps more for copying. */
export const LOG_LINE_LIMIT = 600;

/**
 * The most text the console holds, in characters: a game printing huge lines (the native side cuts
 * each at 64 KiB) must not make the page hold 600 of them.
 */
export const LOG_TEXT_BUDGET = 2 * 1024 * 1024;

/**
 * The newest lines of the old lines followed by the new ones: at most `limit` of them and at most
 * `budget` characters together (the newest line always stays). Without new lines the old list
 * itself comes back when it fits (so a view can tell nothing changed).
 */
export function appendLogLines(
  lines: readonly string[],
  incoming: readonly string[],
  limit: number = LOG_LINE_LIMIT,
  budget: number = LOG_TEXT_BUDGET,
): readonly string[] {
  const most = Math.min(limit, lines.length + incoming.length);
  let kept = 0;
  let size = 0;
  while (kept < most) {
    const length =
      kept < incoming.length
        ? (incoming[incoming.length - 1 - kept]?.length ?? 0)
        : (lines[lines.length - 1 - (kept - incoming.length)]?.length ?? 0);
    if (kept > 0 && size + length > budget) break;
    size += length;
    kept += 1;
  }
  if (incoming.length === 0 && kept === lines.length) return lines;
  if (kept <= incoming.length) return incoming.slice(incoming.length - kept);
  return [...lines.slice(lines.length - (kept - incoming.length)), ...incoming];
}

export type LogLineKind = "error" | "warn" | "info";

const errorPatterns = [
  /\b(ERROR|FATAL|SEVERE)\b/,
  // A stack frame.
  /^\s+at\s/,
  /^Caused by:/,
  /Exception\b/,
  /^Error(:|\b occurred)/,
];
const warnPattern = /\bWARN(ING)?\b/;

export function classifyLogLine(line: string): LogLineKind {
  if (errorPatterns.some((pattern) => pattern.test(line))) return "error";
  if (warnPattern.test(line)) return "warn";
  return "info";
}

export interface ExitOutcome {
  crashed: boolean;
  message: string;
}

/** Any code but 0 is a crash, -1 (no exit code at all) included. */
export function exitOutcome(code: number): ExitOutcome {
  if (code === 0) return { crashed: false, message: "Minecraft closed." };
  return { crashed: true, message: `Minecraft exited unexpectedly (code ${code}).` };
}
