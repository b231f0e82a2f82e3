// Stand-in for the Modrinth API, version 2 (paths under /v2), with a small catalogue: Sodium (two
// builds for 1.20.1, the newer one requiring Fabric API), Fabric API and Lithium.
//
//   GET /v2/search?query&facets&index&offset&limit   {hits, offset, limit, total_hits}
//   GET /v2/project/{id|slug}                         the project
//   GET /v2/project/{id|slug}/version?loaders=[…]&game_versions=[…]&featured=
//                                                     its versions, filtered by the JSON lists
//   GET /v2/version/{id}                              one version
//   GET /v2/project/limited/version                   first 429 (Retry-After: 0), then 200 []
//   GET /v2/project/flaky/version                     503, 503, then 200 []
//   GET /data/{project}/versions/{version}/{file}     the file bytes (the hashes in the answers
//                                                     are those of these bytes)
//
// Checked as the service does: GET only (405 otherwise); a request without a User-Agent is
// refused (the service's usage rules require one; it may block such clients); "facets", "index",
// "limit", "offset", "loaders", "game_versions" and "featured" must parse, else 400
// {"error":"invalid_input","description":…}; unknown projects, versions and routes answer 404
// {"error":"not_found","description":…}. Every answer carries X-Ratelimit-Limit: 300,
// X-Ratelimit-Remaining: 299 and X-Ratelimit-Reset: 60 (names in the service's mixed case) and
// Access-Control-Allow-Origin: *, as the service does.
//
// Scenarios: "ok"; "rate-window" (X-Ratelimit-Remaining and X-Ratelimit-Reset from the control
// call's "remaining" and "reset", default 5 and 1); "down" (every API request 503);
// "search-no-hits" (a search answer without "hits").
//
// Options: modrinthCdnUrl, the base of file addresses in the answers (default the real file CDN,
// so that manifests naming these files pass the launcher's trusted-host rule).

import { createHash } from "node:crypto";
import { sendJson } from "./lib/https.mjs";
import { Scenario, decodePath, parseJson, requestUrl, sendBody } from "./scenario.mjs";

const projects = [
  {
    id: "AANobbMI",
    slug: "sodium",
    title: "Sodium",
    description: "The fastest and most compatible rendering optimization mod for Minecraft",
    body: "# Sodium\nA modern rendering engine for Minecraft.",
    categories: ["optimization"],
    client_side: "required",
    server_side: "unsupported",
    downloads: 58000123,
    followers: 24031,
    published: "2021-01-03T00:53:34.185936Z",
    updated: "2024-02-20T16:00:00.000000Z",
    license: {
      id: "LicenseRef-Polyform-Shield-1.0.0",
      name: "Polyform Shield License 1.0.0",
      url: "https://polyformproject.org/licenses/shield/1.0.0/",
    },
    team: "4reLOAKe",
    author: "jellysquid3",
    color: 8703084,
    thread_id: "AANobbMI",
    source_url: "https://github.com/CaffeineMC/sodium-fabric",
  },
  {
    id: "P7dR8mSH",
    slug: "fabric-api",
    title: "Fabric API",
    description:
      "Lightweight and modular API providing common hooks and intercompatibility measures utilized by mods using the Fabric toolchain.",
    body: "# Fabric API\nEssential hooks for modding with Fabric.",
    categories: ["library"],
    client_side: "required",
    server_side: "required",
    downloads: 98000456,
    followers: 19850,
    published: "2019-04-25T04:28:53.000000Z",
    updated: "2024-01-10T09:00:00.000000Z",
    license: { id: "Apache-2.0", name: "Apache License 2.0", url: "https://www.apache.org/licenses/LICENSE-2.0" },
    team: "BZoBsPo6",
    author: "modmuss50",
    color: 14341525,
    thread_id: "P7dR8mSH",
    source_url: "https://github.com/FabricMC/fabric",
  },
  {
    id: "gvQqBUqZ",
    slug: "lithium",
    title: "Lithium",
    description: "No-compromises game logic/server optimization mod",
    body: "# Lithium\nGeneral-purpose optimization.",
    categories: ["optimization"],
    client_side: "optional",
    server_side: "optional",
    downloads: 26000789,
    followers: 8120,
    published: "2021-01-03T00:56:52.292581Z",
    updated: "2023-11-05T12:00:00.000000Z",
    license: { id: "LGPL-3.0-only", name: "GNU Lesser General Public License v3.0 only", url: null },
    team: "peSx5UYg",
    author: "jellysquid3",
    color: 16777215,
    thread_id: "gvQqBUqZ",
    source_url: "https://github.com/CaffeineMC/lithium-fabric",
  },
];

// Versions in publication order (the order a project's "versions" list keeps).
const versionRecords = [
  {
    id: "OihdIimA",
    project_id: "AANobbMI",
    name: "Sodium 0.5.3",
    version_number: "mc1.20.1-0.5.3",
    version_type: "release",
    loaders: ["fabric", "quilt"],
    game_versions: ["1.20.1"],
    date_published: "2023-09-20T12:00:00.000000Z",
    downloads: 431211,
    dependencies: [],
    file: "sodium-fabric-mc1.20.1-0.5.3.jar",
    author_id: "DzLrfrbK",
  },
  {
    id: "YblXart4",
    project_id: "P7dR8mSH",
    name: "[1.20.1] Fabric API 0.92.2+1.20.1",
    version_number: "0.92.2+1.20.1",
    version_type: "release",
    loaders: ["fabric"],
    game_versions: ["1.20.1"],
    date_published: "2024-01-10T09:00:00.000000Z",
    downloads: 2310456,
    dependencies: [],
    file: "fabric-api-0.92.2+1.20.1.jar",
    author_id: "JZA4dW8o",
  },
  {
    id: "ZSNsJrPI",
    project_id: "gvQqBUqZ",
    name: "Lithium 0.11.2",
    version_number: "mc1.20.1-0.11.2",
    version_type: "release",
    loaders: ["fabric"],
    game_versions: ["1.20", "1.20.1"],
    date_published: "2023-06-19T10:00:00.000000Z",
    downloads: 912345,
    dependencies: [],
    file: "lithium-fabric-mc1.20.1-0.11.2.jar",
    author_id: "DzLrfrbK",
  },
  {
    id: "b4hTi3mo",
    project_id: "AANobbMI",
    name: "Sodium 0.5.8",
    version_number: "mc1.20.1-0.5.8",
    version_type: "release",
    loaders: ["fabric"],
    game_versions: ["1.20.1"],
    date_published: "2024-02-20T16:00:00.000000Z",
    downloads: 1203344,
    dependencies: [{ version_id: null, project_id: "P7dR8mSH", file_name: null, dependency_type: "required" }],
    file: "sodium-fabric-mc1.20.1-0.5.8.jar",
    author_id: "DzLrfrbK",
  },
];

const loaderNames = new Set(["fabric", "quilt", "forge", "neoforge"]);

/** The bytes served for a file: small and fixed, so their hashes are too. */
function fileBytes(filename) {
  return Buffer.from(`stand-in mod file ${filename}\n`);
}

function fileOf(record, cdnUrl) {
  const bytes = fileBytes(record.file);
  const path = `/data/${record.project_id}/versions/${record.id}/${encodeURIComponent(record.file)}`;
  return {
    path,
    bytes,
    entry: {
      hashes: {
        sha512: createHash("sha512").update(bytes).digest("hex"),
        sha1: createHash("sha1").update(bytes).digest("hex"),
      },
      url: `${cdnUrl}${path}`,
      filename: record.file,
      primary: true,
      size: bytes.length,
      file_type: null,
    },
  };
}

function versionOf(record, cdnUrl) {
  return {
    name: record.name,
    version_number: record.version_number,
    changelog: `Changes in ${record.version_number}.`,
    dependencies: record.dependencies,
    game_versions: record.game_versions,
    version_type: record.version_type,
    loaders: record.loaders,
    featured: true,
    status: "listed",
    requested_status: null,
    id: record.id,
    project_id: record.project_id,
    author_id: record.author_id,
    date_published: record.date_published,
    downloads: record.downloads,
    changelog_url: null,
    files: [fileOf(record, cdnUrl).entry],
  };
}

/**
 * The catalogue's versions as the service answers them, by version id, with file addresses on
 * `cdnUrl`. Other stand-ins use it to build manifests that name the same files.
 */
export function modrinthVersions(cdnUrl = "https://cdn.modrinth.com") {
  return new Map(versionRecords.map((record) => [record.id, versionOf(record, cdnUrl)]));
}

function projectVersions(project) {
  return versionRecords.filter((record) => record.project_id === project.id);
}

function gameVersionsOf(project) {
  return [...new Set(projectVersions(project).flatMap((record) => record.game_versions))];
}

function loadersOf(project) {
  return [...new Set(projectVersions(project).flatMap((record) => record.loaders))];
}

function projectDetail(project) {
  return {
    id: project.id,
    slug: project.slug,
    project_type: "mod",
    team: project.team,
    title: project.title,
    description: project.description,
    body: project.body,
    body_url: null,
    published: project.published,
    updated: project.updated,
    approved: project.published,
    queued: null,
    status: "approved",
    requested_status: null,
    moderator_message: null,
    license: project.license,
    client_side: project.client_side,
    server_side: project.server_side,
    downloads: project.downloads,
    followers: project.followers,
    categories: project.categories,
    additional_categories: [],
    game_versions: gameVersionsOf(project),
    loaders: loadersOf(project),
    versions: projectVersions(project).map((record) => record.id),
    // No pictures: a page showing them would fetch from outside the loopback.
    icon_url: null,
    issues_url: null,
    source_url: project.source_url,
    wiki_url: null,
    discord_url: null,
    donation_urls: [],
    gallery: [],
    color: project.color,
    thread_id: project.thread_id,
    monetization_status: "monetized",
  };
}

function searchHit(project) {
  const gameVersions = gameVersionsOf(project);
  const categories = [...loadersOf(project), ...project.categories];
  return {
    project_id: project.id,
    project_type: "mod",
    slug: project.slug,
    author: project.author,
    title: project.title,
    description: project.description,
    categories,
    display_categories: categories,
    versions: gameVersions,
    downloads: project.downloads,
    follows: project.followers,
    icon_url: null,
    date_created: project.published,
    date_modified: project.updated,
    latest_version: gameVersions[gameVersions.length - 1] ?? null,
    license: project.license.id,
    client_side: project.client_side,
    server_side: project.server_side,
    gallery: [],
    featured_gallery: null,
    color: project.color,
    thread_id: project.thread_id,
    monetization_status: "monetized",
  };
}

// What each facet key compares against in a search hit.
const facetFields = {
  project_type: (hit) => [hit.project_type],
  categories: (hit) => hit.categories,
  versions: (hit) => hit.versions,
  client_side: (hit) => [hit.client_side],
  server_side: (hit) => [hit.server_side],
  project_id: (hit) => [hit.project_id],
  author: (hit) => [hit.author],
  license: (hit) => [hit.license],
  title: (hit) => [hit.title],
};

/** The facets parameter as a list of OR-groups of {key, negate, value}, or an error text. */
function parseFacets(text) {
  const parsed = parseJson(Buffer.from(text));
  if (!parsed.ok || !Array.isArray(parsed.value)) return "Error while parsing facets: not a JSON list of lists";
  const groups = [];
  for (const group of parsed.value) {
    if (!Array.isArray(group) || group.length === 0) return "Error while parsing facets: every group must be a non-empty list";
    const terms = [];
    for (const facet of group) {
      const match = typeof facet === "string" ? /^([a-z_]+)(!=|:)(.*)$/.exec(facet) : null;
      if (!match) return `Error while parsing facets: invalid facet ${JSON.stringify(facet)}`;
      if (!Object.hasOwn(facetFields, match[1])) return `Error while parsing facets: unknown attribute ${match[1]}`;
      terms.push({ key: match[1], negate: match[2] === "!=", value: match[3] });
    }
    groups.push(terms);
  }
  return groups;
}

function matchesFacets(hit, groups) {
  return groups.every((terms) =>
    terms.some((term) => facetFields[term.key](hit).includes(term.value) !== term.negate),
  );
}

function matchesQuery(hit, query) {
  const words = query.toLowerCase().split(/\s+/).filter(Boolean);
  const text = `${hit.title} ${hit.slug} ${hit.description} ${hit.author}`.toLowerCase();
  return words.every((word) => text.includes(word));
}

const searchOrders = {
  relevance: null,
  downloads: (a, b) => b.downloads - a.downloads,
  follows: (a, b) => b.follows - a.follows,
  newest: (a, b) => b.date_created.localeCompare(a.date_created),
  updated: (a, b) => b.date_modified.localeCompare(a.date_modified),
};

/** A JSON list of texts from a query value, or an error text. */
function textList(name, text) {
  const parsed = parseJson(Buffer.from(text));
  if (!parsed.ok || !Array.isArray(parsed.value) || !parsed.value.every((x) => typeof x === "string")) {
    return `Error with query parameters: ${name} must be a JSON list of strings`;
  }
  return parsed.value;
}

function wholeNumber(text, min, max) {
  if (!/^\d+$/.test(text)) return null;
  const n = Number(text);
  return n >= min && n <= max ? n : null;
}

export function createHandler(options = {}) {
  const cdnUrl = String(options.modrinthCdnUrl ?? "https://cdn.modrinth.com").replace(/\/+$/, "");
  const versions = modrinthVersions(cdnUrl);
  const files = new Map(versionRecords.map((record) => {
    const file = fileOf(record, cdnUrl);
    return [decodeURIComponent(file.path), file.bytes];
  }));
  const scenario = new Scenario("modrinth", ["ok", "rate-window", "down", "search-no-hits"], options);

  const windowHeaders = () => {
    const low = scenario.is("rate-window");
    return {
      "X-Ratelimit-Limit": "300",
      "X-Ratelimit-Remaining": String(low ? scenario.params.remaining ?? 5 : 299),
      "X-Ratelimit-Reset": String(low ? scenario.params.reset ?? 1 : 60),
      "Access-Control-Allow-Origin": "*",
      "Access-Control-Expose-Headers": "X-Ratelimit-Limit, X-Ratelimit-Remaining, X-Ratelimit-Reset, Retry-After",
    };
  };
  const answer = (res, status, value, extra = {}) => sendJson(res, status, value, { ...windowHeaders(), ...extra });
  const invalid = (res, description) => answer(res, 400, { error: "invalid_input", description });
  const unavailable = (res) => answer(res, 503, { error: "service_unavailable", description: "Service temporarily unavailable" });
  const notFound = (res, description = "The requested item(s) were not found or no longer exist.") =>
    answer(res, 404, { error: "not_found", description });

  const findProject = (idOrSlug) => {
    const key = idOrSlug.toLowerCase();
    return projects.find((p) => p.id === idOrSlug || p.slug === key) ?? null;
  };

  const search = (res, query) => {
    const groups = query.has("facets") ? parseFacets(query.get("facets")) : [];
    if (typeof groups === "string") return invalid(res, groups);
    const index = query.get("index") ?? "relevance";
    if (!Object.hasOwn(searchOrders, index)) return invalid(res, `Error with query parameters: invalid index ${index}`);
    const limit = query.has("limit") ? wholeNumber(query.get("limit"), 0, 100) : 10;
    const offset = query.has("offset") ? wholeNumber(query.get("offset"), 0, Number.MAX_SAFE_INTEGER) : 0;
    if (limit === null) return invalid(res, "Error with query parameters: limit must be a number from 0 to 100");
    if (offset === null) return invalid(res, "Error with query parameters: offset must be a whole number");
    let hits = projects
      .map(searchHit)
      .filter((hit) => matchesQuery(hit, query.get("query") ?? "") && matchesFacets(hit, groups));
    if (searchOrders[index]) hits = [...hits].sort(searchOrders[index]);
    if (scenario.is("search-no-hits")) return answer(res, 200, { offset, limit, total_hits: hits.length });
    return answer(res, 200, { hits: hits.slice(offset, offset + limit), offset, limit, total_hits: hits.length });
  };

  const listVersions = (res, idOrSlug, query) => {
    if (idOrSlug === "limited") {
      if (scenario.next("limited") === 1) {
        return answer(
          res,
          429,
          { error: "ratelimit_error", description: "You are being rate-limited. Please wait 0 milliseconds. 0/300 remaining." },
          { "X-Ratelimit-Remaining": "0", "X-Ratelimit-Reset": "0", "Retry-After": "0" },
        );
      }
      return answer(res, 200, []);
    }
    if (idOrSlug === "flaky") {
      if (scenario.next("flaky") <= 2) return unavailable(res);
      return answer(res, 200, []);
    }
    const project = findProject(idOrSlug);
    if (!project) return notFound(res);
    const loaders = query.has("loaders") ? textList("loaders", query.get("loaders")) : null;
    const gameVersions = query.has("game_versions") ? textList("game_versions", query.get("game_versions")) : null;
    for (const list of [loaders, gameVersions]) if (typeof list === "string") return invalid(res, list);
    const featured = query.get("featured");
    if (featured !== null && featured !== "true" && featured !== "false") {
      return invalid(res, "Error with query parameters: featured must be true or false");
    }
    const list = projectVersions(project)
      .filter((record) => !loaders || record.loaders.some((loader) => loaders.includes(loader)))
      .filter((record) => !gameVersions || record.game_versions.some((v) => gameVersions.includes(v)))
      .filter(() => featured !== "false")
      .map((record) => versions.get(record.id))
      .reverse(); // newest first, as the service lists them
    return answer(res, 200, list);
  };

  return (req, res, body) => {
    const url = requestUrl(req);
    if (scenario.handleControl(req, res, body, url)) return;
    if (req.method === "OPTIONS") {
      res.writeHead(204, {
        ...windowHeaders(),
        "Access-Control-Allow-Methods": "GET",
        "Access-Control-Allow-Headers": String(req.headers["access-control-request-headers"] ?? "*"),
        "Access-Control-Max-Age": "86400",
      });
      return res.end();
    }
    if (req.method !== "GET") {
      return answer(res, 405, { error: "method_not_allowed", description: "Only GET is allowed here" }, { allow: "GET" });
    }

    const filePath = decodePath(url.pathname);
    if (filePath !== null && files.has(filePath)) return sendBody(res, 200, "application/java-archive", files.get(filePath));

    if (!String(req.headers["user-agent"] ?? "").trim()) {
      return invalid(res, "A uniquely identifying User-Agent header is required");
    }
    if (scenario.is("down")) return unavailable(res);

    const segments = url.pathname.split("/").slice(1).map((segment) => decodePath(segment) ?? "");
    const query = url.searchParams;
    if (segments[0] !== "v2") return notFound(res, "the requested route does not exist");
    if (segments.length === 2 && segments[1] === "search") return search(res, query);
    if (segments.length === 3 && segments[1] === "project") {
      const project = findProject(segments[2]);
      return project ? answer(res, 200, projectDetail(project)) : notFound(res);
    }
    if (segments.length === 4 && segments[1] === "project" && segments[3] === "version") {
      return listVersions(res, segments[2], query);
    }
    if (segments.length === 3 && segments[1] === "version") {
      const version = versions.get(segments[2]);
      return version ? answer(res, 200, version) : notFound(res);
    }
    return notFound(res, "the requested route does not exist");
  };
}

/** Slug and title of each catalogue project, by project id (for manifests naming its builds). */
export const modrinthProjectNames = new Map(
  projects.map((project) => [project.id, { slug: project.slug, title: project.title }]),
);
