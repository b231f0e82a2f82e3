// Addresses inside the maker's web service, all formed from its base address (a build setting).

import { buildSettings } from "./buildSettings";

/** An absolute path ("/terms", "/privacy", ...) on the maker's service. */
export function serviceUrl(path: string, base: string = buildSettings.serviceBaseUrl): string {
  return new URL(path, base).toString();
}

/** The skin image of a player, by uuid or (without one) by name. */
export function skinImageUrl(uuidOrName: string, base: string = buildSettings.serviceBaseUrl): string {
  return serviceUrl(`/api/skin/${encodeURIComponent(uuidOrName)}`, base);
}

/** A directory server's page on the maker's web site. */
export function serverPageUrl(entryId: string, base: string = buildSettings.serviceBaseUrl): string {
  return serviceUrl(`/b/${entryId}`, base);
}

/** The URL's origin, or null when it is no URL or its origin is opaque. */
export function originOf(text: string): string | null {
  if (text.length === 0) return null;
  try {
    const origin = new URL(text).origin;
    // Opaque origins (file:, data:, unknown schemes, ...) all serialise as "null"; two of them
    // are never the same origin, so they must never match each other.
    return origin === "null" ? null : origin;
  } catch {
    return null;
  }
}

/** True when both texts are URLs with the same (non-opaque) origin. */
export function sameOrigin(a: string, b: string): boolean {
  const left = originOf(a);
  return left !== null && left === originOf(b);
}
