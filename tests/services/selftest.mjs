#!/usr/bin/env node
// Smoke check of the stand-ins: starts every one of them with serve.mjs on dynamic ports, makes
// a request to each main endpoint (and a few that must be refused) over real HTTPS trusting the
// test CA, prints one line per check and exits non-zero when any fails.
//
//   node tests/services/selftest.mjs
//
// The CA is made in VANTOR_TEST_CA_DIR when set, else in a temporary directory removed at the end.

import { spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import https from "node:https";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const ownCaDir = process.env.VANTOR_TEST_CA_DIR ? null : mkdtempSync(join(tmpdir(), "vantor-standins-"));
const caDir = process.env.VANTOR_TEST_CA_DIR ?? ownCaDir;
const specs = ["maker", "xboxlive", "xsts", "minecraft", "linked-server:0:http", "modrinth", "curseforge"];

const child = spawn(process.execPath, [join(here, "serve.mjs"), "--ca-dir", caDir, ...specs], {
  stdio: ["pipe", "pipe", "inherit"],
});

function readyLine() {
  return new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (chunk) => {
      text += chunk;
      const end = text.indexOf("\n");
      if (end >= 0) resolve(JSON.parse(text.slice(0, end)));
    });
    child.once("exit", (code) => reject(new Error(`serve.mjs exited with ${code} before it was ready`)));
  });
}

let ca;

/** One request; answers {status, headers, rawHeaders, text, json}. */
function request(method, url, { headers = {}, body } = {}) {
  const target = new URL(url);
  const transport = target.protocol === "https:" ? https : http;
  return new Promise((resolve, reject) => {
    const req = transport.request(
      target,
      { method, headers, ca, agent: false, family: 4 },
      (res) => {
        const chunks = [];
        res.on("data", (chunk) => chunks.push(chunk));
        res.on("end", () => {
          const bytes = Buffer.concat(chunks);
          const text = bytes.toString("utf8");
          resolve({
            status: res.statusCode,
            headers: res.headers,
            rawHeaders: res.rawHeaders,
            bytes,
            text,
            get json() {
              return JSON.parse(text);
            },
          });
        });
      },
    );
    req.on("error", reject);
    req.end(body === undefined ? undefined : typeof body === "string" ? body : JSON.stringify(body));
  });
}

const JSON_HEADERS = { "content-type": "application/json", accept: "application/json" };
const post = (url, body, headers = JSON_HEADERS) => request("POST", url, { headers, body });
const get = (url, headers = {}) => request("GET", url, { headers });
const setScenario = (base, name, params = {}) => post(`${base}/__scenario`, { name, ...params });

class CheckFailure extends Error {}
function expect(condition, message) {
  if (!condition) throw new CheckFailure(message);
}
function expectStatus(answer, status, what) {
  expect(answer.status === status, `${what}: status ${answer.status}, wanted ${status}; body ${answer.text.slice(0, 200)}`);
}

const checks = [];
const check = (name, run) => checks.push({ name, run });

let url = {};

check("Xbox user auth: token for a well-formed request; 400 for a wrong SiteName or no Accept", async () => {
  const body = {
    Properties: { AuthMethod: "RPS", SiteName: "127.0.0.1", RpsTicket: "d=ms-at" },
    RelyingParty: "http://auth.xboxlive.com",
    TokenType: "JWT",
  };
  const ok = await post(`${url.xboxlive}/user/authenticate`, body);
  expectStatus(ok, 200, "user auth");
  expect(ok.json.Token === "xbl-user" && ok.json.DisplayClaims.xui[0].uhs === "uhs-1", `answer ${ok.text}`);
  const wrongSite = await post(`${url.xboxlive}/user/authenticate`, { ...body, Properties: { ...body.Properties, SiteName: "user.auth.xboxlive.com" } });
  expectStatus(wrongSite, 400, "wrong SiteName");
  const noAccept = await post(`${url.xboxlive}/user/authenticate`, body, { "content-type": "application/json" });
  expectStatus(noAccept, 400, "no accept");
  const unknown = await post(`${url.xboxlive}/user/authenticate`, { ...body, Properties: { ...body.Properties, RpsTicket: "d=other" } });
  expectStatus(unknown, 401, "unknown token");
});

check("XSTS: token and user hash; XErr refusals for the second account and a scripted ban", async () => {
  const body = (token) => ({
    Properties: { SandboxId: "RETAIL", UserTokens: [token] },
    RelyingParty: "rp://api.minecraftservices.com/",
    TokenType: "JWT",
  });
  const ok = await post(`${url.xsts}/xsts/authorize`, body("xbl-user"));
  expectStatus(ok, 200, "authorize");
  expect(ok.json.Token === "xsts-1" && ok.json.DisplayClaims.xui[0].uhs === "uhs-1", `answer ${ok.text}`);
  const noXbox = await post(`${url.xsts}/xsts/authorize`, body("xbl-user-2"));
  expectStatus(noXbox, 401, "second account");
  expect(noXbox.json.XErr === 2148916233, `XErr ${noXbox.text}`);
  expectStatus(await setScenario(url.xsts, "banned"), 204, "set scenario");
  const banned = await post(`${url.xsts}/xsts/authorize`, body("xbl-user"));
  expect(banned.status === 401 && banned.json.XErr === 2148916227, `banned: ${banned.status} ${banned.text}`);
  expectStatus(await post(`${url.xsts}/__reset`, {}), 204, "reset");
  const wrongParty = await post(`${url.xsts}/xsts/authorize`, { ...body("xbl-user"), RelyingParty: "http://xboxlive.com" });
  expectStatus(wrongParty, 400, "wrong relying party");
});

check("Minecraft services: login, profile, and their refusals", async () => {
  const login = await post(`${url.minecraft}/authentication/login_with_xbox`, { identityToken: "XBL3.0 x=uhs-1;xsts-1" });
  expectStatus(login, 200, "login");
  expect(login.json.access_token === "mc-at" && login.json.token_type === "Bearer", `login ${login.text}`);
  const textBody = await post(`${url.minecraft}/authentication/login_with_xbox`, "identityToken=x", { "content-type": "text/plain" });
  expectStatus(textBody, 415, "login with a text body");
  const profile = await get(`${url.minecraft}/minecraft/profile`, { authorization: "Bearer mc-at" });
  expectStatus(profile, 200, "profile");
  expect(profile.json.id === "069A79F444E94726A5BEFCA90E38AAF5" && profile.json.name === "Tester", `profile ${profile.text}`);
  expectStatus(await get(`${url.minecraft}/minecraft/profile`), 401, "profile without a token");
  await setScenario(url.minecraft, "profile-missing");
  const missing = await get(`${url.minecraft}/minecraft/profile`, { authorization: "Bearer mc-at" });
  expect(missing.status === 404 && missing.json.error === "NOT_FOUND", `missing profile: ${missing.status} ${missing.text}`);
  await setScenario(url.minecraft, "login-refused");
  const refused = await post(`${url.minecraft}/authentication/login_with_xbox`, { identityToken: "XBL3.0 x=uhs-1;xsts-1" });
  expect(refused.status === 503 && refused.text.length > 1000 && refused.text.includes("\n"), "refused login body is long and multi-line");
  await post(`${url.minecraft}/__reset`, {});
});

check("Maker: the directory, and refused with credentials", async () => {
  const listing = await get(`${url.maker}/api/directory`);
  expectStatus(listing, 200, "directory");
  expect(listing.json.vantors.length === 4 && listing.json.nodes.length === 2, `listing ${listing.text.slice(0, 200)}`);
  expect(listing.json.vantors.some((entry) => typeof entry.name !== "string" && !entry.serverLocation), "one malformed entry");
  expectStatus(await get(`${url.maker}/api/directory`, { authorization: "Bearer x" }), 400, "directory with Authorization");
  const custom = { vantors: [], nodes: [] };
  expectStatus(await request("PUT", `${url.maker}/__directory`, { body: custom }), 204, "override the listing");
  expect((await get(`${url.maker}/api/directory`)).text === JSON.stringify(custom), "override answered verbatim");
  await post(`${url.maker}/__reset`, {});
});

check("Maker: the broker's assertion, and its refusals", async () => {
  const body = { client_id: "srv-client", nonce: "nonce-1", microsoft_access_token: "ms-at" };
  const headers = { "content-type": "application/json" };
  const ok = await post(`${url.maker}/api/auth/vantor/launcher/assert`, body, headers);
  expectStatus(ok, 200, "assert");
  expect(ok.json.identity_assertion === "assert-1", `assert ${ok.text}`);
  expectStatus(await post(`${url.maker}/api/auth/vantor/launcher/assert`, { ...body, microsoft_access_token: "x" }, headers), 401, "wrong token");
  expectStatus(await post(`${url.maker}/api/auth/vantor/launcher/assert`, { ...body, extra: 1 }, headers), 400, "extra key");
  expectStatus(await post(`${url.maker}/api/auth/vantor/launcher/assert`, body, {}), 415, "no content-type");
});

check("Linked server: start, session, manifests, redirect and play lookup", async () => {
  const server = url["linked-server:http"];
  const start = await get(`${server}/auth/launcher/start`);
  expectStatus(start, 200, "start");
  expect(
    start.json.issuer === "https://127.0.0.1:27100" && start.json.clientId === "srv-client" && start.json.nonce === "nonce-1" && start.json.attempt === "attempt-1",
    `start ${start.text}`,
  );
  const sessionBody = { assertion: "assert-1", attempt: "attempt-1", label: "Vantor Launcher on Linux" };
  const headers = { "content-type": "application/json" };
  const first = await post(`${server}/auth/launcher/session`, sessionBody, headers);
  expect(first.status === 200 && first.json.sessionToken === "srv-1", `session ${first.status} ${first.text}`);
  expectStatus(await post(`${server}/auth/launcher/session`, sessionBody, headers), 400, "session without a new start");

  expectStatus(await get(`${server}/i/pack/manifest.json`), 401, "manifest without a token");
  expectStatus(await get(`${server}/i/pack/manifest.json`, { authorization: "Bearer srv-stale" }), 401, "manifest with a stale token");
  const pack = await get(`${server}/i/pack/manifest.json`, { authorization: "Bearer srv-1" });
  expectStatus(pack, 200, "manifest");
  expect(pack.json.loader === "fabric" && pack.json.mods.length === 2, `manifest ${pack.text.slice(0, 200)}`);

  // The manifest's files are the Modrinth stand-in's, byte for byte.
  const sodium = pack.json.mods[0];
  const version = await get(`${url.modrinth}/v2/version/${sodium.versionId}`, { "user-agent": "selftest" });
  expect(version.json.files[0].hashes.sha1 === sodium.sha1, "manifest and catalogue agree on the SHA-1");
  const bytes = await get(`${url.modrinth}${new URL(sodium.downloadUrl).pathname}`);
  expect(createHash("sha1").update(bytes.bytes).digest("hex") === sodium.sha1 && bytes.bytes.length === sodium.fileSizeBytes, "served bytes match");

  const redirect = await get(`${server}/i/redirect/manifest.json`, { authorization: "Bearer srv-1" });
  expect(redirect.status === 302 && redirect.headers.location === "https://127.0.0.1:27100/i/x/manifest.json", `redirect ${redirect.status} ${redirect.headers.location}`);
  expectStatus(await get(`${url.maker}/i/x/manifest.json`), 200, "redirect target without credentials");
  expectStatus(await get(`${url.maker}/i/x/manifest.json`, { authorization: "Bearer srv-1" }), 400, "redirect target with credentials");
  expect((await get(`${url.maker}/__scenario`)).json.authorizationForwarded === 1, "the forwarded credentials are counted");
  await post(`${url.maker}/__reset`, {});

  const play = await get(`${server}/api/play`);
  expect(play.status === 200 && play.json.loadoutId === "pack" && play.json.launchable === true, `play ${play.text}`);

  await get(`${server}/auth/launcher/start`);
  const second = await post(`${server}/auth/launcher/session`, sessionBody, headers);
  expect(second.json.sessionToken === "srv-2", `second link ${second.text}`);
  expectStatus(await get(`${server}/i/pack/manifest.json`, { authorization: "Bearer srv-1" }), 401, "the earlier token after a new link");

  await setScenario(server, "session-revoked");
  await get(`${server}/auth/launcher/start`);
  const revoked = await post(`${server}/auth/launcher/session`, sessionBody, headers);
  expect(revoked.status === 403 && revoked.json.status === "revoked" && revoked.json.joinUrl === `${server}/join`, `revoked ${revoked.text}`);
  expectStatus(await setScenario(server, "no-such-scenario"), 400, "an unknown scenario");
  await post(`${server}/__reset`, {});
});

check("Modrinth: search, project, versions, version, and the scripted sequences", async () => {
  const ua = { "user-agent": "VantorLauncher (selftest)" };
  const facets = JSON.stringify([
    ["project_type:mod"],
    ["categories:fabric"],
    ["versions:1.20.1"],
    ["server_side:optional", "server_side:unsupported", "server_side:unknown"],
    ["client_side:required", "client_side:optional"],
  ]);
  const search = await get(`${url.modrinth}/v2/search?query=&limit=20&facets=${encodeURIComponent(facets)}`, ua);
  expectStatus(search, 200, "search");
  expect(search.json.hits.map((hit) => hit.slug).join() === "sodium,lithium" && search.json.total_hits === 2, `hits ${search.json.hits.map((h) => h.slug)}`);
  for (const name of ["X-Ratelimit-Limit", "X-Ratelimit-Remaining", "X-Ratelimit-Reset"]) {
    expect(search.rawHeaders.includes(name), `header ${name} in its mixed-case spelling`);
  }
  expect(search.headers["x-ratelimit-remaining"] === "299", "remaining 299");
  expectStatus(await get(`${url.modrinth}/v2/search?facets=${encodeURIComponent('[["color:red"]]')}`, ua), 400, "unknown facet");
  expectStatus(await get(`${url.modrinth}/v2/search`), 400, "no User-Agent");

  const project = await get(`${url.modrinth}/v2/project/sodium`, ua);
  expect(project.status === 200 && project.json.id === "AANobbMI", `project ${project.status}`);
  const missing = await get(`${url.modrinth}/v2/project/nothing-here`, ua);
  expect(missing.status === 404 && missing.json.error === "not_found", `missing project ${missing.status} ${missing.text}`);

  const filter = `loaders=${encodeURIComponent('["fabric"]')}&game_versions=${encodeURIComponent('["1.20.1"]')}`;
  const versions = await get(`${url.modrinth}/v2/project/AANobbMI/version?${filter}`, ua);
  expect(versions.status === 200 && versions.json.map((v) => v.id).join() === "b4hTi3mo,OihdIimA", `versions ${versions.text.slice(0, 120)}`);
  expect(versions.json[0].dependencies[0].project_id === "P7dR8mSH", "the newer build requires Fabric API");
  const forge = await get(`${url.modrinth}/v2/project/sodium/version?loaders=${encodeURIComponent('["forge"]')}`, ua);
  expect(forge.status === 200 && forge.json.length === 0, "no forge builds");
  expectStatus(await get(`${url.modrinth}/v2/project/sodium/version?loaders=fabric`, ua), 400, "loaders not a JSON list");
  expectStatus(await get(`${url.modrinth}/v2/version/YblXart4`, ua), 200, "Fabric API's version");

  const limited = [await get(`${url.modrinth}/v2/project/limited/version`, ua), await get(`${url.modrinth}/v2/project/limited/version`, ua)];
  expect(limited[0].status === 429 && limited[0].headers["retry-after"] === "0" && limited[1].status === 200 && limited[1].text === "[]", "limited: 429 then []");
  const flaky = [];
  for (let i = 0; i < 3; i += 1) flaky.push((await get(`${url.modrinth}/v2/project/flaky/version`, ua)).status);
  expect(flaky.join() === "503,503,200", `flaky: ${flaky}`);
});

check("CurseForge: search, mod, files, files by id, categories, key checks", async () => {
  const key = { "x-api-key": "test-curseforge-key", accept: "application/json" };
  const search = await get(`${url.curseforge}/v1/mods/search?gameId=432&classId=6&searchFilter=jei&pageSize=20&sortField=2&sortOrder=desc&modLoaderType=4&gameVersion=1.20.1`, key);
  expect(search.status === 200 && search.json.data[0]?.id === 238222 && search.json.pagination.totalCount === 1, `search ${search.status} ${search.text.slice(0, 120)}`);
  expectStatus(await get(`${url.curseforge}/v1/mods/search?gameId=432`), 403, "no key");
  expectStatus(await get(`${url.curseforge}/v1/mods/search?classId=6`, key), 400, "no gameId");
  expectStatus(await get(`${url.curseforge}/v1/mods/search?gameId=432&pageSize=51`, key), 400, "page too large");

  const mod = await get(`${url.curseforge}/v1/mods/238222`, key);
  expect(mod.status === 200 && mod.json.data.slug === "jei", `mod ${mod.status}`);
  const files = await get(`${url.curseforge}/v1/mods/238222/files?pageSize=50&modLoaderType=4&gameVersion=1.20.1`, key);
  expect(files.status === 200 && files.json.data.map((f) => f.id).join() === "4712866", `files ${files.text.slice(0, 120)}`);

  const byId = await post(`${url.curseforge}/v1/mods/files`, { fileIds: [4712866] }, { ...key, "content-type": "application/json" });
  expect(byId.status === 200 && byId.json.data[0].dependencies[0].modId === 306612, `files by id ${byId.status} ${byId.text.slice(0, 120)}`);
  expectStatus(await post(`${url.curseforge}/v1/mods/files`, { fileIds: [4712866] }, key), 415, "files by id without content-type");
  expectStatus(await post(`${url.curseforge}/v1/mods/files`, { fileIds: ["4712866"] }, { ...key, "content-type": "application/json" }), 400, "ids as texts");

  const file = byId.json.data[0];
  const bytes = await get(`${url.curseforge}${new URL(file.downloadUrl).pathname}`);
  expect(createHash("sha1").update(bytes.bytes).digest("hex") === file.hashes.find((h) => h.algo === 1).value, "served bytes match the SHA-1");

  const categories = await get(`${url.curseforge}/v1/categories?gameId=432&classId=6`, key);
  expect(categories.status === 200 && categories.json.data.some((c) => c.slug === "map-information"), "categories");

  await setScenario(url.curseforge, "server-error-echo-key");
  const echo = await get(`${url.curseforge}/v1/mods/238222`, key);
  expect(echo.status === 500 && echo.text.includes("test-curseforge-key"), `echo ${echo.status} ${echo.text}`);
  await post(`${url.curseforge}/__reset`, {});
});

let failed = 0;
try {
  const ready = await readyLine();
  ca = readFileSync(ready.ca);
  url = Object.fromEntries(Object.entries(ready.services).map(([name, info]) => [name, info.url]));
  for (const { name, run } of checks) {
    try {
      await run();
      console.log(`ok    ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`FAIL  ${name}\n      ${error instanceof CheckFailure ? error.message : error?.stack ?? error}`);
    }
  }
} catch (error) {
  failed += 1;
  console.log(`FAIL  start: ${error?.stack ?? error}`);
} finally {
  child.stdin.end();
  child.kill("SIGTERM");
  if (ownCaDir) rmSync(ownCaDir, { recursive: true, force: true });
}
console.log(failed === 0 ? `all ${checks.length} checks passed` : `${failed} of ${checks.length} checks failed`);
process.exit(failed === 0 ? 0 : 1);
