// Bundles matching.ts for node with the pages' own build tool and runs it.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { createRequire } from "node:module";

const here = import.meta.dirname;
const require = createRequire(resolve(here, "../../ui/package.json"));
const { build } = await import(pathToFileURL(require.resolve("vite")).href);
const out = mkdtempSync(join(tmpdir(), "sorvantide-whitelist-bench-"));
try {
  await build({
    logLevel: "error",
    configFile: false,
    build: { ssr: resolve(here, "matching.ts"), outDir: out, write: true, minify: false, rollupOptions: { output: { entryFileNames: "matching.mjs" } } },
  });
  await import(pathToFileURL(join(out, "matching.mjs")).href);
} finally {
  rmSync(out, { recursive: true, force: true });
}
