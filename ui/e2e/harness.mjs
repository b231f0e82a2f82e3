// The browser tests' harness: the built page served on 127.0.0.1 with the launcher's content
// security policy, loopback stand-ins of the outside services (tests/services) on the test build's
// ports, Debian's chromium driven by playwright-core, a tiny test runner, and screenshots under
// $VANTOR_TEST_ARTIFACTS (or ui/e2e/artifacts). Any request that leaves the loopback servers is
// refused and recorded; run.mjs fails the run on it.

import { createHash } from "node:crypto";
import { createServer } from "node:http";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const CHROMIUM = "/usr/bin/chromium";
// The shell's policy, as it serves the document.
const CSP =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; " +
  "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; " +
  "base-uri 'self'; frame-ancestors 'none'";
const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".json": "application/json",
};
// The directory the page asks outside the shell; forwarded to the maker stand-in when one runs,
// else an empty listing keeps the screens calm.
const DIRECTORY_PREFIX = "/meridia-api/";

// The stand-ins a spec can ask for, at the addresses the test build of the page uses.
const testSettings = JSON.parse(readFileSync(join(repo, "config/build-settings.test.json"), "utf8"));
const STAND_INS = {
  maker: testSettings.serviceBaseUrl,
  identity: testSettings.microsoftIdentityBaseUrl,
  xboxlive: testSettings.xboxUserAuthBaseUrl,
  xsts: testSettings.xstsBaseUrl,
  minecraft: testSettings.minecraftServicesBaseUrl,
  modrinth: testSettings.modrinthBaseUrl,
  curseforge: testSettings.curseforgeBaseUrl,
};

function expect(condition, message) {
  if (!condition) throw new Error(message);
}

function expectEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

// As the shell does: the page's own inline scripts (the module's loader) by their hashes, nothing
// else inline.
function documentCsp(html) {
  const hashes = [...html.matchAll(/<script(?![^>]*\ssrc=)[^>]*>([\s\S]*?)<\/script>/g)]
    .filter((match) => match[1])
    .map((match) => ` 'sha256-${createHash("sha256").update(match[1]).digest("base64")}'`);
  // Outside the shell the page asks the services with the browser's fetch, where inside it the
  // shell's allow-listed fetch carries the request: the stand-ins' origins and a linked server's
  // three paths on any https host stand for that list, and any other address stays closed to the
  // page as it is in the shell.
  const standInOrigins = [...new Set(Object.values(STAND_INS).map((address) => new URL(address).origin))];
  const linkedServerPaths = ["https://*/i/", "https://*/api/play", "https://*/auth/launcher/"];
  return CSP.replace("script-src 'self'", `script-src 'self'${hashes.join("")}`).replace(
    "connect-src 'self'",
    `connect-src 'self' ${[...standInOrigins, ...linkedServerPaths].join(" ")}`,
  );
}

function servePage(pageDir, standIns) {
  const served = [];
  const server = createServer(async (request, response) => {
    const url = new URL(request.url ?? "/", "http://127.0.0.1");
    served.push(url.pathname);
    if (url.pathname.startsWith(DIRECTORY_PREFIX)) {
      const maker = standIns.address("maker");
      if (!maker) {
        response.writeHead(200, { "content-type": "application/json" });
        response.end(JSON.stringify({ vantors: [], nodes: [] }));
        return;
      }
      const answer = await standIns.get("maker", `/${url.pathname.slice(DIRECTORY_PREFIX.length)}${url.search}`);
      response.writeHead(answer.status, { "content-type": answer.type });
      response.end(answer.body);
      return;
    }
    const relative = url.pathname === "/" ? "index.html" : decodeURIComponent(url.pathname.slice(1));
    const file = normalize(join(pageDir, relative));
    if (!file.startsWith(pageDir + sep) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404).end();
      return;
    }
    const headers = { "content-type": CONTENT_TYPES[extname(file)] ?? "application/octet-stream" };
    const body = readFileSync(file);
    if (extname(file) === ".html") headers["content-security-policy"] = documentCsp(body.toString("utf8"));
    response.writeHead(200, headers);
    response.end(body);
  });
  return new Promise((resolveServer) => {
    server.listen(0, "127.0.0.1", () => resolveServer({ server, served }));
  });
}

// Stand-ins started in this process from tests/services, once each, on their test-build ports.
class StandIns {
  constructor() {
    this.running = new Map();
    this.tls = null;
    this.services = {};
  }

  async start(names, options = {}) {
    const { ensureCa } = await import(pathToFileURL(join(repo, "tests/services/lib/tls.mjs")).href);
    const { startServer } = await import(pathToFileURL(join(repo, "tests/services/lib/https.mjs")).href);
    const caDir = process.env.VANTOR_TEST_CA_DIR ?? join(repo, "tests/services/.ca");
    this.tls ??= ensureCa(caDir);
    for (const name of names) {
      if (this.running.has(name)) continue;
      const address = STAND_INS[name];
      if (!address) throw new Error(`no stand-in ${name} for the browser tests`);
      const module = await import(pathToFileURL(join(repo, `tests/services/${name}.mjs`)).href);
      const port = Number(new URL(address).port);
      const self = { port, url: address.replace(/\/$/, "") };
      const handler = await module.createHandler({ microsoftAccessToken: "ms-at", ...options, caDir, self, services: this.services });
      const { server } = await startServer({ port, tls: this.tls, handler });
      this.services[name] = { port, url: self.url };
      this.running.set(name, { server, origin: new URL(address).origin });
    }
  }

  address(name) {
    return this.running.get(name)?.origin ?? null;
  }

  /** Whether a request address belongs to a running stand-in. */
  owns(url) {
    const origin = new URL(url).origin;
    return [...this.running.values()].some((entry) => entry.origin === origin);
  }

  /** A plain request to a stand-in from the test (control calls and request logs). */
  async call(name, method, path, body) {
    const answer = await this.request(`${this.address(name)}${path}`, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (answer.status < 200 || answer.status > 299) throw new Error(`${method} ${name}${path} answered ${answer.status}`);
    const text = answer.body.toString("utf8");
    return text ? JSON.parse(text) : null;
  }

  get(name, path) {
    return this.request(`${this.address(name)}${path}`, { method: "GET", headers: {} });
  }

  requests(name) {
    return this.call(name, "GET", "/__requests");
  }

  clearRequests(name) {
    return this.call(name, "DELETE", "/__requests");
  }

  async request(url, { method, headers, body }) {
    const { request } = await import("node:https");
    return new Promise((resolveAnswer, reject) => {
      const outgoing = request(url, { method, headers, ca: readFileSync(this.tls.caFile) }, (incoming) => {
        const chunks = [];
        incoming.on("data", (chunk) => chunks.push(chunk));
        incoming.on("end", () =>
          resolveAnswer({
            status: incoming.statusCode ?? 0,
            type: incoming.headers["content-type"] ?? "application/octet-stream",
            headers: incoming.headers,
            body: Buffer.concat(chunks),
          }),
        );
        incoming.on("error", reject);
      });
      outgoing.on("error", reject);
      if (body !== undefined) outgoing.write(body);
      outgoing.end();
    });
  }

  async stop() {
    await Promise.all([...this.running.values()].map((entry) => new Promise((done) => entry.server.close(done))));
    this.running.clear();
  }
}

/**
 * Starts the page server and chromium; answers the harness every spec receives.
 */
export async function startHarness(pageDir) {
  const artifacts = resolve(process.env.VANTOR_TEST_ARTIFACTS || join(here, "artifacts"));
  mkdirSync(artifacts, { recursive: true });
  const standIns = new StandIns();
  const { server, served } = await servePage(pageDir, standIns);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const userDataDir = mkdtempSync(join(tmpdir(), "vantor-e2e-chromium-"));
  const outside = [];
  const problems = [];
  const results = [];

  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 1040, height: 720 },
    args: [
      "--no-sandbox",
      "--headless",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
    ],
  });

  // The page's own server and data: addresses pass; a running stand-in's requests are carried out
  // by the harness (the page's fetch in a plain browser is cross-origin, so the answer gets the
  // CORS headers a browser needs); everything else is refused and recorded.
  await context.route("**/*", async (route) => {
    const request = route.request();
    const url = request.url();
    if (url.startsWith(`${origin}/`) || url.startsWith("data:")) return route.continue();
    if (standIns.owns(url)) {
      const cors = {
        "access-control-allow-origin": origin,
        "access-control-allow-headers": "*",
        "access-control-allow-methods": "GET, POST, PUT, DELETE, OPTIONS",
        "access-control-expose-headers": "*",
      };
      if (request.method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
      const headers = { ...request.headers() };
      delete headers.origin;
      const answer = await standIns.request(url, { method: request.method(), headers, body: request.postDataBuffer() ?? undefined });
      const passed = Object.fromEntries(
        Object.entries(answer.headers).filter(([name]) => !["content-length", "transfer-encoding", "connection"].includes(name)),
      );
      return route.fulfill({ status: answer.status, headers: { ...passed, ...cors }, body: answer.body });
    }
    outside.push(url);
    return route.abort();
  });

  const page = context.pages()[0] ?? (await context.newPage());
  page.on("pageerror", (error) => problems.push(`page error: ${error.message}`));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(`console error: ${message.text()}`);
  });

  const harness = {
    page,
    context,
    origin,
    artifacts,
    served,
    outside,
    problems,
    standIns,
    expect,
    expectEqual,
    /** Runs one named test; a failure is recorded and the run goes on. */
    async test(name, body) {
      try {
        await body();
        results.push({ name, ok: true });
        console.log(`ok   ${name}`);
      } catch (error) {
        results.push({ name, ok: false });
        console.log(`FAIL ${name}\n     ${error instanceof Error ? error.stack : error}`);
      }
    },
    /**
     * Opens the page with a query ("?os=gnome") and waits for the window root that the page's
     * script drew (index.html's own splash, painted before the script runs, does not count) and,
     * unless `splash` is set, for the root to have left its splash, as the page's start-up takes
     * a frame or two and keys pressed before that go to no screen.
     */
    async open(query = "", { splash = false } = {}) {
      await page.goto(`${origin}/${query}`);
      await page.waitForFunction((splashToo) => {
        const root = document.querySelector("#root .lw-win");
        if (root === null || !Object.keys(root).some((key) => key.startsWith("__reactFiber$"))) return false;
        return splashToo || root.getAttribute("data-screen") !== "splash";
      }, splash);
    },
    /** The screen the window root names. */
    screen() {
      return page.locator(".lw-win").getAttribute("data-screen");
    },
    async box(selector) {
      const found = await page.locator(selector).first().boundingBox();
      expect(found, `${selector} is not on the page`);
      return found;
    },
    /** Keeps a screenshot of the page as <name>.png among the artifacts. */
    screenshot(name) {
      return page.screenshot({ path: join(artifacts, `${name}.png`) });
    },
    results,
    async close() {
      await context.close();
      server.close();
      await standIns.stop();
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
  return harness;
}
