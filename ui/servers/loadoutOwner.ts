// A loadout id belongs to the server that first installed it: another server publishing the same
// id is refused before anything is fetched or installed, and the player is told which server
// holds it. A first install under way holds its id as the library entry it is about to write does.

import { entryOfAnotherServer, type LibraryEntry } from "../shell/libraryStore";
import { sameOrigin } from "../shell/serviceUrls";
import { displayHost } from "./serverText";

/** A loadout of a server: what the library, a run or a link names. */
export interface LoadoutOfServer {
  loadoutId: string;
  vantorOrigin: string;
}

function originText(url: string): string {
  try {
    return new URL(url).origin;
  } catch {
    return url;
  }
}

/** Whether the two name one loadout of one server. */
export function sameLoadout(a: LoadoutOfServer, b: LoadoutOfServer): boolean {
  return a.loadoutId === b.loadoutId && (a.vantorOrigin === b.vantorOrigin || sameOrigin(a.vantorOrigin, b.vantorOrigin));
}

/** The refusal of `vantorOrigin`'s claim on a loadout id that `ownerOrigin` holds. */
export function ownerRefusal(ownerOrigin: string, vantorOrigin: string): string {
  let owner = displayHost(ownerOrigin);
  let asking = displayHost(vantorOrigin);
  // Two servers on one host and port differ only in their scheme; their hosts alone would read
  // as one server.
  if (owner === asking) {
    owner = originText(ownerOrigin);
    asking = originText(vantorOrigin);
  }
  return `This loadout belongs to ${owner}. Remove it from your library to install it from ${asking}.`;
}

/**
 * The refusal to show when another server holds the loadout id, else null: its library entry, or
 * one of `installing`, the first installs under way that have no entry yet.
 */
export function takeoverRefusal(
  library: readonly LibraryEntry[],
  loadoutId: string,
  vantorOrigin: string,
  installing: readonly LoadoutOfServer[] = [],
): string | null {
  const asked = { loadoutId, vantorOrigin };
  const held =
    entryOfAnotherServer(library, loadoutId, vantorOrigin) ??
    installing.find((install) => install.loadoutId === loadoutId && !sameLoadout(install, asked)) ??
    null;
  return held ? ownerRefusal(held.vantorOrigin, vantorOrigin) : null;
}
