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
