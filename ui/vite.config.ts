import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import { defineConfig } from "vitest/config";
import { startAfterFirstFrame } from "./startAfterFirstFrame";

// The native build hands over the resolved build settings (its cache values laid over the
// defaults) through VANTOR_BUILD_SETTINGS; without it (dev server, unit tests) the defaults
// are read from the same file the native build starts from, so the two never drift.
function loadBuildSettings(): Record<string, unknown> {
  const path =
    process.env.VANTOR_BUILD_SETTINGS ??
    fileURLToPath(new URL("../config/build-settings.json", import.meta.url));
  return JSON.parse(readFileSync(path, "utf8")) as Record<string, unknown>;
}

const buildSettings = loadBuildSettings();

export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  publicDir: false,
  plugins: [tailwindcss(), startAfterFirstFrame()],
  esbuild: { jsx: "automatic" },
  define: {
    __VANTOR_BUILD_SETTINGS__: JSON.stringify(buildSettings),
    // A compile-time constant, so that release builds drop the test hooks entirely.
    __VANTOR_TEST_BUILD__: JSON.stringify(buildSettings.buildKind === "test"),
  },
  server: {
    port: 3100,
    strictPort: true,
    // The page asks for the directory under this path outside the shell; forward it to the
    // maker's service so the development page sees the real listing.
    proxy: {
      "/meridia-api": {
        target: String(buildSettings.serviceBaseUrl),
        changeOrigin: true,
        rewrite: (path: string) => path.replace(/^\/meridia-api/, ""),
      },
    },
  },
  build: {
    outDir: process.env.VANTOR_UI_OUT_DIR ?? "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    sourcemap: false,
    rollupOptions: {
      // The UI primitives mark their modules "use client" for server rendering, which a page
      // bundle has no use for; the bundler would otherwise warn once per module.
      onwarn(warning, warn) {
        if (warning.code !== "MODULE_LEVEL_DIRECTIVE") warn(warning);
      },
      output: {
        inlineDynamicImports: true,
        // One stylesheet for the whole page, named like the script it belongs to.
        assetFileNames: (asset) =>
          (asset.names ?? []).some((name) => name.endsWith(".css"))
            ? "assets/index-[hash][extname]"
            : "assets/[name]-[hash][extname]",
      },
    },
  },
  test: {
    globals: true,
    environment: "node",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist/**", "e2e/**"],
    restoreMocks: true,
  },
});
