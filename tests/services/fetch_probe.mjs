// Endpoints for tests of the page's HTTP fetch. The last path segment picks the behaviour, so the
// same endpoints answer under any prefix the allow list admits ("/i/echo", "/auth/launcher/echo"):
//   .../echo                 the request as JSON: {method, path, headers, body}
//   .../redirect?to=&code=   a redirect (302 unless code is given) to `to`
//   .../loop                 a redirect to itself
//   .../set-cookie?name=&value=&maxAge=   sets a cookie (a session cookie without maxAge)
//   .../big?size=N           N bytes (byte i is i % 251), sent in 64 KiB writes
//   .../flood?declare=N      an endless body in 64 KiB writes until the client goes, with a
//                            Content-Length of N when given, else chunked; also any path with a
//                            segment "flood" (a manifest ".../i/flood/manifest.json"), with one
//                            "flood-declared" (declaring 192 MiB), and "/api/play"
//   .../hang                 never answers
//   .../trickle?chunks=N&every=MS   N chunks of "chunk\n", one every MS milliseconds (slow, but moving)
// Anything else answers 404.

import { sendJson } from "./lib/https.mjs";
import { requestUrl, sendRedirect } from "./scenario.mjs";

export function createHandler() {
  return (req, res, body) => {
    const url = requestUrl(req);
    const segments = url.pathname.split("/");
    let last = segments.at(-1);
    if (segments.includes("flood-declared")) {
      last = "flood";
      url.searchParams.set("declare", String(192 * 1024 * 1024));
    } else if (segments.includes("flood") || url.pathname === "/api/play") {
      last = "flood";
    }
    switch (last) {
      case "echo":
        return sendJson(res, 200, { method: req.method, path: req.url, headers: req.headers, body: body.toString("utf8") });
      case "redirect":
        return sendRedirect(res, url.searchParams.get("to") ?? "/", Number(url.searchParams.get("code") ?? 302), "moving");
      case "loop":
        return sendRedirect(res, req.url);
      case "set-cookie": {
        const maxAge = url.searchParams.get("maxAge");
        const cookie = `${url.searchParams.get("name")}=${url.searchParams.get("value")}; Path=/${maxAge ? `; Max-Age=${maxAge}` : ""}`;
        return sendJson(res, 200, { set: cookie }, { "set-cookie": cookie });
      }
      case "big": {
        const size = Number(url.searchParams.get("size") ?? 0);
        res.writeHead(200, { "content-type": "application/octet-stream", "content-length": size });
        let sent = 0;
        const step = 64 * 1024;
        const writeMore = () => {
          while (sent < size) {
            const n = Math.min(step, size - sent);
            const chunk = Buffer.alloc(n);
            for (let i = 0; i < n; i += 1) chunk[i] = (sent + i) % 251;
            sent += n;
            if (!res.write(chunk)) return res.once("drain", writeMore);
          }
          res.end();
        };
        return writeMore();
      }
      case "flood": {
        const declare = url.searchParams.get("declare");
        const limit = declare ? Number(declare) : Infinity;
        res.writeHead(200, { "content-type": "application/json", ...(declare ? { "content-length": declare } : {}) });
        const step = 64 * 1024;
        // "[" first: what a reader takes for the start of a JSON answer that never ends.
        const first = Buffer.concat([Buffer.from("["), Buffer.alloc(step - 1, 0x20)]);
        const rest = Buffer.alloc(step, 0x20);
        let sent = 0;
        const writeMore = () => {
          while (!res.destroyed && sent < limit) {
            const n = Math.min(step, limit - sent);
            const chunk = (sent === 0 ? first : rest).subarray(0, n);
            sent += n;
            if (!res.write(chunk)) return res.once("drain", writeMore);
          }
          if (!res.destroyed) res.end();
          return undefined;
        };
        res.on("error", () => {});
        return writeMore();
      }
      case "hang":
        return undefined;
      case "trickle": {
        const chunks = Number(url.searchParams.get("chunks") ?? 1);
        const every = Number(url.searchParams.get("every") ?? 0);
        res.writeHead(200, { "content-type": "text/plain" });
        let sent = 0;
        const timer = setInterval(() => {
          res.write("chunk\n");
          sent += 1;
          if (sent === chunks) {
            clearInterval(timer);
            res.end();
          }
        }, every);
        res.on("close", () => clearInterval(timer));
        return undefined;
      }
      default:
        return sendJson(res, 404, { error: "not found" });
    }
  };
}
