// Small texts the server screens show: a server's monogram and host, and how long ago something
// happened (sizes come from the shell's formatSize, as on every screen).

/** The product word's initial, for names without a letter or digit of their own. */
const FALLBACK_MONOGRAM = "V";

/** The first ASCII letter or digit of a name, upper-cased; "V" when it has none. */
export function monogram(name: string): string {
  for (const character of name) {
    if (/^[A-Za-z0-9]$/.test(character)) return character.toUpperCase();
  }
  return FALLBACK_MONOGRAM;
}

/** The host (with its port, when it has one) of an address; the text itself when it is none. */
export function displayHost(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}

export interface RelativeTimeOptions {
  /** "Never" and "Just now" instead of "never" and "just now", for a text that stands alone. */
  capitalized?: boolean;
}

function plural(count: number, unit: string): string {
  return `${count} ${unit}${count === 1 ? "" : "s"} ago`;
}

/**
 * How long ago `at` (milliseconds since the epoch) was at `now`: "never" (missing or 0),
 * "just now", "12 min ago", "3 hours ago", "1 day ago", "2 weeks ago". Each step rounds the
 * previous step's rounded value, so 3,570 seconds are "1 hour ago".
 */
export function relativeTime(at: number | null | undefined, now: number, options: RelativeTimeOptions = {}): string {
  const capitalized = options.capitalized === true;
  if (!at) return capitalized ? "Never" : "never";
  const seconds = Math.max(0, Math.round((now - at) / 1000));
  if (seconds < 60) return capitalized ? "Just now" : "just now";
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${minutes} min ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return plural(hours, "hour");
  const days = Math.round(hours / 24);
  if (days < 7) return plural(days, "day");
  return plural(Math.round(days / 7), "week");
}

/**
 * A listed server's players: "12/40" (`tight`), "12 / 40" (`spaced`) or "12 / 40 online" (`online`).
 * A server that is down reads "Offline": its last count would read as players who are there.
 */
export function playersText(
  entry: { online: number; cap: number; isOnline?: boolean | undefined },
  form: "tight" | "spaced" | "online" = "tight",
): string {
  if (entry.isOnline === false) return "Offline";
  if (form === "tight") return `${entry.online}/${entry.cap}`;
  return form === "online" ? `${entry.online} / ${entry.cap} online` : `${entry.online} / ${entry.cap}`;
}
