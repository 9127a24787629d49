// The pages against the core's catalogue: every command name a page passes is one the
// core registers, pages go through `callCommand`, and the splash page calls only what
// its window is granted. Reads the page sources as text, so it also covers code paths
// no other test runs.
import { describe, expect, it } from "vitest";
import { COMMANDS, FRAMEWORK_COMMANDS } from "./commandCatalogue";

const sources = import.meta.glob<string>("../**/*.{ts,tsx}", { query: "?raw", import: "default", eager: true });

/** Page sources by path below src/ ("splash/main.ts"), tests left out. */
const pageSources = new Map(
  Object.entries(sources)
    .filter(([path]) => !/\.test\.tsx?$/.test(path))
    .map(([path, text]) => [path.replace(/^\.\//, "bridge/").replace(/^\.\.\//, ""), text]),
);

const CALL = /\b(?:callCommand|invokeCommand|invoke|runDocumentCommand)\s*(?:<[^>()]*>)?\(\s*(["'`])([^"'`$]+)\1/g;
const WINDOW_OPERATION = /\bwindowCommand\s*(?:<[^>()]*>)?\(\s*"([^"]+)"/g;

/** The command names a source passes as literals. */
function calledNames(text: string): string[] {
  const names = [...text.matchAll(CALL)].map((match) => match[2]);
  names.push(...[...text.matchAll(WINDOW_OPERATION)].map((match) => `plugin:window|${match[1]}`));
  return names;
}

function windowsOf(name: string): readonly string[] | undefined {
  if (name in COMMANDS) return COMMANDS[name as keyof typeof COMMANDS].windows;
  if (name in FRAMEWORK_COMMANDS) return FRAMEWORK_COMMANDS[name as keyof typeof FRAMEWORK_COMMANDS].windows;
  return undefined;
}

/** The files a page entry loads, following relative imports. */
function importClosure(entry: string): Set<string> {
  const seen = new Set<string>();
  const pending = [entry];
  while (pending.length > 0) {
    const file = pending.pop()!;
    if (seen.has(file)) continue;
    seen.add(file);
    const folder = file.split("/").slice(0, -1);
    for (const match of pageSources.get(file)!.matchAll(/\bfrom\s+"(\.{1,2}\/[^"]+)"/g)) {
      const parts = [...folder];
      for (const part of match[1].split("/")) {
        if (part === "..") parts.pop();
        else if (part !== ".") parts.push(part);
      }
      const base = parts.join("/");
      const found = [`${base}.ts`, `${base}.tsx`, `${base}/index.ts`].find((candidate) => pageSources.has(candidate));
      if (found) pending.push(found);
    }
  }
  return seen;
}

describe("the pages' command calls", () => {
  it("name only commands the core registers", () => {
    const unknown: string[] = [];
    let found = 0;
    for (const [path, text] of pageSources) {
      for (const name of calledNames(text)) {
        found += 1;
        if (!windowsOf(name)) unknown.push(`${path}: ${name}`);
      }
    }
    expect(unknown).toEqual([]);
    expect(found).toBeGreaterThan(0);
  });

  it("go through callCommand outside the bridge", () => {
    const direct = [...pageSources]
      .filter(([path, text]) => !path.startsWith("bridge/") && /\binvokeCommand\s*[<(]/.test(text))
      .map(([path]) => path);
    expect(direct).toEqual([]);
  });

  it("from the splash page, only reach commands granted to the splash window", () => {
    const splashFiles = [...importClosure("splash/main.ts")].filter((path) => !path.startsWith("bridge/"));
    const called = splashFiles.flatMap((path) => calledNames(pageSources.get(path)!).map((name) => ({ path, name })));
    expect(called.map((call) => call.name)).toContain("create_main_window");
    const refused = called.filter((call) => !windowsOf(call.name)?.includes("splashscreen"));
    expect(refused).toEqual([]);
  });

  it("finds a name the core does not register", () => {
    expect(calledNames('await callCommand("print_segment_labels", { filePath })')).toEqual(["print_segment_labels"]);
    expect(windowsOf("print_segment_labels")).toBeUndefined();
    expect(calledNames('runDocumentCommand<"x", R>(\n  "sync_translation_file",')).toEqual(["sync_translation_file"]);
  });
});
