// The maker's update downloads: the update manifest and the update files, read from the directory
// `updateRoot` (an option) at every request, so a test changes what is offered by writing files.
//   GET /download/launcher/latest.json   <updateRoot>/latest.json (404 when missing)
//   GET /files/<name>                    <updateRoot>/files/<name>, in 16 KiB writes
//   GET /truncated/<name>                the same with its full Content-Length, cut off halfway

import { existsSync, readFileSync } from "node:fs";
import { basename, join } from "node:path";
import { sendJson } from "./lib/https.mjs";
import { requestUrl } from "./scenario.mjs";

export function createHandler(options) {
  const root = options.updateRoot;
  return (req, res) => {
    const url = requestUrl(req);
    if (url.pathname === "/download/launcher/latest.json") {
      const file = join(root, "latest.json");
      if (!existsSync(file)) return sendJson(res, 404, { error: "no release" });
      const body = readFileSync(file);
      res.writeHead(200, { "content-type": "application/json", "content-length": body.length });
      return res.end(body);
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
