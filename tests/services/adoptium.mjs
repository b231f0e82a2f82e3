// The Adoptium API: the latest runtime of a major version, and the archives themselves.
//
//   GET /v3/assets/latest/<major>/hotspot?image_type=jre&os=linux&architecture=x64&vendor=eclipse
//     answers a real-shaped asset list for options.runtimes["<major>"]:
//       {file: "<archive in options.root>", name: "<package name>", checksum: "auto" | null | "<hex>",
//        link: "<path on this server>"} (checksum "auto", the default, is the archive's SHA-256; link
//       defaults to /binary/<file>), or {body: "<text>"} answered as is;
//     a major not listed answers []. Any other query answers 400, as the API does for bad parameters.
//   GET /binary/<file>  the archive from options.root.
//   GET /redirect?to=<url>  a 302 redirect.

import { createHash } from "node:crypto";
import { readFile } from "node:fs/promises";
import { basename, join } from "node:path";
import { sendJson, sendText } from "./lib/https.mjs";
import { requestUrl, sendRedirect } from "./scenario.mjs";

const kQuery = "image_type=jre&os=linux&architecture=x64&vendor=eclipse";

function asset(major, runtime, bytes, self) {
  const checksum =
    runtime.checksum === undefined || runtime.checksum === "auto"
      ? createHash("sha256").update(bytes).digest("hex")
      : runtime.checksum;
  const link = `${self.url}${runtime.link ?? `/binary/${encodeURIComponent(runtime.file)}`}`;
  return {
    binary: {
      architecture: "x64",
      download_count: 1024,
      heap_size: "normal",
      image_type: "jre",
      jvm_impl: "hotspot",
      os: "linux",
      package: {
        checksum,
        checksum_link: `${link}.sha256.txt`,
        download_count: 512,
        link,
        metadata_link: `${link}.json`,
        name: runtime.name,
        signature_link: `${link}.sig`,
        size: bytes.length,
      },
      project: "jdk",
      scm_ref: `jdk-${major}.0.2+13_adopt`,
      updated_at: "2024-01-17T10:31:04Z",
    },
    release_link: `https://github.com/adoptium/temurin${major}-binaries/releases/tag/jdk-${major}.0.2%2B13`,
    release_name: `jdk-${major}.0.2+13`,
    vendor: "eclipse",
    version: {
      build: 13,
      major: Number(major),
      minor: 0,
      openjdk_version: `${major}.0.2+13-LTS`,
      optional: "LTS",
      security: 2,
      semver: `${major}.0.2+13.0.LTS`,
    },
  };
}

export function createHandler(options = {}) {
  const runtimes = options.runtimes ?? {};
  return async (req, res) => {
    const url = requestUrl(req);
    const latest = url.pathname.match(/^\/v3\/assets\/latest\/(\d+)\/hotspot$/);
    if (latest) {
      if (url.search !== `?${kQuery}`) return sendJson(res, 400, { errorMessage: "Invalid parameters" });
      const runtime = runtimes[latest[1]];
      if (!runtime) return sendJson(res, 200, []);
      if (runtime.body !== undefined) return sendText(res, 200, runtime.body, { "content-type": "application/json" });
      const bytes = await readFile(join(options.root, runtime.file));
      return sendJson(res, 200, [asset(latest[1], runtime, bytes, options.self)]);
    }
    if (url.pathname === "/redirect") {
      return sendRedirect(res, url.searchParams.get("to") ?? "/");
    }
    const binary = url.pathname.match(/^\/binary\/([^/]+)$/);
    if (binary) {
      try {
        const bytes = await readFile(join(options.root, basename(decodeURIComponent(binary[1]))));
        res.writeHead(200, { "content-type": "application/octet-stream", "content-length": bytes.length });
        return res.end(bytes);
      } catch {
        return sendText(res, 404, "not found");
      }
    }
    return sendText(res, 404, "not found");
  };
}
