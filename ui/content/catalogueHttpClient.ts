// The one JSON-over-HTTP client of the mod catalogues. Every cross-cutting rule of catalogue
// traffic lives here: a short answer cache, one network request for identical requests in
// flight, a time-out to the response head, a bounded retry for rate limits and server errors,
// and a pause of our own when the catalogue says few requests remain in its window. It knows
// nothing of projects or versions.

import {
  ModProviderError,
  ModProviderNotFoundError,
  ModProviderRateLimitedError,
} from "../loadout/providers";
import { buildSettings } from "../shell/buildSettings";
import { boundedText, shellFetch } from "../shell/http";

export interface CatalogueResponse {
  status: number;
  /** Header names are lower-cased. */
  headers: Record<string, string>;
  /** Reads the body as text; call at most once. */
  text(): Promise<string>;
  /** Lets go of a body that will not be read. */
  discard?(): void;
}

export interface CatalogueRequestInit {
  method: string;
  headers: Record<string, string>;
  signal: AbortSignal;
  body?: string;
}

export type CatalogueFetcher = (url: string, init: CatalogueRequestInit) => Promise<CatalogueResponse>;

export interface CatalogueErrorFactories {
  notFound(resource: string): Error;
  rateLimited(message: string, retryAfterMs: number): Error;
  error(message: string, detail?: unknown): Error;
}

/** What a failed status carries besides its message. */
export interface CatalogueHttpDetail {
  status: number;
  body: string;
}

export interface CatalogueHttpClientOptions {
  baseUrl: string;
  /** Catalogue name used in messages ("modrinth", "curseforge"). */
  label: string;
  headers?: Record<string, string>;
  cacheTtlMs?: number;
  rateLimitFloor?: number;
  requestTimeoutMs?: number;
  /** Further attempts after the first. */
  maxRetries?: number;
  fetcher?: CatalogueFetcher;
  now?: () => number;
  errors?: CatalogueErrorFactories;
}

/**
 * The largest catalogue answer read. A search page or a popular project's version list (over a
 * thousand versions with their files and game versions) takes a few MiB at most.
 */
export const CATALOGUE_MAX_BYTES = 32 * 1024 * 1024;

/**
 * The transport of the catalogue clients: the shell's HTTP fetch inside the shell (so the
 * allow list applies), the browser's fetch outside.
 */
export const catalogueFetch: CatalogueFetcher = async (url, init) => {
  const response = await shellFetch(url, {
    method: init.method,
    headers: init.headers,
    signal: init.signal,
    ...(init.body !== undefined ? { body: init.body } : {}),
  });
  const headers: Record<string, string> = {};
  response.headers.forEach((value, name) => {
    headers[name.toLowerCase()] = value;
  });
  return {
    status: response.status,
    headers,
    text: () => boundedText(response, CATALOGUE_MAX_BYTES, url),
    discard: () => {
      void response.body?.cancel().catch(() => {});
    },
  };
};

/** A query string from pairs in the given order, every key and value URI-encoded. */
export function queryString(pairs: readonly (readonly [string, string | number])[]): string {
  if (pairs.length === 0) return "";
  return `?${pairs.map(([key, value]) => `${encodeURIComponent(key)}=${encodeURIComponent(String(value))}`).join("&")}`;
}

/** The User-Agent a catalogue client sends when its maker names none. */
export function defaultCatalogueUserAgent(): string {
  return `Vantor (${buildSettings.serviceBaseUrl})`;
}

/** The provider family's errors, which every catalogue client raises unless it names its own. */
export const familyErrors: CatalogueErrorFactories = {
  notFound: (resource) => new ModProviderNotFoundError(resource),
  rateLimited: (message, retryAfterMs) => new ModProviderRateLimitedError(message, retryAfterMs),
  error: (message, detail) => new ModProviderError(message, detail),
};

interface CacheEntry {
  value: unknown;
  expiresAt: number;
}

const DEFAULT_RETRY_AFTER_MS = 5_000;

function retryAfterMs(header: string | undefined): number {
  if (header === undefined) return DEFAULT_RETRY_AFTER_MS;
  // An empty value reads as 0; dates and negative values fall back to the default.
  const seconds = Number(header);
  return Number.isFinite(seconds) && seconds >= 0 ? seconds * 1000 : DEFAULT_RETRY_AFTER_MS;
}

async function bodyText(response: CatalogueResponse): Promise<string> {
  try {
    return await response.text();
  } catch {
    return "";
  }
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export class CatalogueHttpClient {
  private readonly baseUrl: string;
  private readonly label: string;
  private readonly cacheTtlMs: number;
  private readonly rateFloor: number;
  private readonly requestTimeoutMs: number;
  private readonly maxRetries: number;
  private readonly headers: Record<string, string>;
  private readonly fetcher: CatalogueFetcher;
  private readonly now: () => number;
  private readonly errors: CatalogueErrorFactories;
  private readonly cache = new Map<string, CacheEntry>();
  private readonly inflight = new Map<string, Promise<unknown>>();
  private nextAllowedAt = 0;

  constructor(options: CatalogueHttpClientOptions) {
    this.baseUrl = options.baseUrl;
    this.label = options.label;
    this.headers = { ...(options.headers ?? {}) };
    this.cacheTtlMs = options.cacheTtlMs ?? 60_000;
    this.rateFloor = options.rateLimitFloor ?? 30;
    this.requestTimeoutMs = options.requestTimeoutMs ?? 10_000;
    this.maxRetries = options.maxRetries ?? 2;
    this.fetcher = options.fetcher ?? catalogueFetch;
    this.now = options.now ?? Date.now;
    this.errors = options.errors ?? familyErrors;
  }

  get(path: string): Promise<unknown> {
    return this.cached("GET", path, undefined);
  }

  post(path: string, body: unknown): Promise<unknown> {
    return this.cached("POST", path, body);
  }

  /** Without a fragment empties the cache; with one drops every entry of that path. */
  invalidate(fragment?: string): void {
    if (fragment === undefined) {
      this.cache.clear();
      return;
    }
    const needle = ` ${fragment} `;
    for (const key of [...this.cache.keys()]) {
      if (key.includes(needle)) this.cache.delete(key);
    }
  }

  private cacheKey(method: string, path: string, body: unknown): string {
    return `${method} ${path} ${body === undefined ? "" : JSON.stringify(body)}`;
  }

  private cached(method: string, path: string, body: unknown): Promise<unknown> {
    const key = this.cacheKey(method, path, body);
    const hit = this.cache.get(key);
    if (hit && hit.expiresAt > this.now()) return Promise.resolve(hit.value);
    const pending = this.inflight.get(key);
    if (pending) return pending;

    const request = this.fetchWithRetry(method, path, body).then(
      (value) => {
        this.cache.set(key, { value, expiresAt: this.now() + this.cacheTtlMs });
        this.inflight.delete(key);
        return value;
      },
      (error: unknown) => {
        this.inflight.delete(key);
        throw error;
      },
    );
    this.inflight.set(key, request);
    return request;
  }

  private async fetchWithRetry(method: string, path: string, body: unknown): Promise<unknown> {
    for (let attempt = 0; attempt <= this.maxRetries; attempt += 1) {
      await this.respectRateLimit();
      try {
        return await this.fetchOnce(method, path, body);
      } catch (error) {
        if (error instanceof ModProviderNotFoundError) throw error;
        if (error instanceof ModProviderRateLimitedError) {
          this.nextAllowedAt = this.now() + error.retryAfterMs;
        } else if (!(error instanceof ModProviderError)) {
          // Network failures, the time-out's abort and unreadable JSON are not worth repeating.
          throw error;
        }
        if (attempt >= this.maxRetries) throw error;
      }
    }
    // Every attempt returns or throws, so only a client allowed no attempt at all gets here.
    throw this.errors.error(`${this.label} retries exhausted`);
  }

  private async respectRateLimit(): Promise<void> {
    const wait = this.nextAllowedAt - this.now();
    if (wait > 0) await sleep(wait);
  }

  private requestHeaders(hasBody: boolean): Record<string, string> {
    const headers: Record<string, string> = {};
    for (const [name, value] of Object.entries(this.headers)) {
      const lower = name.toLowerCase();
      if (lower === "accept" || (hasBody && lower === "content-type")) continue;
      headers[name] = value;
    }
    headers["Accept"] = "application/json";
    if (hasBody) headers["Content-Type"] = "application/json";
    return headers;
  }

  private async fetchOnce(method: string, path: string, body: unknown): Promise<unknown> {
    const hasBody = body !== undefined;
    const controller = new AbortController();
    let timer: ReturnType<typeof setTimeout> | undefined;
    // Settles with the abort at once, even if the transport is slow to notice the signal.
    const timedOut = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        controller.abort();
        reject(controller.signal.reason);
      }, this.requestTimeoutMs);
    });
    const init: CatalogueRequestInit = {
      method,
      headers: this.requestHeaders(hasBody),
      signal: controller.signal,
      ...(hasBody ? { body: JSON.stringify(body) } : {}),
    };

    let response: CatalogueResponse;
    try {
      response = await Promise.race([this.fetcher(this.baseUrl + path, init), timedOut]);
    } finally {
      clearTimeout(timer);
    }

    this.noteRateWindow(response.headers);

    const status = response.status;
    if (status === 200) return JSON.parse(await response.text()) as unknown;
    if (status === 404) {
      response.discard?.();
      throw this.errors.notFound(path);
    }
    if (status === 429) {
      response.discard?.();
      throw this.errors.rateLimited(
        `${this.label} rate-limited at ${path}`,
        retryAfterMs(response.headers["retry-after"]),
      );
    }
    const detail: CatalogueHttpDetail = { status, body: await bodyText(response) };
    if (status >= 500 && status <= 599) {
      throw this.errors.error(`${this.label} ${status} at ${path}`, detail);
    }
    throw this.errors.error(`${this.label} unexpected ${status} at ${path}`, detail);
  }

  private noteRateWindow(headers: Record<string, string>): void {
    const remainingText = headers["x-ratelimit-remaining"];
    if (remainingText === undefined || remainingText === "") return;
    const remaining = Number(remainingText);
    if (!Number.isFinite(remaining) || remaining >= this.rateFloor) return;
    const resetSeconds = Number(headers["x-ratelimit-reset"]);
    if (Number.isFinite(resetSeconds) && resetSeconds > 0) {
      this.nextAllowedAt = this.now() + resetSeconds * 1000;
    }
  }
}
