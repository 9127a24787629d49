import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

const root = import.meta.dirname;

// The boot styles must apply before any script or sheet loads, so they are inline in the
// pages; they live once in src/boot/ and a marker comment names the files to inline.
function inlineBootStyles(): Plugin {
  const marker = /<!-- inline-style: ([^>]+?) -->/g;
  return {
    name: "sorvantide-inline-boot-styles",
    transformIndexHtml: {
      order: "pre",
      handler: (html) =>
        html.replace(marker, (_match, files: string) => {
          const css = files
            .trim()
            .split(/\s+/)
            .map((file) => readFileSync(resolve(root, file), "utf8"))
            .join("\n");
          return `<style>\n${css}</style>`;
        }),
    },
  };
}

// Three pages: the splash window's page and the main window's page under its two
// addresses. Assets are referenced relatively so the host can serve dist/ from any root.
export default defineConfig({
  plugins: [inlineBootStyles(), react(), tailwindcss()],
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Inline data: URLs would be fine under the CSP for fonts only; keep assets as files.
    assetsInlineLimit: 0,
    rollupOptions: {
      input: {
        splashscreen: resolve(root, "splashscreen.html"),
        index: resolve(root, "index.html"),
        check: resolve(root, "check.html"),
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    // Generous limits: on a small or busy machine jsdom suites take seconds to start.
    testTimeout: 30_000,
    hookTimeout: 60_000,
  },
});
