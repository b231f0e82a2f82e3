// Shared pieces of the stand-ins: scripted outcomes switched at run time, the test build's
// service addresses as defaults, and the request checks several stand-ins make.
//
// Control calls every stand-in built on `Scenario` answers (besides the framework's /__requests):
//   GET  /__scenario                      -> 200 {service, name, params, names, ...state}
//   POST /__scenario {"name": N, ...}     -> 204; the other keys become `params`; an unknown name
//                                            answers 400 {error, names}. Sequence counters restart.
//   POST /__reset                         -> 204; scenario back to the initial one, counters and the
//                                            stand-in's own state (issued tokens, overrides) cleared.
// The initial scenario is options.scenarios[<service>] (else "ok"): a name, or {name, ...params}.

import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { sendBody, sendJson } from "./lib/https.mjs";

export { sendBody };

const here = dirname(fileURLToPath(import.meta.url));
let testSettings = null;

/** A value of config/build-settings.test.json (the addresses the test build talks to). */
export function testBuildSetting(key) {
  testSettings ??= JSON.parse(readFileSync(join(here, "..", "..", "config", "build-settings.test.json"), "utf8"));
  return testSettings[key];
}

/** The request's address; the host part is irrelevant, only path and query are read. */
export function requestUrl(req) {
  return new URL(req.url, "http://stand-in.invalid");
}

/** The media type of the request body, lower-cased, without parameters ("" when absent). */
export function mediaType(req) {
  return String(req.headers["content-type"] ?? "").split(";")[0].trim().toLowerCase();
}

/** True when the Accept header names the media type (or is absent and `absentOk`). */
export function accepts(req, type, absentOk = false) {
  const header = req.headers.accept;
  if (header === undefined) return absentOk;
  return String(header)
    .split(",")
    .some((part) => part.split(";")[0].trim().toLowerCase() === type);
}

/** The host name the client addressed (from the Host header), lower-cased. */
export function requestHostName(req) {
  const host = String(req.headers.host ?? "");
  try {
    return new URL(`http://${host}`).hostname.toLowerCase();
  } catch {
    return "";
  }
}

/** The token of an "Authorization: Bearer <token>" header, or null. */
export function bearerToken(req) {
  const match = /^Bearer +(\S+)$/i.exec(String(req.headers.authorization ?? ""));
  return match ? match[1] : null;
}

/** The body parsed as JSON: {ok: true, value} or {ok: false, error}. */
export function parseJson(body) {
  try {
    return { ok: true, value: JSON.parse(body.toString("utf8")) };
  } catch (error) {
    return { ok: false, error: String(error?.message ?? error) };
  }
}

export function isRecord(value) {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** True when the object has exactly these keys. */
export function hasExactKeys(value, keys) {
  return isRecord(value) && Object.keys(value).length === keys.length && keys.every((key) => Object.hasOwn(value, key));
}

/** Answers a status with no body. */
export function sendEmpty(res, status, headers = {}) {
  res.writeHead(status, { "content-length": 0, ...headers });
  res.end();
}

/** Answers a redirect to `location` (with `body`, if given, and no length). */
export function sendRedirect(res, location, status = 302, body = undefined) {
  res.writeHead(status, { location });
  res.end(body);
}

/**
 * Never answers: the request stays open until the client gives up or the process ends (for the
 * time-out paths of a client).
 */
export function holdOpen(req) {
  req.socket.setTimeout(0);
}

/**
 * The scripted outcome of one stand-in: its name, free parameters and per-key sequence counters
 * ("first a 429, then 200").
 */
export class Scenario {
  /**
   * @param service  the module name (key of options.scenarios)
   * @param names    every scenario name the stand-in knows, "ok" among them
   * @param options  the stand-in's options
   * @param hooks    {inspect(): object added to GET /__scenario, reset(): clears own state}
   */
  constructor(service, names, options = {}, hooks = {}) {
    this.service = service;
    this.names = [...names];
    this.hooks = hooks;
    const initial = options.scenarios?.[service] ?? "ok";
    const [initialName, initialParams] = typeof initial === "string" ? [initial, {}] : [initial.name, initial];
    if (!this.names.includes(initialName)) {
      throw new Error(`${service}: unknown scenario ${JSON.stringify(initialName)} (known: ${this.names.join(", ")})`);
    }
    this.initial = { name: initialName, params: withoutName(initialParams) };
    this.name = this.initial.name;
    this.params = { ...this.initial.params };
    this.counters = new Map();
  }

  /** True while the named scenario is on. */
  is(name) {
    return this.name === name;
  }

  /** Counts a call of `key` in the current scenario and answers its number, from 1. */
  next(key) {
    const n = (this.counters.get(key) ?? 0) + 1;
    this.counters.set(key, n);
    return n;
  }

  /** Handles the control calls; answers true when the request was one of them. */
  handleControl(req, res, body, url) {
    if (url.pathname === "/__scenario") {
      if (req.method === "GET") {
        sendJson(res, 200, {
          service: this.service,
          name: this.name,
          params: this.params,
          names: this.names,
          ...(this.hooks.inspect?.() ?? {}),
        });
      } else if (req.method === "POST") {
        const parsed = parseJson(body);
        const name = parsed.ok && isRecord(parsed.value) ? parsed.value.name : undefined;
        if (typeof name !== "string" || !this.names.includes(name)) {
          sendJson(res, 400, { error: `unknown scenario ${JSON.stringify(name)}`, names: this.names });
        } else {
          this.name = name;
          this.params = withoutName(parsed.value);
          this.counters.clear();
          sendEmpty(res, 204);
        }
      } else {
        sendEmpty(res, 405, { allow: "GET, POST" });
      }
      return true;
    }
    if (url.pathname === "/__reset") {
      if (req.method !== "POST") {
        sendEmpty(res, 405, { allow: "POST" });
        return true;
      }
      this.name = this.initial.name;
      this.params = { ...this.initial.params };
      this.counters.clear();
      this.hooks.reset?.();
      sendEmpty(res, 204);
      return true;
    }
    return false;
  }
}

function withoutName(value) {
  const { name: _name, ...rest } = isRecord(value) ? value : {};
  return rest;
}

/** A percent-decoded path (or path segment), or null when its escapes are malformed. */
export function decodePath(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return null;
  }
}
