// Answers that never end, for the tests of the bounded readers.

import type { FetchLike, ShellFetchInit } from "../http";

const MIB = 1024 * 1024;
/** One write of the endless answer; a stream pulls one chunk ahead of its reader. */
export const CHUNK = 64 * 1024;

/** An answer that never ends ("[" and blanks), counting what its reader pulled. */
export function endlessAnswer(url: string, declared: number | null) {
  const pulled = { bytes: 0, cancelled: false };
  const head = new Uint8Array(CHUNK).fill(0x20);
  head[0] = 0x5b;
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      controller.enqueue(pulled.bytes === 0 ? head : new Uint8Array(CHUNK).fill(0x20));
      pulled.bytes += CHUNK;
    },
    cancel() {
      pulled.cancelled = true;
    },
  });
  const headers: Record<string, string> = { "content-type": "application/json" };
  if (declared !== null) headers["content-length"] = String(declared);
  const response = new Response(body, { status: 200, headers });
  Object.defineProperty(response, "url", { value: url });
  return { response, pulled };
}

interface Asked {
  url: string;
  init: ShellFetchInit | undefined;
}

export function endlessFetch(declared: number | null) {
  const asked: Asked[] = [];
  const pulls: ReturnType<typeof endlessAnswer>["pulled"][] = [];
  const fetch: FetchLike = (url, init) => {
    asked.push({ url, init });
    const { response, pulled } = endlessAnswer(url, declared);
    pulls.push(pulled);
    return Promise.resolve(response);
  };
  return { fetch, asked, pulls };
}

/** How an endless answer presents itself. */
export const lengths = [
  ["without a Content-Length", null],
  ["with a Content-Length past the bound", 192 * MIB],
  ["with a Content-Length that lies low", 100],
] as const;
