// Stable colours for things that have no picture of their own (servers, players), derived from
// a text so the same name always gets the same tile.

/** The djb2 hash of a text over its UTF-16 code units, as a signed 32-bit integer. */
export function djb2(text: string): number {
  let hash = 5381;
  for (let i = 0; i < text.length; i += 1) {
    hash = (Math.imul(hash, 33) + text.charCodeAt(i)) | 0;
  }
  return hash;
}

/** Two colours for a tile gradient: a light one and a darker one 28 degrees further round. */
export function tileColors(text: string): [string, string] {
  const hue = Math.abs(djb2(text)) % 360;
  return [`hsl(${hue} 62% 56%)`, `hsl(${(hue + 28) % 360} 58% 38%)`];
}

const HEX_COLOUR = /^#(?:[0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;

/**
 * A colour given from outside (a server's directory entry) when it is a hex colour ("#rgb",
 * "#rgba", "#rrggbb", "#rrggbbaa"), else null. Nothing else may reach a style: url() would make
 * the page fetch, var() and other functions read the page's own values, and a ";" or "}" could
 * carry further declarations. CSS.supports would take var(--x), so the form is checked itself.
 */
export function hexColour(text: unknown): string | null {
  return typeof text === "string" && HEX_COLOUR.test(text) ? text : null;
}

/** The dot of a server without a usable colour of its own: the accent. */
export const DEFAULT_SERVER_COLOUR = "#5bd98c";

/** A server's dot colour: its own hex colour, else the default. */
export function serverColour(text: unknown): string {
  return hexColour(text) ?? DEFAULT_SERVER_COLOUR;
}
