// The HTTP requests version resolution makes. The install pipeline's fetcher implements them;
// tests pass their own.

export interface VersionHttp {
  /** GET as JSON; rejects "GET {url} responded {status}" for an answer that is not OK. */
  getJson(url: string): Promise<unknown>;
  /** GET as text; the same rejection. */
  getText(url: string): Promise<string>;
  /** HEAD: the "content-length" of an OK answer, or null. A transport failure rejects. */
  getContentLength(url: string): Promise<number | null>;
}
