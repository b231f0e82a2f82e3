// Stand-in for the CurseForge API, version 1 (paths under /v1), with a small Minecraft catalogue:
// Just Enough Items (a Fabric build that requires Fabric API, and a Forge build) and Fabric API.
//
//   GET  /v1/mods/search?gameId&classId&searchFilter&slug&pageSize&index&sortField&sortOrder
//                        &modLoaderType&gameVersion&categoryId|categoryIds   {data, pagination}
//   GET  /v1/mods/{modId}                                 {data: mod}
//   GET  /v1/mods/{modId}/files?pageSize&index&modLoaderType&gameVersion   {data, pagination}
//   GET  /v1/mods/{modId}/files/{fileId}                  {data: file}
//   POST /v1/mods/files  body {"fileIds": [N, …]}         {data: [files found]}
//   GET  /v1/categories?gameId&classId&classesOnly        {data: categories}
//   GET  /files/{a}/{b}/{fileName}                        the file bytes (the SHA-1 and MD5 in the
//                                                         answers are those of these bytes)
//
// Checked as the service does: every API request needs the header x-api-key with the key
// (options.curseforgeApiKey, default the test build's), else 403 with an empty body; gameId is
// required by search and categories; numbers must parse, pageSize is at most 50 and index plus
// pageSize at most 10,000, sortOrder is asc or desc, categoryIds a JSON list of at most 10 ids;
// a bad parameter answers 400 with a validation problem {type, title, status, errors}. The POST
// needs content-type application/json (else 415) and a body of exactly {"fileIds": [integers]}
// (else 400). Unknown mods, files and routes answer 404 with an empty body.
//
// Scenarios: "ok"; "server-error-echo-key" (every API request answers 500 with a body that quotes
// the x-api-key it got, to show the client keeps keys out of its errors); "no-distribution"
// (files carry downloadUrl null, as for mods whose authors forbid third-party downloads);
// "down" (503).
//
// Options: curseforgeApiKey; curseforgeCdnUrl, the base of file addresses (default the real
// file CDN host, so that manifests naming these files pass the launcher's trusted-host rule).

import { createHash } from "node:crypto";
import { sendJson } from "./lib/https.mjs";
import {
  Scenario,
  decodePath,
  hasExactKeys,
  mediaType,
  parseJson,
  requestUrl,
  sendBody,
  sendEmpty,
  testBuildSetting,
} from "./scenario.mjs";

const MINECRAFT = 432;
const loaderTypes = { 1: "Forge", 2: "Cauldron", 3: "LiteLoader", 4: "Fabric", 5: "Quilt", 6: "NeoForge" };
const loaderTypeIds = Object.fromEntries(Object.entries(loaderTypes).map(([id, name]) => [name.toLowerCase(), Number(id)]));

const categories = [
  { id: 6, name: "Mods", slug: "mc-mods", isClass: true, classId: null, parentCategoryId: null },
  { id: 5, name: "Bukkit Plugins", slug: "bukkit-plugins", isClass: true, classId: null, parentCategoryId: null },
  { id: 12, name: "Resource Packs", slug: "texture-packs", isClass: true, classId: null, parentCategoryId: null },
  { id: 4471, name: "Modpacks", slug: "modpacks", isClass: true, classId: null, parentCategoryId: null },
  { id: 6552, name: "Shaders", slug: "shaders", isClass: true, classId: null, parentCategoryId: null },
  { id: 6945, name: "Data Packs", slug: "data-packs", isClass: true, classId: null, parentCategoryId: null },
  { id: 423, name: "Map and Information", slug: "map-information", isClass: false, classId: 6, parentCategoryId: 6 },
  { id: 421, name: "API and Library", slug: "library-api", isClass: false, classId: 6, parentCategoryId: 6 },
  { id: 412, name: "Technology", slug: "technology", isClass: false, classId: 6, parentCategoryId: 6 },
  { id: 419, name: "Magic", slug: "magic", isClass: false, classId: 6, parentCategoryId: 6 },
  { id: 420, name: "Storage", slug: "storage", isClass: false, classId: 6, parentCategoryId: 6 },
].map((row, displayIndex) => ({
  id: row.id,
  gameId: MINECRAFT,
  name: row.name,
  slug: row.slug,
  url: `https://www.curseforge.com/minecraft/${row.isClass ? row.slug : `mc-mods/${row.slug}`}`,
  iconUrl: null,
  dateModified: "2014-05-08T17:42:23.74Z",
  isClass: row.isClass,
  classId: row.classId,
  parentCategoryId: row.parentCategoryId,
  displayIndex,
}));

const fileRecords = [
  {
    id: 4712866,
    modId: 238222,
    displayName: "jei-1.20.1-fabric-15.2.0.27",
    fileName: "jei-1.20.1-fabric-15.2.0.27.jar",
    releaseType: 1,
    fileDate: "2023-08-29T17:56:55.507Z",
    downloadCount: 98765,
    gameVersions: ["Fabric", "Client", "1.20.1"],
    dependencies: [{ modId: 306612, relationType: 3 }],
  },
  {
    id: 4712868,
    modId: 238222,
    displayName: "jei-1.20.1-forge-15.2.0.27",
    fileName: "jei-1.20.1-forge-15.2.0.27.jar",
    releaseType: 1,
    fileDate: "2023-08-29T17:58:01.120Z",
    downloadCount: 876543,
    gameVersions: ["Forge", "1.20.1", "Client", "Server"],
    dependencies: [],
  },
  {
    id: 5383715,
    modId: 306612,
    displayName: "[Fabric 1.20.1] Fabric API 0.92.2+1.20.1",
    fileName: "fabric-api-0.92.2+1.20.1.jar",
    releaseType: 1,
    fileDate: "2024-01-10T09:00:00.000Z",
    downloadCount: 4567890,
    gameVersions: ["Fabric", "1.20.1", "Client", "Server"],
    dependencies: [],
  },
];

const modRecords = [
  {
    id: 238222,
    name: "Just Enough Items (JEI)",
    slug: "jei",
    summary: "View Items and Recipes",
    downloadCount: 250000000,
    categoryIds: [423],
    author: { id: 17072262, name: "mezz" },
    dateCreated: "2015-11-23T16:36:04.19Z",
    dateModified: "2023-08-29T18:00:00.587Z",
    dateReleased: "2023-08-29T17:58:01.120Z",
    thumbsUpCount: 321,
    rank: 2,
    source: "https://github.com/mezz/JustEnoughItems",
  },
  {
    id: 306612,
    name: "Fabric API",
    slug: "fabric-api",
    summary: "Core API library for the Fabric toolchain",
    downloadCount: 180000000,
    categoryIds: [421],
    author: { id: 12345678, name: "modmuss50" },
    dateCreated: "2018-12-03T10:00:00.00Z",
    dateModified: "2024-01-10T09:05:00.000Z",
    dateReleased: "2024-01-10T09:00:00.000Z",
    thumbsUpCount: 654,
    rank: 1,
    source: "https://github.com/FabricMC/fabric",
  },
];

function fileBytes(fileName) {
  return Buffer.from(`stand-in mod file ${fileName}\n`);
}

function filePath(record) {
  const id = String(record.id);
  return `/files/${id.slice(0, 4)}/${Number(id.slice(4))}/${encodeURIComponent(record.fileName)}`;
}

function fileObject(record, cdnUrl, distributable) {
  const bytes = fileBytes(record.fileName);
  return {
    id: record.id,
    gameId: MINECRAFT,
    modId: record.modId,
    isAvailable: true,
    displayName: record.displayName,
    fileName: record.fileName,
    releaseType: record.releaseType,
    fileStatus: 4,
    hashes: [
      { value: createHash("sha1").update(bytes).digest("hex"), algo: 1 },
      { value: createHash("md5").update(bytes).digest("hex"), algo: 2 },
    ],
    fileDate: record.fileDate,
    fileLength: bytes.length,
    fileSizeOnDisk: null,
    downloadCount: record.downloadCount,
    downloadUrl: distributable ? `${cdnUrl}${filePath(record)}` : null,
    gameVersions: record.gameVersions,
    sortableGameVersions: record.gameVersions.map((name) => ({
      gameVersionName: name,
      gameVersionPadded: /^\d/.test(name) ? name.split(".").map((part) => part.padStart(10, "0")).join(".") : "0",
      gameVersion: /^\d/.test(name) ? name : "",
      gameVersionReleaseDate: "2023-06-12T00:00:00Z",
      gameVersionTypeId: /^\d/.test(name) ? 75125 : 68441,
    })),
    dependencies: record.dependencies,
    exposeAsAlternative: null,
    parentProjectFileId: null,
    alternateFileId: 0,
    isServerPack: false,
    serverPackFileId: null,
    isEarlyAccessContent: false,
    earlyAccessEndDate: null,
    fileFingerprint: createHash("sha1").update(bytes).digest().readUInt32BE(0),
    modules: [{ name: "META-INF", fingerprint: 1 }],
  };
}

/** The loader names a file's version list holds, as written there. */
function fileLoaders(record) {
  return record.gameVersions.filter((tag) => Object.hasOwn(loaderTypeIds, tag.toLowerCase()));
}

function fileIndexes(mod) {
  return fileRecords
    .filter((record) => record.modId === mod.id)
    .flatMap((record) =>
      record.gameVersions
        .filter((tag) => /^\d+(\.\d+)+$/.test(tag))
        .map((gameVersion) => ({
          gameVersion,
          fileId: record.id,
          filename: record.fileName,
          releaseType: record.releaseType,
          gameVersionTypeId: 75125,
          modLoader: loaderTypeIds[fileLoaders(record)[0]?.toLowerCase()] ?? 0,
        })),
    )
    .reverse(); // newest file first, as the service lists them
}

function modObject(mod, cdnUrl, distributable) {
  const files = fileRecords.filter((record) => record.modId === mod.id);
  return {
    id: mod.id,
    gameId: MINECRAFT,
    name: mod.name,
    slug: mod.slug,
    links: {
      websiteUrl: `https://www.curseforge.com/minecraft/mc-mods/${mod.slug}`,
      wikiUrl: "",
      issuesUrl: `${mod.source}/issues`,
      sourceUrl: mod.source,
    },
    summary: mod.summary,
    status: 4,
    downloadCount: mod.downloadCount,
    isFeatured: false,
    primaryCategoryId: mod.categoryIds[0],
    categories: categories.filter((row) => mod.categoryIds.includes(row.id)),
    classId: 6,
    authors: [{ ...mod.author, url: `https://www.curseforge.com/members/${mod.author.id}-${mod.author.name}` }],
    // No pictures: a page showing them would fetch from outside the loopback.
    logo: null,
    screenshots: [],
    mainFileId: files[files.length - 1].id,
    latestFiles: files.map((record) => fileObject(record, cdnUrl, distributable)),
    latestFilesIndexes: fileIndexes(mod),
    latestEarlyAccessFilesIndexes: [],
    dateCreated: mod.dateCreated,
    dateModified: mod.dateModified,
    dateReleased: mod.dateReleased,
    allowModDistribution: distributable,
    gamePopularityRank: mod.rank,
    isAvailable: true,
    thumbsUpCount: mod.thumbsUpCount,
    rating: null,
  };
}

const sortFields = {
  2: (a, b) => a.downloadCount - b.downloadCount,
  3: (a, b) => a.dateModified.localeCompare(b.dateModified),
  4: (a, b) => a.name.localeCompare(b.name),
  6: (a, b) => a.downloadCount - b.downloadCount,
  11: (a, b) => a.dateReleased.localeCompare(b.dateReleased),
};

/** Reads and checks query parameters; collects validation errors as the service reports them. */
class QueryReader {
  constructor(query) {
    this.query = query;
    this.errors = {};
  }

  fail(key, message) {
    (this.errors[key] ??= []).push(message);
    return null;
  }

  integer(key, { required = false, min = Number.MIN_SAFE_INTEGER, max = Number.MAX_SAFE_INTEGER } = {}) {
    const text = this.query.get(key);
    if (text === null || text === "") return required ? this.fail(key, `The ${key} field is required.`) : null;
    if (!/^-?\d+$/.test(text)) return this.fail(key, `The value '${text}' is not valid.`);
    const n = Number(text);
    if (n < min || n > max) return this.fail(key, `The field ${key} must be between ${min} and ${max}.`);
    return n;
  }

  idList(key, maxLength) {
    const text = this.query.get(key);
    if (text === null) return null;
    const parsed = parseJson(Buffer.from(text));
    if (!parsed.ok || !Array.isArray(parsed.value) || !parsed.value.every(Number.isInteger)) {
      return this.fail(key, `The value '${text}' is not valid.`);
    }
    if (parsed.value.length > maxLength) return this.fail(key, `The field ${key} must hold at most ${maxLength} ids.`);
    return parsed.value;
  }

  get ok() {
    return Object.keys(this.errors).length === 0;
  }
}

function validationProblem(errors) {
  return {
    type: "https://tools.ietf.org/html/rfc7231#section-6.5.1",
    title: "One or more validation errors occurred.",
    status: 400,
    errors,
  };
}

function page(list, index, pageSize) {
  const data = list.slice(index, index + pageSize);
  return { data, pagination: { index, pageSize, resultCount: data.length, totalCount: list.length } };
}

export function createHandler(options = {}) {
  const apiKey = String(options.curseforgeApiKey ?? testBuildSetting("curseforgeApiKey"));
  const cdnUrl = String(options.curseforgeCdnUrl ?? "https://edge.forgecdn.net").replace(/\/+$/, "");
  const scenario = new Scenario("curseforge", ["ok", "server-error-echo-key", "no-distribution", "down"], options);
  const files = new Map(fileRecords.map((record) => [decodePath(filePath(record)), fileBytes(record.fileName)]));

  const distributable = () => !scenario.is("no-distribution");
  const mod = (record) => modObject(record, cdnUrl, distributable());
  const file = (record) => fileObject(record, cdnUrl, distributable());

  const search = (res, query) => {
    const reader = new QueryReader(query);
    const gameId = reader.integer("gameId", { required: true });
    const classId = reader.integer("classId");
    const categoryId = reader.integer("categoryId");
    const categoryIds = reader.idList("categoryIds", 10);
    const modLoaderType = reader.integer("modLoaderType", { min: 0, max: 6 });
    const sortField = reader.integer("sortField", { min: 1, max: 12 });
    const index = reader.integer("index", { min: 0 }) ?? 0;
    const pageSize = reader.integer("pageSize", { min: 1, max: 50 }) ?? 50;
    const sortOrder = query.get("sortOrder");
    if (sortOrder !== null && sortOrder !== "asc" && sortOrder !== "desc") {
      reader.fail("sortOrder", `The value '${sortOrder}' is not valid.`);
    }
    if (index + pageSize > 10000) reader.fail("index", "The sum of index and pageSize must not exceed 10000.");
    if (!reader.ok) return sendJson(res, 400, validationProblem(reader.errors));

    const words = (query.get("searchFilter") ?? "").toLowerCase().split(/\s+/).filter(Boolean);
    const slug = query.get("slug");
    const gameVersion = query.get("gameVersion");
    const wantedCategories = categoryIds ?? (categoryId !== null ? [categoryId] : null);
    let found = gameId !== MINECRAFT ? [] : modRecords.filter((record) => {
      const text = `${record.name} ${record.slug} ${record.summary} ${record.author.name}`.toLowerCase();
      const indexes = fileIndexes(record);
      return (
        (classId === null || classId === 6) &&
        words.every((word) => text.includes(word)) &&
        (slug === null || record.slug.toLowerCase() === slug.toLowerCase()) &&
        (!wantedCategories || wantedCategories.some((id) => record.categoryIds.includes(id))) &&
        indexes.some(
          (entry) =>
            (gameVersion === null || entry.gameVersion === gameVersion) &&
            (modLoaderType === null || modLoaderType === 0 || entry.modLoader === modLoaderType),
        )
      );
    });
    if (sortField !== null && sortFields[sortField]) {
      found = [...found].sort(sortFields[sortField]);
      if (sortOrder !== "asc") found.reverse();
    }
    return sendJson(res, 200, page(found.map(mod), index, pageSize));
  };

  const modFiles = (res, record, query) => {
    const reader = new QueryReader(query);
    const modLoaderType = reader.integer("modLoaderType", { min: 0, max: 6 });
    reader.integer("gameVersionTypeId");
    const index = reader.integer("index", { min: 0 }) ?? 0;
    const pageSize = reader.integer("pageSize", { min: 1, max: 50 }) ?? 50;
    if (index + pageSize > 10000) reader.fail("index", "The sum of index and pageSize must not exceed 10000.");
    if (!reader.ok) return sendJson(res, 400, validationProblem(reader.errors));
    const gameVersion = query.get("gameVersion");
    const loader = modLoaderType ? loaderTypes[modLoaderType].toLowerCase() : null;
    const list = fileRecords
      .filter((entry) => entry.modId === record.id)
      .filter((entry) => gameVersion === null || entry.gameVersions.includes(gameVersion))
      .filter((entry) => loader === null || fileLoaders(entry).some((name) => name.toLowerCase() === loader))
      .reverse()
      .map(file);
    return sendJson(res, 200, page(list, index, pageSize));
  };

  const filesById = (req, res, body) => {
    if (mediaType(req) !== "application/json") {
      return sendJson(res, 415, {
        type: "https://tools.ietf.org/html/rfc7231#section-6.5.13",
        title: "Unsupported Media Type",
        status: 415,
      });
    }
    const parsed = parseJson(body);
    const ids = parsed.ok && hasExactKeys(parsed.value, ["fileIds"]) ? parsed.value.fileIds : null;
    if (!Array.isArray(ids) || !ids.every(Number.isInteger)) {
      return sendJson(res, 400, validationProblem({ fileIds: ["The body must be {\"fileIds\": [integers]}."] }));
    }
    const list = ids.map((id) => fileRecords.find((record) => record.id === id)).filter(Boolean).map(file);
    return sendJson(res, 200, { data: list });
  };

  const categoryList = (res, query) => {
    const reader = new QueryReader(query);
    const gameId = reader.integer("gameId", { required: true });
    const classId = reader.integer("classId");
    if (!reader.ok) return sendJson(res, 400, validationProblem(reader.errors));
    const classesOnly = query.get("classesOnly") === "true";
    const list = gameId !== MINECRAFT ? [] : categories.filter((row) =>
      classesOnly ? row.isClass : classId === null || row.classId === classId,
    );
    return sendJson(res, 200, { data: list });
  };

  return (req, res, body) => {
    const url = requestUrl(req);
    if (scenario.handleControl(req, res, body, url)) return;

    const bytes = req.method === "GET" ? files.get(decodePath(url.pathname)) : undefined;
    if (bytes) return sendBody(res, 200, "application/java-archive", bytes);

    if (req.headers["x-api-key"] !== apiKey) return sendEmpty(res, 403);
    if (scenario.is("server-error-echo-key")) {
      const echoed = `An error occurred while processing the request (x-api-key: ${req.headers["x-api-key"]}).`;
      return sendBody(res, 500, "text/plain", echoed);
    }
    if (scenario.is("down")) return sendEmpty(res, 503);

    const segments = url.pathname.split("/").slice(1).map((segment) => decodePath(segment) ?? "");
    const query = url.searchParams;
    const route = `${req.method} ${segments.map((s, i) => (i >= 2 && /^\d+$/.test(s) ? "{id}" : s)).join("/")}`;
    const findMod = () => modRecords.find((record) => String(record.id) === segments[2]);
    switch (route) {
      case "GET v1/mods/search":
        return search(res, query);
      case "POST v1/mods/files":
        return filesById(req, res, body);
      case "GET v1/categories":
        return categoryList(res, query);
      case "GET v1/mods/{id}": {
        const record = findMod();
        return record ? sendJson(res, 200, { data: mod(record) }) : sendEmpty(res, 404);
      }
      case "GET v1/mods/{id}/files": {
        const record = findMod();
        return record ? modFiles(res, record, query) : sendEmpty(res, 404);
      }
      case "GET v1/mods/{id}/files/{id}": {
        const record = fileRecords.find((entry) => String(entry.modId) === segments[2] && String(entry.id) === segments[4]);
        return record ? sendJson(res, 200, { data: file(record) }) : sendEmpty(res, 404);
      }
      default:
        return sendEmpty(res, segments[0] === "v1" && ["search", "files", "categories"].includes(segments.at(-1)) ? 405 : 404);
    }
  };
}
