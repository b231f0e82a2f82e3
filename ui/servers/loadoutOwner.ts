// A loadout id belongs to the server that first installed it: another server publishing the same
// id is refused before anything is fetched or installed, and the player is told which server
// holds it.

import { entryOfAnotherServer, type LibraryEntry } from "../shell/libraryStore";
import { displayHost } from "./serverText";

function originText(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return url;
  }
}

/** The refusal to show when another server's entry holds the loadout id, else null. */
export function takeoverRefusal(library: readonly LibraryEntry[], loadoutId: string, vantorOrigin: string): string | null {
  const held = entryOfAnotherServer(library, loadoutId, vantorOrigin);
  if (!held) return null;
  let owner = displayHost(held.vantorOrigin);
  let asking = displayHost(vantorOrigin);
  // Two servers on one host and port differ only in their scheme; their hosts alone would read
  // as one server.
  if (owner === asking) {
    owner = originText(held.vantorOrigin);
    asking = originText(vantorOrigin);
  }
  return `This loadout belongs to ${owner}. Remove it from your library to install it from ${asking}.`;
}
