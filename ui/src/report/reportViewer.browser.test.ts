/// <reference types="node" />
// @vitest-environment node
// A saved report opened from disk in headless Chromium (driven through chromedriver),
// with a stand-in jump server on loopback: filters, search, the jump toasts and the
// injection table run in a real browser.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
// @ts-expect-error: the end-to-end suite's WebDriver client is plain JavaScript
import { WebDriver } from "../../../e2e/lib/webdriver.mjs";
import type { QAIssue, Segment } from "../results/model";
import { generateHtmlReport } from "./exportHtml";

const JUMP_PORT = 23579;
const INJECTIONS = ["<img src=x onerror=window.__owned=1>", "<script>window.__owned=1</script>", '"><svg onload=window.__owned=1>'];

function segment(id: string, source: string, target: string, extra: Partial<Segment> = {}): Segment {
  return {
    id, displayId: id, source, target, rawSource: source, rawTarget: target, locked: false, paragraphId: "p",
    fileName: "job.sdlxliff", tagFormulas: {}, comments: {}, tagDefs: {}, ...extra,
  };
}

const segments: Segment[] = [
  segment("1", "5 apples", "6 Äpfel", { tradosSegmentId: "101" }),
  segment("2", "Open the lid", "Deckel öffnen abc"),
  segment("3", "Quiet", "Ruhig"),
  ...INJECTIONS.map((payload, i) => segment(String(10 + i), payload, payload, { rawSource: "", rawTarget: "" })),
];
const issues: QAIssue[] = [
  { segmentId: "1", severity: "critical", category: "Numbers", message: "Number differs", targetHighlight: "6" },
  { segmentId: "2", severity: "warning", category: "Spacing", message: "Extra space" },
  ...INJECTIONS.map((payload, i) => ({ segmentId: String(10 + i), severity: "major", category: payload, message: payload, suggestion: payload })),
];

let folder = "";
let chromedriver: ChildProcess | null = null;
let jumpServer: Server | null = null;
let jumpAnswer: "ok" | "refuse" = "ok";
const jumpRequests: string[] = [];
// eslint-disable-next-line @typescript-eslint/no-explicit-any
let session: any = null;

function startJumpServer(): Promise<Server> {
  const server = createServer((request, response) => {
    jumpRequests.push(request.url ?? "");
    response.setHeader("Access-Control-Allow-Origin", "*");
    response.setHeader("Content-Type", "application/json");
    response.end(JSON.stringify(jumpAnswer === "ok" ? { ok: true } : { ok: false, error: "NOT_RUNNING: no window" }));
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(JUMP_PORT, "127.0.0.1", () => resolve(server));
  });
}

async function waitForDriver(driver: { status(): Promise<{ ready: boolean }> }) {
  for (let i = 0; i < 100; i += 1) {
    try {
      if ((await driver.status()).ready) return;
    } catch {
      // not listening yet
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error("chromedriver did not start");
}

const run = (script: string, ...args: unknown[]) => session.execute(script, args);
// The rows on screen once every block in range has rendered (the observer runs after a frame).
async function shownIds(): Promise<string[]> {
  let ids: string[] = [];
  for (let i = 0; i < 50; i += 1) {
    const state = await run(
      'const body = document.getElementById("tableBody");' +
        'return { blocks: body.querySelectorAll("[data-report-block]").length,' +
        ' ids: [...body.querySelectorAll(".id-cell")].map((c) => c.textContent) };',
    );
    ids = state.ids;
    if (state.ids.length === state.blocks) return ids;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return ids;
}
async function toastText(expected: string) {
  for (let i = 0; i < 50; i += 1) {
    const text = await run('return document.getElementById("toastContainer").textContent;');
    if (text === expected) return text;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return run('return document.getElementById("toastContainer").textContent;');
}

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), "report-viewer-"));
  const reportPath = join(folder, "VantaProof_QA_job.html");
  writeFileSync(reportPath, generateHtmlReport({ issues }, segments, "job.sdlxliff", "en"));
  const port = 9600 + (process.pid % 300);
  chromedriver = spawn("chromedriver", [`--port=${port}`], { stdio: "ignore" });
  const driver = new WebDriver(`http://127.0.0.1:${port}`);
  await waitForDriver(driver);
  session = await driver.newSession({
    browserName: "chrome",
    "goog:chromeOptions": {
      binary: "/usr/bin/chromium",
      args: [
        "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        `--user-data-dir=${join(folder, "profile")}`,
      ],
    },
  });
  await session.call("POST", "/url", { url: `file://${reportPath}` });
}, 180_000);

afterAll(async () => {
  await session?.delete().catch(() => {});
  chromedriver?.kill();
  await new Promise<void>((resolve) => (jumpServer ? jumpServer.close(() => resolve()) : resolve()));
  if (folder) rmSync(folder, { recursive: true, force: true });
});

describe("a saved report in Chromium", { timeout: 30_000 }, () => {
  it("filters by severity and searches the targets", async () => {
    expect(await shownIds()).toEqual(["1", "2", "10", "11", "12"]);
    await run('document.getElementById("sevBtnMinor").click();');
    expect(await shownIds()).toEqual(["1", "10", "11", "12"]);
    await run('document.getElementById("sevBtnMinor").click();');
    await run('const s = document.getElementById("searchInput"); s.value = "  ABC "; s.dispatchEvent(new Event("input"));');
    expect(await shownIds()).toEqual(["2"]);
    await run('const s = document.getElementById("searchInput"); s.value = ""; s.dispatchEvent(new Event("input"));');
  });

  it("turns hostile texts into text: no element is made and no script runs", async () => {
    const made = await run(
      'return { owned: window.__owned === 1, elements: document.querySelectorAll("#gridContainer img, #gridContainer script, #gridContainer svg, #categoryList img, #categoryList svg").length };',
    );
    expect(made).toEqual({ owned: false, elements: 0 });
    const text = await run('return document.getElementById("gridContainer").textContent;');
    for (const payload of INJECTIONS) expect(text).toContain(payload);
  });

  it("jumps through the jump server, and falls back when it is gone", async () => {
    jumpServer = await startJumpServer();
    await run('document.querySelector("#tableBody .id-cell").click();');
    expect(await toastText("Jumped to segment #101 in Trados")).toBe("Jumped to segment #101 in Trados");
    expect(jumpRequests).toContain("/jump?id=101&file=job.sdlxliff");

    jumpAnswer = "refuse";
    await run('document.querySelector("#tableBody .id-cell").click();');
    expect(await toastText("Copied segment ID #101. Press Ctrl+G in Trados to jump")).toBe(
      "Copied segment ID #101. Press Ctrl+G in Trados to jump",
    );

    await new Promise<void>((resolve) => jumpServer!.close(() => resolve()));
    jumpServer = null;
    await run('document.querySelectorAll("#tableBody .id-cell")[1].click();');
    expect(await toastText("Copied segment ID #2. Press Ctrl+G in Trados to jump")).toBe(
      "Copied segment ID #2. Press Ctrl+G in Trados to jump",
    );
    expect(await run('return document.getElementById("trados-protocol-frame").getAttribute("src");')).toBe(
      "trados://jump?id=2&file=job.sdlxliff",
    );
  });
});
