// Test helpers: a recording stand-in for the shell's injected bridge object, and a routing fake
// of fetch. Install the shell before importing the modules under test (after `vi.resetModules()`),
// since the page decides whether it runs inside the shell when its modules load.

export interface InvokeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface FakeShell {
  calls: InvokeCall[];
  handlers: Record<string, CommandHandler>;
  /** The commands called, in order. */
  commands(): string[];
  uninstall(): void;
}

/** Installs `window.__VANTOR_SHELL__`; a handler that throws a text rejects with that text. */
export function installFakeShell(handlers: Record<string, CommandHandler> = {}): FakeShell {
  const calls: InvokeCall[] = [];
  const shell = {
    async invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
      calls.push({ cmd, args });
      const handler = shell.handlers[cmd];
      if (!handler) throw `Command ${cmd} not found`;
      return handler(args);
    },
    channel: () => 1,
    closeChannel: () => {},
    handlers,
  };
  const target = globalThis as { window?: unknown };
  const previous = target.window;
  target.window = { __VANTOR_SHELL__: shell };
  return {
    calls,
    handlers,
    commands: () => calls.map((call) => call.cmd),
    uninstall() {
      target.window = previous;
    },
  };
}

/** A keyring stand-in for the three session commands. */
export function sessionCommands(store: Map<string, string>): Record<string, CommandHandler> {
  return {
    vantor_session_get: ({ origin }) => store.get(String(origin)) ?? null,
    vantor_session_set: ({ origin, token }) => {
      store.set(String(origin), String(token));
      return null;
    },
    vantor_session_clear: ({ origin }) => {
      store.delete(String(origin));
      return null;
    },
  };
}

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
    if (init.signal?.aborted) throw new DOMException("The operation was aborted.", "AbortError");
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
