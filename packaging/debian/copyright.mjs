// Writes the package's machine-readable copyright file: the launcher's own code, then every npm
// package the page's build bundles into the program (the production packages of the lock file, as
// installed under ui/node_modules), each with the licence its package names and the copyright
// lines of its licence file, then the text of each licence named.
//
// usage: node copyright.mjs <ui dir> <licence texts> <homepage> <output>
import fs from "node:fs";
import path from "node:path";

const [uiDir, licenceTexts, homepage, output] = process.argv.slice(2);

// Packages whose licence file covers more than the licence their package.json names.
const licenceOverrides = {
  // Its icons derived from Feather are under Feather's MIT licence.
  "lucide-react": "ISC and MIT",
};

const lock = JSON.parse(fs.readFileSync(path.join(uiDir, "package-lock.json"), "utf8"));
const bundled = Object.entries(lock.packages)
  .filter(([key, entry]) => key.startsWith("node_modules/") && !entry.dev && !entry.devOptional)
  .map(([key]) => key)
  .sort();

function copyrightLines(dir, manifest) {
  const lines = [];
  for (const file of fs.readdirSync(dir).filter((name) => /^(licen[cs]e|copying)/i.test(name)).sort()) {
    for (const line of fs.readFileSync(path.join(dir, file), "utf8").split(/\r?\n/)) {
      // "Copyright (c) 2017 Name", "Copyright 2016 Name", "Copyright (c) Name"; not the licence
      // text's own "copyright holders".
      const match = /^\s*Copyright\s+(\(c\)\s*|©\s*|(?=\d))(.+?)\s*$/.exec(line);
      if (!match) continue;
      // A font's file lists the same notice once for each of its files on one line.
      for (const notice of match[2].split(/\s+[\w.-]+\.(?:ttf|otf|woff2?):\s+Copyright\s+/)) {
        if (!lines.includes(notice)) lines.push(notice);
      }
    }
  }
  if (lines.length === 0) {
    const author = typeof manifest.author === "string" ? manifest.author : manifest.author?.name;
    lines.push(author ?? `the ${manifest.name} authors`);
  }
  return lines;
}

const paragraphs = [
  [
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
    "Upstream-Name: Vantor Launcher",
    `Source: ${homepage}`,
  ],
  ["Files: *", "Copyright: the Vantor Launcher authors", "License: MIT"],
];
const named = new Set(["MIT"]);
for (const key of bundled) {
  const dir = path.join(uiDir, key);
  const manifest = JSON.parse(fs.readFileSync(path.join(dir, "package.json"), "utf8"));
  const licence = licenceOverrides[manifest.name] ?? manifest.license;
  if (typeof licence !== "string" || licence === "") throw new Error(`${manifest.name} names no licence`);
  for (const name of licence.split(/ (?:and|or) /)) named.add(name.replace(/[()]/g, ""));
  const [first, ...rest] = copyrightLines(dir, manifest);
  paragraphs.push([
    `Files: ui/${key}/*`,
    `Copyright: ${first}`,
    ...rest.map((line) => ` ${line}`),
    `License: ${licence}`,
    `Comment: ${manifest.name} ${manifest.version}, bundled into the program's page.`,
  ]);
}

const texts = new Map();
for (const block of fs.readFileSync(licenceTexts, "utf8").trim().split(/\n\n(?=License: )/)) {
  texts.set(/^License: (.+)/.exec(block)[1], block);
}
for (const name of [...named].sort()) {
  if (!texts.has(name)) throw new Error(`no text for the licence ${name} in ${licenceTexts}`);
  paragraphs.push([texts.get(name)]);
}
fs.mkdirSync(path.dirname(output), { recursive: true });
fs.writeFileSync(output, paragraphs.map((lines) => lines.join("\n")).join("\n\n") + "\n");
