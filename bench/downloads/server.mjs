#!/usr/bin/env node
// The download benchmark's file server: a vanilla-sized file set (about 3,800 files, mostly a
// few KB, a few of tens of MB, over 300 MB in all) generated into memory and served over HTTPS on
// 127.0.0.1 by the loopback file repository stand-in, with one process per worker sharing a port.
//
//   node server.mjs --ca-dir DIR --manifest FILE [--workers N]
// prints {"ready":true,"port":N,"ca":"DIR/ca.pem"} once every worker listens; writes the manifest
// (a JSON array of {path, size, sha1}) first. Runs until its standard input closes.

import cluster from "node:cluster";
import { createCipheriv, createHash } from "node:crypto";
import { writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { ensureCa } from "../../tests/services/lib/tls.mjs";
import { startServer } from "../../tests/services/lib/https.mjs";
import { createHandler } from "../../tests/services/files.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args[at + 1] : fallback;
};
const caDir = resolve(option("--ca-dir", join(here, ".ca")));
const workers = Number(option("--workers", "4"));

// A fixed pseudo-random sequence, so every worker builds the same set.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function fileSet() {
  const next = random(20240117);
  const logUniform = (low, high) => Math.round(Math.exp(Math.log(low) + next() * (Math.log(high) - Math.log(low))));
  const hex = (n) => Array.from({ length: n }, () => Math.floor(next() * 16).toString(16)).join("");
  const files = [{ path: "client.jar", size: 23_000_000, kind: "client" }];
  for (let i = 0; i < 8; i += 1) files.push({ path: `assets/objects/music/${hex(40)}`, size: logUniform(10e6, 40e6), kind: "asset" });
  for (let i = 0; i < 91; i += 1) {
    const name = `lib${i}`;
    files.push({ path: `libraries/org/example/${name}/1.0/${name}-1.0.jar`, size: logUniform(5e3, 3e6), kind: "library" });
  }
  for (let i = 0; i < 200; i += 1) {
    const hash = hex(40);
    files.push({ path: `assets/objects/${hash.slice(0, 2)}/${hash}`, size: logUniform(100e3, 2e6), kind: "asset" });
  }
  for (let i = 0; i < 3500; i += 1) {
    const hash = hex(40);
    files.push({ path: `assets/objects/${hash.slice(0, 2)}/${hash}`, size: logUniform(1e3, 64e3), kind: "asset" });
  }
  return files;
}

function content(path, size) {
  const key = createHash("sha256").update(path).digest().subarray(0, 16);
  const cipher = createCipheriv("aes-128-ctr", key, Buffer.alloc(16));
  return Buffer.concat([cipher.update(Buffer.alloc(size)), cipher.final()]);
}

if (cluster.isPrimary) {
  ensureCa(caDir);
  const files = fileSet();
  const manifest = files.map((file) => ({ ...file, sha1: createHash("sha1").update(content(file.path, file.size)).digest("hex") }));
  writeFileSync(option("--manifest", join(caDir, "manifest.json")), JSON.stringify(manifest));
  let listening = 0;
  let port = 0;
  for (let i = 0; i < workers; i += 1) {
    cluster.fork().on("message", (message) => {
      port = message.port;
      listening += 1;
      if (listening === workers) {
        process.stdout.write(`${JSON.stringify({ ready: true, port, ca: join(caDir, "ca.pem") })}\n`);
      }
    });
  }
  const stop = () => {
    for (const worker of Object.values(cluster.workers)) worker.kill();
    process.exit(0);
  };
  process.stdin.on("end", stop);
  process.stdin.on("close", stop);
  process.on("SIGTERM", stop);
  process.stdin.resume();
} else {
  const tls = ensureCa(caDir);
  const memory = new Map();
  for (const file of fileSet()) memory.set(file.path, content(file.path, file.size));
  const { port } = await startServer({ port: 0, tls, handler: createHandler({ memory }) });
  process.send({ port });
}
