// A file repository on loopback (Maven repositories, asset stores, mod hosts): generated blobs with
// known digests and their ".sha1" files, fixture files a test made, redirects, statuses, an empty
// body.
//
//   GET /blob/<size>/<name>       <size> bytes: the text "<name>\n" repeated and cut to size; counted
//                                 and held like the game content's files (lib/artifacts.mjs, /__artifacts)
//   GET /blob/<size>/<name>.sha1  its SHA-1 in hexadecimal followed by "  <name>", as repositories publish it
//   GET /files/<path>             options.root/<path>; "<path>.sha1", when no such file was written,
//                                 is the digest of <path> if that exists
//   GET /mem/<path>               options.memory (a Map of path to Buffer, for servers built in code)
//   GET /redirect?to=<url>&code=  a redirect (code 302 unless given); a relative `to` stays here
//   GET /loop/<n>                 redirects to /loop/<n+1> for ever
//   GET /status/<code>            that status with a short text body
//   GET /empty                    200 with an empty body
// Everything else answers 404.

import { readFile } from "node:fs/promises";
import { join, normalize } from "node:path";
import { generatedBytes, handleArtifactControl, sendArtifact, sha1Hex } from "./lib/artifacts.mjs";
import { sendText } from "./lib/https.mjs";
import { requestUrl, sendRedirect } from "./scenario.mjs";

function sendBytes(res, bytes) {
  res.writeHead(200, { "content-type": "application/octet-stream", "content-length": bytes.length });
  res.end(bytes);
}

async function readInside(root, relative) {
  if (!root) return null;
  const path = normalize(join(root, relative));
  if (!path.startsWith(normalize(root))) return null;
  try {
    return await readFile(path);
  } catch {
    return null;
  }
}

export function createHandler(options = {}) {
  return async (req, res) => {
    const url = requestUrl(req);
    if (handleArtifactControl(req, res, url)) return;
    const path = decodeURIComponent(url.pathname);

    const blob = path.match(/^\/blob\/(\d+)\/(.+)$/);
    if (blob) {
      const size = Number(blob[1]);
      if (blob[2].endsWith(".sha1")) {
        const name = blob[2].slice(0, -5);
        return sendText(res, 200, `${sha1Hex(generatedBytes(size, name))}  ${name}\n`);
      }
      return sendArtifact(req, res, generatedBytes(size, blob[2]));
    }

    const file = path.match(/^\/files\/(.+)$/);
    if (file) {
      const relative = file[1];
      const bytes = await readInside(options.root, relative);
      if (bytes) return sendBytes(res, bytes);
      if (relative.endsWith(".sha1")) {
        const published = await readInside(options.root, relative.slice(0, -5));
        if (published) return sendText(res, 200, sha1Hex(published));
      }
      return sendText(res, 404, "not found");
    }

    const memory = path.match(/^\/mem\/(.+)$/);
    if (memory && options.memory?.has(memory[1])) return sendBytes(res, options.memory.get(memory[1]));

    if (path === "/redirect") {
      return sendRedirect(res, url.searchParams.get("to") ?? "/", Number(url.searchParams.get("code") ?? 302));
    }
    const loop = path.match(/^\/loop\/(\d+)$/);
    if (loop) {
      return sendRedirect(res, `/loop/${Number(loop[1]) + 1}`);
    }
    const status = path.match(/^\/status\/(\d{3})$/);
    if (status) {
      const code = Number(status[1]);
      if (code === 204 || code === 304) {
        res.writeHead(code);
        return res.end();
      }
      return sendText(res, code, `status ${code}`);
    }
    if (path === "/empty") return sendBytes(res, Buffer.alloc(0));
    return sendText(res, 404, "not found");
  };
}
