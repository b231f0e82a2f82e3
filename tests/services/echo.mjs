// Answers every request with what it received; for tests of the HTTP clients themselves.
// GET /status/<code> answers that status; GET /redirect?to=<url>&code=<3xx> redirects.

import { sendJson } from "./lib/https.mjs";

export function createHandler() {
  return (req, res, body) => {
    const url = new URL(req.url, "https://127.0.0.1");
    const status = url.pathname.match(/^\/status\/(\d{3})$/);
    if (status) return sendJson(res, Number(status[1]), { status: Number(status[1]) });
    if (url.pathname === "/redirect") {
      res.writeHead(Number(url.searchParams.get("code") ?? 302), { location: url.searchParams.get("to") ?? "/" });
      return res.end();
    }
    return sendJson(res, 200, {
      method: req.method,
      path: req.url,
      headers: req.headers,
      body: body.toString("utf8"),
    });
  };
}
