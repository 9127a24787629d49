import { resolve } from "node:path";
import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

const root = import.meta.dirname;

// Three pages: the splash window's page and the main window's page under its two
// addresses. Assets are referenced relatively so the host can serve dist/ from any root.
export default defineConfig({
  plugins: [react(), tailwindcss()],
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
  },
});
