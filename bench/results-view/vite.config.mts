import { resolve } from "node:path";
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

const here = import.meta.dirname;

export default defineConfig({
  root: here,
  base: "./",
  plugins: [react()],
  build: { outDir: resolve(here, "../out/results-view"), emptyOutDir: true, chunkSizeWarningLimit: 4096, minify: process.env.BENCH_PROFILE ? false : "oxc" },
});
