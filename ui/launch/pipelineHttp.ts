// The install pipeline's HTTP requests: the loadout manifest from the server's own service
// (with its session token) and the version services (never with it).

import type { VersionHttp } from "../content/versionHttp";
import { localManifest } from "../servers/manifest";
import { shellFetch } from "../shell/http";

export type PipelineHttp = VersionHttp;

export type FetchFn = (input: string, init?: RequestInit) => Promise<Response>;

export interface PipelineHttpOptions {
  /** The web origin of the loadout's server; its session token goes only there. */
  origin?: string;
  token?: string | null;
  fetch?: FetchFn;
  /** The manifests the page built itself; defaults to the page's cache. */
  localManifest?: (target: { vantorOrigin: string; loadoutId: string }) => unknown;
}

const MANIFEST_PATH = /^\/i\/([^/]+)\/manifest\.json$/;

function originOf(url: string): string | null {
  try {
    return new URL(url).origin;
  } catch {
    return null;
  }
}

function statusError(url: string, status: number): Error {
  return new Error(`GET ${url} responded ${status}`);
}

export function createPipelineHttp(options: PipelineHttpOptions = {}): PipelineHttp {
  const fetchFn: FetchFn = options.fetch ?? ((input, init) => shellFetch(input, init));
  const lookup = options.localManifest ?? localManifest;
  const origin = options.origin ? originOf(options.origin) : null;
  const token = origin && options.token ? options.token : null;

  const headersFor = (url: string): Record<string, string> =>
    token && originOf(url) === origin ? { Authorization: `Bearer ${token}` } : {};

  const locallyBuilt = (url: string): unknown => {
    if (!origin) return undefined;
    let parsed: URL;
    try {
      parsed = new URL(url);
    } catch {
      return undefined;
    }
    if (parsed.origin !== origin) return undefined;
    const match = MANIFEST_PATH.exec(parsed.pathname);
    if (!match) return undefined;
    let loadoutId: string;
    try {
      loadoutId = decodeURIComponent(match[1] ?? "");
    } catch {
      return undefined;
    }
    return lookup({ vantorOrigin: origin, loadoutId }) ?? undefined;
  };

  const get = async (url: string): Promise<Response> => {
    const response = await fetchFn(url, { method: "GET", headers: headersFor(url) });
    if (response.status < 200 || response.status > 299) {
      void response.body?.cancel().catch(() => {});
      throw statusError(url, response.status);
    }
    return response;
  };

  return {
    async getJson(url) {
      const local = locallyBuilt(url);
      if (local !== undefined) return local;
      const body = await (await get(url)).text();
      return JSON.parse(body) as unknown;
    },
    async getText(url) {
      return (await get(url)).text();
    },
    async getContentLength(url) {
      const response = await fetchFn(url, { method: "HEAD", headers: headersFor(url) });
      if (response.status < 200 || response.status > 299) return null;
      const length = response.headers.get("content-length")?.trim() ?? "";
      if (!/^\d+$/.test(length)) return null;
      const value = Number(length);
      return Number.isFinite(value) ? value : null;
    },
  };
}
