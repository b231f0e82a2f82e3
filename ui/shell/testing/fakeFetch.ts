// A routing fake of fetch that records every request, and the answers tests route to.

import { abortError } from "../http";

export interface RecordedRequest {
  method: string;
  url: string;
  headers: Record<string, string>;
  body: string | null;
}

export type Route = (request: RecordedRequest) => Response | Promise<Response>;

export interface FakeFetch {
  (input: string, init?: RequestInit): Promise<Response>;
  requests: RecordedRequest[];
  routes: Map<string, Route>;
}

/**
 * A fetch that answers from routes keyed "METHOD url" and records every request. An unrouted
 * request fails like an unreachable host.
 */
export function fakeFetch(routes: Record<string, Route> = {}): FakeFetch {
  const table = new Map(Object.entries(routes));
  const requests: RecordedRequest[] = [];
  const fn = (async (input: string, init: RequestInit = {}) => {
    const headers: Record<string, string> = {};
    new Headers(init.headers).forEach((value, name) => {
      headers[name] = value;
    });
    const request: RecordedRequest = {
      method: init.method ?? "GET",
      url: input,
      headers,
      body: typeof init.body === "string" ? init.body : null,
    };
    requests.push(request);
    if (init.signal?.aborted) throw abortError();
    const route = table.get(`${request.method} ${input}`);
    if (!route) throw new TypeError(`fetch failed: ${input}`);
    return route(request);
  }) as FakeFetch;
  fn.requests = requests;
  fn.routes = table;
  return fn;
}

/** A JSON answer. */
export function json(value: unknown, status = 200): Response {
  return new Response(JSON.stringify(value), { status, headers: { "content-type": "application/json" } });
}

/** A plain text answer. */
export function text(body: string, status = 200): Response {
  return new Response(body, { status });
}
