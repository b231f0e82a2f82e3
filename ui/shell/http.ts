// A fetch-like function over the shell's HTTP facility. Inside the shell every HTTP request of the
// page goes through the native side, which holds the allow list and the cookie jar; outside the
// shell the browser's own fetch is used.
//
// Facility protocol (all bodies travel as base64 text):
//   "plugin:http|fetch"        {clientConfig: {method, url, headers: [name, value][], data: base64|null,
//                                connectTimeout: ms|null, redirect: "follow"|"error"|"manual",
//                                maxBody: bytes|null}}
//                              -> request id; the transfer starts at once. A URL outside the allow list
//                                 rejects here ("url not allowed: <url without query>"). An answer body
//                                 past maxBody (at most 64 MiB, the default) fails the request with
//                                 "{host} sent an answer larger than {n} MiB" and ends its transfer.
//   "plugin:http|fetch_send"   {rid}  -> {status, statusText, url, headers: [name, value][], rid} once the
//                                 final response's head arrived. Redirects are followed natively
//                                 (each hop checked against the allow list) unless redirect says
//                                 otherwise; "manual" answers the 3xx response itself. Set-Cookie
//                                 headers are never shown: the native cookie jar keeps them.
//   "plugin:http|fetch_read_body" {rid} -> {data: base64, done: boolean}: what arrived since the last
//                                 read (at most 1 MiB), waiting when nothing did. After done the id is gone.
//   "plugin:http|fetch_cancel" {rid}      ends the request; a waiting fetch_send/fetch_read_body rejects
//   "plugin:http|fetch_cancel_body" {rid} drops a response body that will not be read
// Both cancels answer null, also for an id that is already gone.

import { noteHostAnswered } from "./networkFailure";
import { invoke, isDesktopShell } from "./bridge";
import { keptForPageLife } from "./pageLife";

interface FetchSendAnswer {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

interface ReadBodyAnswer {
  data: string;
  done: boolean;
}

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) {
    binary += String.fromCharCode(...bytes.subarray(i, i + step));
  }
  return btoa(binary);
}

function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) out[i] = binary.charCodeAt(i);
  return out;
}

/** Tells the native side to drop a response body; it answers null even for an id already gone. */
function cancelBody(rid: number): void {
  void invoke("plugin:http|fetch_cancel_body", { rid }).catch(() => {});
}

// A body the page never reads nor cancels would hold its native transfer (and connection) for
// good; once its stream is unreachable the native side is told to drop it. A body that ended
// (read to the end, failed or cancelled) is taken off again, so it is not dropped twice.
let unreadBodies: FinalizationRegistry<number> | null | undefined;
keptForPageLife(() => {
  unreadBodies = undefined;
});

function unreadBodyRegistry(): FinalizationRegistry<number> | null {
  unreadBodies ??= typeof FinalizationRegistry === "undefined" ? null : new FinalizationRegistry<number>(cancelBody);
  return unreadBodies;
}

// Bodies being read. A Response's own body stream may be a wrapper around the one handed to it
// (WebKit's is): while the page reads through the wrapper, nothing the collector sees holds ours,
// and it would be dropped mid-answer. Once its first chunk is asked for, the page owns its end.
let bodiesBeingRead = new Set<ReadableStream<Uint8Array>>();
keptForPageLife(() => {
  bodiesBeingRead = new Set();
});

/** The fetch function shape every module takes so tests can hand in their own. */
export type FetchLike = (input: string, init?: ShellFetchInit) => Promise<Response>;

/** Drops a body the caller will not read: unread, it would hold its native request open until collected. */
export function discardBody(response: Response): void {
  void response.body?.cancel().catch(() => {});
}

export function abortError(): DOMException {
  return new DOMException("The operation was aborted.", "AbortError");
}

export interface ShellFetchInit extends RequestInit {
  /** Connect time-out in milliseconds (none by default). */
  connectTimeout?: number;
  /**
   * The most body bytes the caller takes; the native side stops the transfer past it (and past
   * 64 MiB whatever is asked). Read the body with `boundedText`/`boundedJson` and the same bound,
   * so the browser's fetch outside the shell keeps it too.
   */
  maxBody?: number;
}

const MIB = 1024 * 1024;

function sizeText(bytes: number): string {
  if (bytes % MIB === 0) return `${bytes / MIB} MiB`;
  if (bytes % 1024 === 0) return `${bytes / 1024} KiB`;
  return `${bytes} bytes`;
}

/** "{host} sent an answer larger than {n} MiB", as the native fetch words it. */
export function answerTooLargeText(url: string, maxBody: number): string {
  let host = url;
  try {
    host = new URL(url).hostname;
  } catch {
    // not an address: name it as given
  }
  return `${host} sent an answer larger than ${sizeText(maxBody)}`;
}

/**
 * The body's bytes, failing (and cancelling the rest) as soon as more than `maxBody` arrived or
 * its Content-Length announces more. The failure names the host that answered (`url` when the
 * response does not say).
 */
export async function boundedBytes(response: Response, maxBody: number, url = ""): Promise<Uint8Array> {
  const tooLarge = () => new TypeError(answerTooLargeText(response.url || url, maxBody));
  const announced = Number(response.headers.get("content-length") ?? "");
  if (Number.isFinite(announced) && announced > maxBody && !response.headers.has("content-encoding")) {
    discardBody(response);
    throw tooLarge();
  }
  if (!response.body) return new Uint8Array(0);
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > maxBody) {
      void reader.cancel().catch(() => {});
      throw tooLarge();
    }
    chunks.push(value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.byteLength;
  }
  return out;
}

export async function boundedText(response: Response, maxBody: number, url = ""): Promise<string> {
  return new TextDecoder().decode(await boundedBytes(response, maxBody, url));
}

/** The body as JSON (a SyntaxError when it is not), read within `maxBody`. */
export async function boundedJson(response: Response, maxBody: number, url = ""): Promise<unknown> {
  return JSON.parse(await boundedText(response, maxBody, url)) as unknown;
}

async function shellFetchNative(input: string | URL | Request, init: ShellFetchInit = {}): Promise<Response> {
  const request = new Request(input, init);
  const signal = init.signal ?? null;
  if (signal?.aborted) throw abortError();

  const headers: [string, string][] = [];
  request.headers.forEach((value, name) => headers.push([name, value]));
  const body = request.body ? new Uint8Array(await request.arrayBuffer()) : null;

  const rid = await invoke<number>("plugin:http|fetch", {
    clientConfig: {
      method: request.method,
      url: request.url,
      headers,
      data: body ? toBase64(body) : null,
      connectTimeout: init.connectTimeout ?? null,
      redirect: request.redirect,
      maxBody: init.maxBody ?? null,
    },
  });

  const onAbort = () => void invoke("plugin:http|fetch_cancel", { rid }).catch(() => {});
  signal?.addEventListener("abort", onAbort, { once: true });

  let head: FetchSendAnswer;
  try {
    head = await invoke<FetchSendAnswer>("plugin:http|fetch_send", { rid });
  } catch (error) {
    if (signal?.aborted) throw abortError();
    throw new TypeError(String(error));
  } finally {
    signal?.removeEventListener("abort", onAbort);
  }
  noteHostAnswered(request.url);
  if (signal?.aborted) {
    cancelBody(head.rid);
    throw abortError();
  }

  const responseRid = head.rid;
  const nullBody = [101, 103, 204, 205, 304].includes(head.status) || request.method === "HEAD";
  let stream: ReadableStream<Uint8Array> | null = null;
  if (nullBody) {
    cancelBody(responseRid);
  } else {
    const registration = {};
    const ended = () => {
      unreadBodyRegistry()?.unregister(registration);
      if (stream) bodiesBeingRead.delete(stream);
    };
    stream = new ReadableStream<Uint8Array>({
      async pull(controller) {
        if (stream) bodiesBeingRead.add(stream);
        if (signal?.aborted) {
          ended();
          controller.error(abortError());
          cancelBody(responseRid);
          return;
        }
        try {
          const chunk = await invoke<ReadBodyAnswer>("plugin:http|fetch_read_body", { rid: responseRid });
          if (chunk.data.length > 0) controller.enqueue(fromBase64(chunk.data));
          if (chunk.done) {
            ended();
            controller.close();
          }
        } catch (error) {
          ended();
          controller.error(new TypeError(String(error)));
        }
      },
      cancel() {
        ended();
        cancelBody(responseRid);
      },
    });
    unreadBodyRegistry()?.register(stream, responseRid, registration);
  }

  const response = new Response(stream, {
    status: head.status,
    statusText: head.statusText,
    headers: head.headers,
  });
  Object.defineProperty(response, "url", { value: head.url });
  return response;
}

/** The page's fetch: the shell's HTTP facility inside the shell, the browser's fetch outside. */
export function shellFetch(input: string | URL | Request, init?: ShellFetchInit): Promise<Response> {
  if (isDesktopShell()) return shellFetchNative(input, init);
  return fetch(input, init).then((response) => {
    noteHostAnswered(response.url || (input instanceof Request ? input.url : String(input)));
    return response;
  });
}
