// Stand-in for the Forge and NeoForge Maven repositories: the files of a directory a test built,
// at their repository paths, with the ".sha1" files Maven publishes beside them. Start it on the
// test-build ports "forge-maven:27110" (Forge) and "forge-maven:27111" (NeoForge, whose releases
// live under /releases); both answer the same directory. The test build's Mojang library store
// ("/mojang-libraries") and Maven Central ("/central") are folders of that directory too, on the
// Forge port, so that a test places their files the same way.
//
//   GET  /<path>        the file (for example
//                       /net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar or
//                       /releases/net/neoforged/neoforge/20.4.237/neoforge-20.4.237-installer.jar)
//   HEAD /<path>        its length
//   GET  /<path>.sha1   its SHA-1 in hexadecimal, as the repositories publish it (bare digest)
//   GET  /net/minecraftforge/forge/maven-metadata.xml   the published versions, when a test wrote it
// Everything else 404 "Not Found".
//
// Files: `options.forgeMavenRoot` (for example written by tests/play_road/java/PlayFixtures.java);
// nothing is generated, an installer must be a real program. `options.artifactDelayMs` holds each
// jar back (see lib/artifacts.mjs, GET /__artifacts).

import { sendText } from "./lib/https.mjs";
import { fixtureFiles, handleArtifactControl, sendArtifact, sha1Hex } from "./lib/artifacts.mjs";
import { decodePath, requestUrl } from "./scenario.mjs";

export function createHandler(options = {}) {
  const files = fixtureFiles(options.forgeMavenRoot);
  const delayMs = Number(options.artifactDelayMs ?? 0);

  return async (req, res) => {
    const url = requestUrl(req);
    if (handleArtifactControl(req, res, url)) return;
    if (req.method !== "GET" && req.method !== "HEAD") return sendText(res, 405, "Method Not Allowed");
    const path = (decodePath(url.pathname) ?? "").replace(/^\/+/, "");
    if (path.endsWith(".sha1")) {
      const published = path === ".sha1" ? null : await files.bytes(path.slice(0, -5));
      if (published) return sendText(res, 200, sha1Hex(published));
      return sendText(res, 404, "Not Found");
    }
    const bytes = path ? await files.bytes(path) : null;
    if (!bytes) return sendText(res, 404, "Not Found");
    return sendArtifact(req, res, bytes, delayMs);
  };
}
