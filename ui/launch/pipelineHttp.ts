// The install pipeline's HTTP requests: the loadout manifest from the server's own service
// (with its session token) and the version services (never with it).

import { VERSION_FILE_MAX_BYTES, type VersionHttp } from "../content/versionHttp";
import { localManifestAt, MANIFEST_MAX_BYTES } from "../servers/manifest";
import { boundedJson, boundedText, discardBody, shellFetch, type FetchLike } from "../shell/http";
import { sameOrigin } from "../shell/serviceUrls";

export type PipelineHttp = VersionHttp;

export interface PipelineHttpOptions {
  /** The web origin of the loadout's server; its session token goes only there. */
  origin?: string;
  token?: string | null;
  fetch?: FetchLike;
}

function statusError(url: string, status: number): Error {
  return new Error(`GET ${url} responded ${status}`);
}

export function createPipelineHttp(options: PipelineHttpOptions = {}): PipelineHttp {
  const fetchFn = options.fetch ?? shellFetch;
  const token = options.token ?? null;
  const fromOwnServer = (url: string) => sameOrigin(url, options.origin ?? "");

  const headersFor = (url: string): Record<string, string> =>
    token && fromOwnServer(url) ? { Authorization: `Bearer ${token}` } : {};

  // The server's own answers are its loadout manifests; everything else is a version service's.
  const boundOf = (url: string) => (fromOwnServer(url) ? MANIFEST_MAX_BYTES : VERSION_FILE_MAX_BYTES);

  const get = async (url: string): Promise<Response> => {
    const response = await fetchFn(url, { method: "GET", headers: headersFor(url), maxBody: boundOf(url) });
    if (!response.ok) {
      discardBody(response);
      throw statusError(url, response.status);
    }
    return response;
  };

  return {
    async getJson(url) {
      // A manifest the page built itself is never on the server.
      const local = fromOwnServer(url) ? localManifestAt(url) : null;
      if (local) return local;
      return boundedJson(await get(url), boundOf(url), url);
    },
    async getText(url) {
      return boundedText(await get(url), boundOf(url), url);
    },
    async getContentLength(url) {
      const response = await fetchFn(url, { method: "HEAD", headers: headersFor(url) });
      if (!response.ok) return null;
      const length = response.headers.get("content-length")?.trim() ?? "";
      if (!/^\d+$/.test(length)) return null;
      const value = Number(length);
      return Number.isFinite(value) ? value : null;
    },
  };
}
