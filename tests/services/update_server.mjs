// The maker's update downloads: the update manifest and the update files, read from the directory
// `updateRoot` (an option) at every request, so a test changes what is offered by writing files.
//   GET /download/launcher/latest.json   <updateRoot>/latest.json (404 when missing)
//   GET /files/<name>                    <updateRoot>/files/<name>, in 16 KiB writes
//   GET /truncated/<name>                the same with its full Content-Length, cut off halfway
//   GET /endless/<name>?declare=N&limit=M   an update file that never ends: zeros in 64 KiB writes
//                                        until the client goes (or M bytes are out), chunked, or
//                                        with a Content-Length of N when given
// An endless manifest instead of latest.json: the file <updateRoot>/latest.flood, holding JSON
// {"declare": N, "limit": M} (both optional), makes the manifest answer such a body, "{" first.

import { existsSync, readFileSync } from "node:fs";
import { basename, join } from "node:path";
import { sendJson } from "./lib/https.mjs";
import { requestUrl } from "./scenario.mjs";

// A body of `limit` bytes (endless without one), `first` before the zeros, with a Content-Length of
// `declare` when given; written as fast as the client takes it, until it goes.
function sendEndless(res, type, { declare, limit } = {}, first = Buffer.alloc(0)) {
  res.writeHead(200, { "content-type": type, ...(declare !== undefined ? { "content-length": declare } : {}) });
  const end = limit ?? declare ?? Infinity;
  const zeros = Buffer.alloc(64 * 1024);
  let sent = 0;
  const writeMore = () => {
    while (!res.destroyed && sent < end) {
      const chunk = sent === 0 && first.length > 0 ? first : zeros.subarray(0, Math.min(zeros.length, end - sent));
      sent += chunk.length;
      if (!res.write(chunk)) return res.once("drain", writeMore);
    }
    if (!res.destroyed) res.end();
    return undefined;
  };
  res.on("error", () => {});
  return writeMore();
}

function numberParam(url, name) {
  const value = url.searchParams.get(name);
  return value === null ? undefined : Number(value);
}

export function createHandler(options) {
  const root = options.updateRoot;
  return (req, res) => {
    const url = requestUrl(req);
    if (url.pathname === "/download/launcher/latest.json") {
      const flood = join(root, "latest.flood");
      if (existsSync(flood)) return sendEndless(res, "application/json", JSON.parse(readFileSync(flood, "utf8")), Buffer.from("{"));
      const file = join(root, "latest.json");
      if (!existsSync(file)) return sendJson(res, 404, { error: "no release" });
      const body = readFileSync(file);
      res.writeHead(200, { "content-type": "application/json", "content-length": body.length });
      return res.end(body);
    }
    if (/^\/endless\/[^/]+$/.test(url.pathname)) {
      return sendEndless(res, "application/octet-stream", { declare: numberParam(url, "declare"), limit: numberParam(url, "limit") });
    }
    const match = url.pathname.match(/^\/(files|truncated)\/([^/]+)$/);
    if (match) {
      const file = join(root, "files", basename(match[2]));
      if (!existsSync(file)) return sendJson(res, 404, { error: "no file" });
      const body = readFileSync(file);
      res.writeHead(200, { "content-type": "application/octet-stream", "content-length": body.length });
      const end = match[1] === "truncated" ? Math.floor(body.length / 2) : body.length;
      for (let at = 0; at < end; at += 16 * 1024) res.write(body.subarray(at, Math.min(at + 16 * 1024, end)));
      if (match[1] === "truncated") return res.socket.end(() => res.destroy());
      return res.end();
    }
    return sendJson(res, 404, { error: "not found" });
  };
}
