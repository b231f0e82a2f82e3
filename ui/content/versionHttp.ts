// The HTTP requests version resolution makes. The install pipeline's fetcher implements them;
// tests pass their own.

/**
 * The largest answer of a version service read: the Minecraft version list is a few hundred KiB,
 * an asset index half a MiB (the largest, 1.21's, 508,156 bytes), a version file under 70 KiB.
 */
export const VERSION_FILE_MAX_BYTES = 16 * 1024 * 1024;

export interface VersionHttp {
  /** GET as JSON; rejects "GET {url} responded {status}" for an answer that is not OK. */
  getJson(url: string): Promise<unknown>;
  /** GET as text; the same rejection. */
  getText(url: string): Promise<string>;
  /** HEAD: the "content-length" of an OK answer, or null. A transport failure rejects. */
  getContentLength(url: string): Promise<number | null>;
}
