// Bundles the benchmark with the page's own esbuild (the build settings defined as the page
// build defines them) and runs it in this Node process.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const require = createRequire(new URL("../../ui/package.json", import.meta.url));
const esbuild = require("esbuild");
const settingsPath = process.env.VANTOR_BUILD_SETTINGS ?? join(here, "../../config/build-settings.json");
const settings = JSON.parse(readFileSync(settingsPath, "utf8"));

const outDir = mkdtempSync(join(tmpdir(), "vantor-plan-bench-"));
const outFile = join(outDir, "plan.bench.mjs");
try {
  await esbuild.build({
    entryPoints: [join(here, "plan.bench.ts")],
    outfile: outFile,
    bundle: true,
    platform: "node",
    format: "esm",
    target: "node20",
    define: { __VANTOR_BUILD_SETTINGS__: JSON.stringify(settings) },
    logLevel: "warning",
  });
  const bench = await import(pathToFileURL(outFile).href);
  await bench.main(join(here, "../.."));
} finally {
  rmSync(outDir, { recursive: true, force: true });
}
