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
//   .../bomb?encoding=&size=N   N zero bytes once decoded, sent encoded as `encoding` ("identity",
//                            "gzip", "deflate", "br" or "zstd") whole, with its encoded length: a
//                            few KiB that decode far past any bound (identity: chunked). Brotli
//                            takes a while to build a large one: the option `bombs`
//                            (["br:83886080"]) builds those as the stand-in starts.
//   .../many-mods/...        a loadout manifest of 100,000 mods that name no file (3.2 MiB, inside
//                            the manifest reader's bound): ".../i/many-mods/manifest.json"
//   .../folded-head          200 "ok" under a head whose first header line is folded onto
//                            nothing (" X-Folded: onto nothing"), written raw on the connection
//   .../hang                 never answers
//   .../trickle?chunks=N&every=MS   N chunks of "chunk\n", one every MS milliseconds (slow, but moving)
// Anything else answers 404.

import zlib from "node:zlib";
import { sendBody, sendJson } from "./lib/https.mjs";
import { requestUrl, sendRedirect } from "./scenario.mjs";

const MiB = 1024 * 1024;

// One MiB of zeros as raw deflate ending in a full flush: a piece that may follow itself any
// number of times, since each starts afresh, byte-aligned and without looking back.
let deflatePiece = null;
function zeroDeflate(size) {
  deflatePiece ??= zlib.deflateRawSync(Buffer.alloc(MiB), { finishFlush: zlib.constants.Z_FULL_FLUSH });
  const pieces = [];
  for (let left = size; left > 0; left -= MiB) {
    pieces.push(left >= MiB ? deflatePiece : zlib.deflateRawSync(Buffer.alloc(left), { finishFlush: zlib.constants.Z_FULL_FLUSH }));
  }
  pieces.push(Buffer.from([0x03, 0x00])); // the last block, empty
  return Buffer.concat(pieces);
}

function u32le(value) {
  const bytes = Buffer.alloc(4);
  bytes.writeUInt32LE(value >>> 0);
  return bytes;
}

// A zstd frame of RLE blocks (at most 128 KiB each, the frame's window): no content size, no checksum.
function zeroZstd(size) {
  const blocks = [Buffer.from([0x28, 0xb5, 0x2f, 0xfd, 0x00, 0x38])];
  for (let left = size; left > 0; ) {
    const n = Math.min(left, 128 * 1024);
    left -= n;
    const header = (n << 3) | (1 << 1) | (left === 0 ? 1 : 0);
    blocks.push(Buffer.from([header & 0xff, (header >> 8) & 0xff, (header >> 16) & 0xff, 0x00]));
  }
  return Buffer.concat(blocks);
}

const encoders = {
  gzip(size) {
    let crc = 0;
    const chunk = Buffer.alloc(MiB);
    for (let left = size; left > 0; left -= MiB) crc = zlib.crc32(left >= MiB ? chunk : chunk.subarray(0, left), crc);
    const header = Buffer.from([0x1f, 0x8b, 0x08, 0x00, 0, 0, 0, 0, 0x00, 0xff]);
    return Buffer.concat([header, zeroDeflate(size), u32le(crc), u32le(size % 2 ** 32)]);
  },
  deflate(size) {
    // zlib's wrapper; the Adler-32 of n zeros is (n mod 65521) << 16 | 1.
    const adler = Buffer.alloc(4);
    adler.writeUInt32BE((((size % 65521) << 16) | 1) >>> 0);
    return Buffer.concat([Buffer.from([0x78, 0x01]), zeroDeflate(size), adler]);
  },
  br: (size) => zlib.brotliCompressSync(Buffer.alloc(size), { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 1 } }),
  zstd: zeroZstd,
};
const bombs = new Map();
let manyMods = null;

function bomb(key) {
  const [encoding, size] = key.split(":");
  if (!bombs.has(key)) bombs.set(key, encoders[encoding](Number(size)));
  return bombs.get(key);
}

// Zeros written as fast as the client takes them, chunked.
function streamZeros(res, size) {
  res.writeHead(200, { "content-type": "application/json" });
  const chunk = Buffer.alloc(64 * 1024);
  let left = size;
  const writeMore = () => {
    while (!res.destroyed && left > 0) {
      const n = Math.min(chunk.length, left);
      left -= n;
      if (!res.write(chunk.subarray(0, n))) return res.once("drain", writeMore);
    }
    if (!res.destroyed) res.end();
    return undefined;
  };
  res.on("error", () => {});
  return writeMore();
}

function sendBomb(res, encoding, size) {
  if (encoding === "identity") return streamZeros(res, size);
  if (!Object.hasOwn(encoders, encoding)) return sendJson(res, 400, { error: "unknown encoding" });
  const body = bomb(`${encoding}:${size}`);
  res.writeHead(200, { "content-type": "application/json", "content-encoding": encoding, "content-length": body.length });
  res.on("error", () => {});
  return res.end(body);
}

export function createHandler(options = {}) {
  for (const key of options.bombs ?? []) bomb(key);
  return (req, res, body) => {
    const url = requestUrl(req);
    const segments = url.pathname.split("/");
    let last = segments.at(-1);
    if (segments.includes("many-mods")) {
      last = "many-mods";
    } else if (segments.includes("flood-declared")) {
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
      case "bomb":
        return sendBomb(res, url.searchParams.get("encoding") ?? "identity", Number(url.searchParams.get("size") ?? 0));
      case "many-mods":
        manyMods ??= Buffer.from(
          JSON.stringify({
            name: "Many mods",
            mcVersion: "1.20.1",
            loader: "fabric",
            loaderVersion: "0.15.11",
            mods: Array.from({ length: 100_000 }, (_, i) => ({ slug: `m${i}`, versionId: "v" })),
            hash: "many",
          }),
        );
        return sendBody(res, 200, "application/json", manyMods);
      case "folded-head":
        // No server may send this head, so the server's own writer refuses it: the bytes go on the
        // connection itself.
        req.socket.end("HTTP/1.1 200 OK\r\n X-Folded: onto nothing\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
        return undefined;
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
