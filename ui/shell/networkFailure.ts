// Failures of the transport itself (no network, a host that does not resolve, a refused or timed-out
// connection, a transfer that stalled) read as a service that could not be reached, so the screens
// add a plain line that says so. The native HTTP client and the shell's fetch word them
// "error sending request for url (<url>): <what libcurl said>".

const FAILED_REQUEST = /error (?:sending request|reading response body) for url \((\S+?)\): (.*)$/s;
const UNREACHABLE =
  /could not resolve|couldn't resolve|failed to connect|couldn't connect|connection refused|timed out|timeout was reached|network is unreachable|no route to host/i;

function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return "";
}

/** The host a transport failure could not reach, or null when the failure is something else. */
export function unreachableHost(failure: unknown): string | null {
  const found = FAILED_REQUEST.exec(failureText(failure));
  if (!found || !UNREACHABLE.test(found[2] ?? "")) return null;
  try {
    return new URL(found[1] ?? "").hostname || null;
  } catch {
    return null;
  }
}

/** The line a screen adds after its own text when the failure is an unreachable service. */
export function unreachableLine(failure: unknown): string | null {
  const host = unreachableHost(failure);
  return host === null ? null : `Vantor couldn't reach ${host}. Check your internet connection and try again.`;
}
