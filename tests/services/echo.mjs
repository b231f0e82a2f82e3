// Answers every request with what it received; for tests of the HTTP clients themselves.
// GET /status/<code> answers that status; GET /redirect?to=<url>&code=<3xx> redirects.

import { sendJson } from "./lib/https.mjs";
import { requestUrl, sendRedirect } from "./scenario.mjs";

export function createHandler() {
  return (req, res, body) => {
    const url = requestUrl(req);
    const status = url.pathname.match(/^\/status\/(\d{3})$/);
    if (status) return sendJson(res, Number(status[1]), { status: Number(status[1]) });
    if (url.pathname === "/redirect") {
      return sendRedirect(res, url.searchParams.get("to") ?? "/", Number(url.searchParams.get("code") ?? 302));
    }
    return sendJson(res, 200, {
      method: req.method,
      path: req.url,
      headers: req.headers,
      body: body.toString("utf8"),
    });
  };
}
