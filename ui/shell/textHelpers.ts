// Two small text helpers of the settings: the JVM-argument splitter (used at launch) and the
// path shortener (used for display).

/**
 * Splits typed JVM arguments at whitespace. Single or double quotes group text (quotes are
 * removed, an empty pair gives an empty argument, an unclosed quote runs to the end); a quoted
 * part inside a word joins the word. There is no escape character.
 */
export function splitJvmArgs(text: string): string[] {
  const args: string[] = [];
  let current = "";
  let started = false;
  let quote: string | null = null;
  for (const char of text) {
    if (quote !== null) {
      if (char === quote) quote = null;
      else current += char;
      continue;
    }
    if (char === '"' || char === "'") {
      quote = char;
      started = true;
    } else if (/\s/.test(char)) {
      if (started) args.push(current);
      current = "";
      started = false;
    } else {
      current += char;
      started = true;
    }
  }
  if (started) args.push(current);
  return args;
}

/** "/home/ana/.local/share/app" → "home/ana/…/app"; three pieces or fewer stay as given. */
export function shortenPath(path: string): string {
  const pieces = path.split("/").filter((piece) => piece.length > 0);
  if (pieces.length <= 3) return path;
  return `${pieces[0]}/${pieces[1]}/…/${pieces[pieces.length - 1]}`;
}
