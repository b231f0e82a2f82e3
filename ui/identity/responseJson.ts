// Answers whose body may or may not be JSON: a refusal or an odd answer is judged by what it
// says when it says anything readable, and by its status otherwise.

import { boundedJson, boundedText } from "../shell/http";

/**
 * The largest answer of a sign-in or linking service read: tokens and a profile take a few KiB
 * (an Xbox token answer about 2 KiB, a Minecraft profile with its skins about 1 KiB).
 */
export const IDENTITY_MAX_BYTES = 1024 * 1024;

/** The body as JSON within the identity bound; a larger or unreadable one rejects. */
export function identityJson(response: Response, url = ""): Promise<unknown> {
  return boundedJson(response, IDENTITY_MAX_BYTES, url);
}

/** The body as text within the identity bound. */
export function identityText(response: Response, url = ""): Promise<string> {
  return boundedText(response, IDENTITY_MAX_BYTES, url);
}

/** The body read as JSON; null when it cannot be read, is not JSON or is past the identity bound. */
export async function jsonOrNull(response: Response): Promise<unknown> {
  try {
    return await identityJson(response);
  } catch {
    return null;
  }
}
