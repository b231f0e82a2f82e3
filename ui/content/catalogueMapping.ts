// Shared pieces of the two catalogue clients: readers for their answers (every field is checked
// for its type, so a missing or odd field maps to the record's default instead of leaking a
// wrong type) and the parallel project lookup.

import { ModProviderNotFoundError } from "../servers/providers";
import type { CatalogueProject } from "./catalogueTypes";

export type JsonRecord = Record<string, unknown>;

export function isJsonRecord(value: unknown): value is JsonRecord {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The value when it is a text, else the fallback. */
export function textOf(value: unknown, fallback = ""): string {
  return typeof value === "string" ? value : fallback;
}

/** The value when it is a non-empty text, else null. */
export function nonEmptyText(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

/** The first argument that is a non-empty text, else the fallback. */
export function firstText(values: readonly unknown[], fallback = ""): string {
  for (const value of values) {
    if (typeof value === "string" && value !== "") return value;
  }
  return fallback;
}

/** The value when it is a finite number, else 0. */
export function countOf(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/** The value when it is a finite number, else the fallback. */
export function numberOr(value: unknown, fallback: number): number {
  return typeof value === "number" && Number.isFinite(value) ? value : fallback;
}

/** The text elements of a list; null when the value is not a list. */
export function textList(value: unknown): string[] | null {
  if (!Array.isArray(value)) return null;
  return value.filter((item): item is string => typeof item === "string");
}

/** The object elements of a list; an empty list when the value is not a list. */
export function recordList(value: unknown): JsonRecord[] {
  return Array.isArray(value) ? value.filter(isJsonRecord) : [];
}

/** A number or text id as text; "" for anything else. */
export function idText(value: unknown): string {
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return typeof value === "string" ? value : "";
}

/**
 * Looks up each distinct non-blank id or slug at once; an unknown one maps to null, any other
 * failure fails the whole lookup.
 */
export async function resolveEachProject(
  idsOrSlugs: readonly string[],
  getProject: (idOrSlug: string) => Promise<CatalogueProject>,
): Promise<Map<string, CatalogueProject | null>> {
  const distinct = [...new Set(idsOrSlugs.filter((id) => id.trim() !== ""))];
  const found = await Promise.all(
    distinct.map(async (id): Promise<[string, CatalogueProject | null]> => {
      try {
        return [id, await getProject(id)];
      } catch (error) {
        if (error instanceof ModProviderNotFoundError) return [id, null];
        throw error;
      }
    }),
  );
  return new Map(found);
}

/** A base address without its trailing slashes, so paths can be appended as text. */
export function withoutTrailingSlash(address: string): string {
  return address.replace(/\/+$/, "");
}
