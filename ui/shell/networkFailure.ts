// What a failure means to the player, said first, with the raw text kept below it for a report.
// Failures of the transport itself (no network, a host that does not resolve, a refused or timed-out
// connection, a transfer that stalled) read as a service that could not be reached. The native HTTP
// client and the shell's fetch word them "error sending request for url (<url>): <what libcurl said>",
// also inside a command's own text (a download's "download <url>: error sending request …").
// When another host has answered in this page's life, the player's connection works: the host that
// failed is what is not answering, a server's own service or any other. Nothing is asked to decide.

import { keptForPageLife } from "./pageLife";

const FAILED_REQUEST = /error (?:sending request|reading response body) for url \((\S+?)\): (.*)$/s;
const UNREACHABLE =
  /could not resolve|couldn't resolve|failed to connect|couldn't connect|connection refused|timed out|timeout was reached|network is unreachable|no route to host/i;
// The page's own words for a loadout that the same request will never bring.
const LOADOUT_GONE = /^Loadout manifest responded (404|410)\.$/;
const UNTRUSTED_HOST = /download URL is not a host launchers accept/;

// Hosts (with their port) that have answered a request of the page, whatever the status.
const answered = new Set<string>();
keptForPageLife(() => answered.clear());

function hostOf(url: string): string | null {
  try {
    return new URL(url).host.toLowerCase() || null;
  } catch {
    return null;
  }
}

/** Notes that a host answered: the network up to it works. */
export function noteHostAnswered(url: string): void {
  const host = hostOf(url);
  if (host !== null) answered.add(host);
}

function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return "";
}

/** The failed request's address when the failure is one of the transport, else null. */
function unreachableUrl(failure: unknown): string | null {
  const found = FAILED_REQUEST.exec(failureText(failure));
  if (!found || !UNREACHABLE.test(found[2] ?? "")) return null;
  return hostOf(found[1] ?? "") === null ? null : (found[1] ?? null);
}

/** The host a transport failure could not reach, or null when the failure is something else. */
export function unreachableHost(failure: unknown): string | null {
  const url = unreachableUrl(failure);
  if (url === null) return null;
  try {
    return new URL(url).hostname || null;
  } catch {
    return null;
  }
}

/** The line a screen shows for an unreachable service, or null when the failure is something else. */
export function unreachableLine(failure: unknown): string | null {
  const host = unreachableHost(failure);
  return host === null ? null : `Vantor couldn't reach ${host}. Check your internet connection and try again.`;
}

export interface FailureWords {
  /** What happened and what the player can do, in the box's main type. */
  lead: string;
  /** The raw text behind it, shown smaller below for copying into a report; null when it says nothing more. */
  detail: string | null;
  /** Whether trying the same again can help; false when it would fail the same way every time. */
  retry: boolean;
}

export interface FailureContext {
  /** The origin of the server's own web service the screen is working with. */
  serverOrigin?: string | null | undefined;
  /** The screen's own sentence for a failure the page has no words of its own for. */
  sentence?: string | undefined;
}

/**
 * The words a failure box shows. A failure the page recognises leads with what it means and what
 * to do; anything else leads with the screen's sentence, or the text itself when there is none.
 */
export function failureWords(failure: unknown, context: FailureContext = {}): FailureWords {
  const text = failureText(failure).trim();
  const raw = text === "" ? null : text;
  const url = unreachableUrl(failure);
  if (url !== null) {
    const host = hostOf(url) ?? "";
    const othersAnswered = [...answered].some((other) => other !== host);
    if (!othersAnswered) {
      return { lead: `Vantor couldn't reach ${new URL(url).hostname}. Check your internet connection and try again.`, detail: raw, retry: true };
    }
    const serverHost = context.serverOrigin ? hostOf(context.serverOrigin) : null;
    const lead =
      serverHost === host
        ? `The server at ${host} seems to be down: Vantor reached other services, so your connection works. Try again later, or ask the server's owner.`
        : `The service at ${host} is not answering: Vantor reached other services, so your connection works. Try again later.`;
    return { lead, detail: raw, retry: true };
  }
  if (LOADOUT_GONE.test(text)) {
    return {
      lead: "This server no longer offers this loadout. Ask the server's owner for a new link, or go back to the library.",
      detail: raw,
      retry: false,
    };
  }
  if (UNTRUSTED_HOST.test(text)) {
    return {
      lead: "This loadout downloads mods from a host Vantor doesn't trust, so it can't be installed. Ask the server's owner to publish its mods on Modrinth or CurseForge, or go back to the library.",
      detail: raw,
      retry: false,
    };
  }
  const lead = context.sentence ?? raw ?? "Something went wrong.";
  return { lead, detail: raw !== null && raw !== lead ? raw : null, retry: true };
}
