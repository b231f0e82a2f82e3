// The Meridia directory: the listing of servers and ingest nodes, the hook that holds it for the
// whole page, and the browse screen's filters and sorts.

import { useCallback, useEffect, useState } from "react";
import { isDesktopShell } from "../shell/bridge";
import { boundedJson, discardBody, shellFetch, type FetchLike } from "../shell/http";
import { hexColour } from "../kit/tileColors";
import { isRecord, textOf } from "../shell/jsonReaders";
import { noSooner } from "../shell/retryPace";
import { serviceUrl } from "../shell/serviceUrls";

export interface DirectoryLocation {
  region: string;
  locality?: string;
  subdivisionCode?: string;
  countryCode?: string;
}

/** One listed server (a vantor). */
export interface DirectoryEntry {
  id: string;
  name: string;
  vibe: string;
  serverLocation: DirectoryLocation;
  communityLocation?: DirectoryLocation;
  lat: number | null;
  lon: number | null;
  online: number;
  cap: number;
  /** False marks the server as down; absent counts as up. */
  isOnline?: boolean;
  joinPolicy: string;
  lastIngestNode: string | null;
  /** The server's web service (absolute address), or "". */
  publicUrl: string;
  mcAddress: string;
  mcVersion: string;
  color: string;
}

/** One of the directory's listening posts. */
export interface DirectoryNode {
  code: string;
  locality: string;
  lat: number;
  lon: number;
}

export interface DirectoryListing {
  vantors: DirectoryEntry[];
  nodes?: DirectoryNode[];
}

export type RegionId = "na" | "sa" | "eu" | "uk" | "africa" | "asia" | "oce" | "other";
export type SizeBucketId = "any" | "small" | "medium" | "big";
export type DirectorySortId = "online" | "biggest" | "az";
export type DirectorySource = "loading" | "live" | "offline";

export interface DirectoryFilters {
  query: string;
  /** "any" or a region id. */
  region: string;
  size: string;
}

export const initialDirectoryFilters: Readonly<DirectoryFilters> = Object.freeze({ query: "", region: "any", size: "any" });
export const initialDirectorySort: DirectorySortId = "online";

/** Regions in the order of the region menu. */
export const regionLabels: readonly { id: RegionId; label: string }[] = Object.freeze([
  { id: "na", label: "North America" },
  { id: "sa", label: "South America" },
  { id: "eu", label: "Europe" },
  { id: "uk", label: "United Kingdom" },
  { id: "africa", label: "Africa" },
  { id: "asia", label: "Asia" },
  { id: "oce", label: "Oceania" },
  { id: "other", label: "Other" },
]);

/** The label of a region id; "" for an id outside the table. */
export function regionLabel(id: string): string {
  return regionLabels.find((region) => region.id === id)?.label ?? "";
}

export const sizeBuckets: readonly { id: SizeBucketId; label: string }[] = Object.freeze([
  { id: "any", label: "Any size" },
  { id: "small", label: "Up to 16" },
  { id: "medium", label: "17 to 40" },
  { id: "big", label: "Over 40" },
]);

export const directorySorts: readonly { id: DirectorySortId; label: string }[] = Object.freeze([
  { id: "online", label: "Most players online" },
  { id: "biggest", label: "Biggest capacity" },
  { id: "az", label: "A to Z" },
]);

// ---------------------------------------------------------------------------------------------
// Reading the listing

function finiteOr<T>(value: unknown, fallback: T): number | T {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

function readLocation(value: unknown): DirectoryLocation | null {
  if (!isRecord(value) || typeof value.region !== "string") return null;
  const location: DirectoryLocation = { region: value.region };
  if (typeof value.locality === "string") location.locality = value.locality;
  if (typeof value.subdivisionCode === "string") location.subdivisionCode = value.subdivisionCode;
  if (typeof value.countryCode === "string") location.countryCode = value.countryCode;
  return location;
}

/**
 * A listed server, or null when it lacks what identifies and places it (a text id, a text
 * name, a server location with a region). Other fields of the wrong type take harmless
 * defaults, so one odd entry never breaks a screen; keys the page does not read are kept.
 */
export function readDirectoryEntry(value: unknown): DirectoryEntry | null {
  if (!isRecord(value)) return null;
  if (typeof value.id !== "string" || value.id.length === 0 || typeof value.name !== "string") return null;
  const serverLocation = readLocation(value.serverLocation);
  if (!serverLocation) return null;
  const entry: DirectoryEntry = {
    ...value,
    id: value.id,
    name: value.name,
    vibe: textOf(value.vibe),
    serverLocation,
    lat: finiteOr(value.lat, null),
    lon: finiteOr(value.lon, null),
    online: finiteOr(value.online, 0),
    cap: finiteOr(value.cap, 0),
    joinPolicy: textOf(value.joinPolicy),
    lastIngestNode: typeof value.lastIngestNode === "string" ? value.lastIngestNode : null,
    publicUrl: textOf(value.publicUrl),
    mcAddress: textOf(value.mcAddress),
    mcVersion: textOf(value.mcVersion),
    // Only a hex colour is kept: the text becomes a style value.
    color: hexColour(value.color) ?? "",
  };
  const communityLocation = readLocation(value.communityLocation);
  if (communityLocation) entry.communityLocation = communityLocation;
  else delete entry.communityLocation;
  if (typeof value.isOnline === "boolean") entry.isOnline = value.isOnline;
  else delete entry.isOnline;
  return entry;
}

function readDirectoryNode(value: unknown): DirectoryNode | null {
  if (!isRecord(value) || typeof value.code !== "string" || value.code.length === 0) return null;
  const lat = finiteOr(value.lat, null);
  const lon = finiteOr(value.lon, null);
  if (lat === null || lon === null) return null;
  return { code: value.code, locality: textOf(value.locality), lat, lon };
}

/** The usable part of a listing: anything that is not a list reads as empty, odd elements are dropped. */
export function readDirectoryListing(value: unknown): DirectoryListing & { nodes: DirectoryNode[] } {
  const listing = isRecord(value) ? value : {};
  const vantors = Array.isArray(listing.vantors) ? listing.vantors : [];
  const nodes = Array.isArray(listing.nodes) ? listing.nodes : [];
  return {
    vantors: vantors.map(readDirectoryEntry).filter((entry): entry is DirectoryEntry => entry !== null),
    nodes: nodes.map(readDirectoryNode).filter((node): node is DirectoryNode => node !== null),
  };
}

// ---------------------------------------------------------------------------------------------
// Fetching

/** The page-relative path a plain browser asks; the development server forwards it. */
export const developmentDirectoryPath = "/meridia-api/api/directory";

/** Where the listing is asked: the maker's service inside the shell, the development path outside. */
export function directoryUrl(desktop: boolean = isDesktopShell()): string {
  return desktop ? serviceUrl("/api/directory") : developmentDirectoryPath;
}

/** The largest directory listing read: thousands of servers fit in a few MiB. */
export const DIRECTORY_MAX_BYTES = 8 * 1024 * 1024;

export interface DirectoryFetchOptions {
  fetch?: FetchLike;
}

/** The directory listing. Rejects on a status other than 2xx, a network failure or a body that is not JSON. */
export async function fetchDirectory(
  signal?: AbortSignal,
  options: DirectoryFetchOptions = {},
): Promise<DirectoryListing & { nodes: DirectoryNode[] }> {
  const fetchFn = options.fetch ?? shellFetch;
  const url = directoryUrl();
  const response = await fetchFn(url, { method: "GET", signal, maxBody: DIRECTORY_MAX_BYTES });
  if (!response.ok) {
    discardBody(response);
    throw new Error(`Meridia directory responded ${response.status}`);
  }
  return readDirectoryListing(await boundedJson(response, DIRECTORY_MAX_BYTES, url));
}

// ---------------------------------------------------------------------------------------------
// The page's one listing

export interface DirectoryState {
  vantors: DirectoryEntry[];
  nodes: DirectoryNode[];
  source: DirectorySource;
  error: unknown;
  retry: () => void;
}

type DirectoryData = Omit<DirectoryState, "retry">;

/**
 * Holds the listing for the page's life: fetched once when mounted, and again for each
 * `retry()`. A new attempt or unmounting aborts the request in flight, whose answer then
 * changes nothing.
 */
export function useDirectory(
  load: (signal: AbortSignal) => Promise<DirectoryListing> = (signal) => fetchDirectory(signal),
  /** The listing is asked for only once this holds (it stays "loading" meanwhile). */
  start = true,
): DirectoryState {
  const [attempt, setAttempt] = useState(0);
  const [data, setData] = useState<DirectoryData>({ vantors: [], nodes: [], source: "loading", error: null });

  useEffect(() => {
    if (!start) return;
    const controller = new AbortController();
    setData((previous) =>
      previous.source === "loading" && previous.error === null ? previous : { ...previous, source: "loading", error: null },
    );
    // A retry shows its "loading" state at least a moment, however fast the answer.
    const loading = load(controller.signal);
    (attempt > 0 ? noSooner(loading) : loading).then(
      (listing) => {
        if (controller.signal.aborted) return;
        setData({ vantors: listing.vantors, nodes: listing.nodes ?? [], source: "live", error: null });
      },
      (error: unknown) => {
        if (controller.signal.aborted) return;
        setData({ vantors: [], nodes: [], source: "offline", error });
      },
    );
    return () => controller.abort();
    // `load` is read once per attempt: a caller passing a new function each render must not
    // refetch the listing on every render.
  }, [attempt, start]);

  const retry = useCallback(() => setAttempt((count) => count + 1), []);
  return { ...data, retry };
}

// ---------------------------------------------------------------------------------------------
// Filters and sorts

/** True when the capacity belongs to the size bucket; any unknown id matches every capacity. */
export function matchesSizeBucket(cap: number, bucket: string): boolean {
  switch (bucket) {
    case "small":
      return cap <= 16;
    case "medium":
      return cap > 16 && cap <= 40;
    case "big":
      return cap > 40;
    default:
      return true;
  }
}

function matchesQuery(entry: DirectoryEntry, query: string): boolean {
  const needle = query.trim().toLowerCase();
  if (needle.length === 0) return true;
  const haystack = [entry.name, entry.vibe, entry.serverLocation?.locality ?? ""]
    .map((part) => (typeof part === "string" ? part : ""))
    .join(" ")
    .toLowerCase();
  return haystack.includes(needle);
}

/** The entries that pass the text, region and size filters, in their given order. */
export function filterDirectory(entries: readonly DirectoryEntry[], filters: DirectoryFilters): DirectoryEntry[] {
  return entries.filter(
    (entry) =>
      matchesQuery(entry, filters.query) &&
      (filters.region === "any" || entry.serverLocation?.region === filters.region) &&
      matchesSizeBucket(entry.cap, filters.size),
  );
}

function count(value: number): number {
  return Number.isFinite(value) ? value : 0;
}

const nameCollator = new Intl.Collator();

/** A sorted copy (stable: ties keep the service's order); an unknown sort id leaves it unsorted. */
export function sortDirectory(entries: readonly DirectoryEntry[], sort: string): DirectoryEntry[] {
  const copy = [...entries];
  switch (sort) {
    case "online":
      return copy.sort((a, b) => {
        const upA = a.isOnline !== false ? 0 : 1;
        const upB = b.isOnline !== false ? 0 : 1;
        return upA - upB || count(b.online) - count(a.online);
      });
    case "biggest":
      return copy.sort((a, b) => count(b.cap) - count(a.cap));
    case "az":
      return copy.sort((a, b) => nameCollator.compare(a.name, b.name));
    default:
      return copy;
  }
}

/** The regions, in menu order, that at least one entry is in. */
export function listedRegions(entries: readonly DirectoryEntry[]): RegionId[] {
  const present = new Set(entries.map((entry) => entry.serverLocation?.region));
  return regionLabels.filter((region) => present.has(region.id)).map((region) => region.id);
}
