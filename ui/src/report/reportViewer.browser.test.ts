/// <reference types="node" />
// @vitest-environment node
// A saved report opened from disk in headless Chromium (driven through chromedriver),
// with a stand-in jump server on loopback: filters, search, the jump toasts and the
// injection table run in a real browser. Every port is one the system gave free: the
// report written for the test sends its jumps to the stand-in's port instead of the
// application's, so a running application does not disturb the test.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { createServer as createTcpServer, type AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
// @ts-expect-error: the end-to-end suite's WebDriver client is plain JavaScript
import { WebDriver } from "../../../e2e/lib/webdriver.mjs";
import type { QAIssue, Segment } from "../results/model";
import { generateHtmlReport } from "./exportHtml";

const APP_JUMP_URL = "http://127.0.0.1:23579/jump";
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
const jumpRequests: { url: string; origin: string | undefined }[] = [];
// eslint-disable-next-line @typescript-eslint/no-explicit-any
let session: any = null;

function startJumpServer(): Promise<Server> {
  const server = createServer((request, response) => {
    jumpRequests.push({ url: request.url ?? "", origin: request.headers.origin });
    response.setHeader("Access-Control-Allow-Origin", "*");
    response.setHeader("Content-Type", "application/json");
    response.end(JSON.stringify(jumpAnswer === "ok" ? { ok: true } : { ok: false, error: "NOT_RUNNING: no window" }));
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createTcpServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address() as AddressInfo;
      probe.close(() => resolve(port));
    });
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
// The rows on screen once the view has been rendered and every block in range holds
// its rows (the search waits for typing to pause; the observer runs after a frame).
async function shownIds(expected: string[]): Promise<string[]> {
  let ids: string[] = [];
  for (let i = 0; i < 50; i += 1) {
    const state = await run(
      'const body = document.getElementById("tableBody");' +
        'return { empty: body.querySelectorAll("[data-report-block]:empty").length,' +
        ' ids: [...body.querySelectorAll(".id-cell")].map((c) => c.textContent) };',
    );
    ids = state.ids;
    if (state.empty === 0 && JSON.stringify(ids) === JSON.stringify(expected)) return ids;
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
  jumpServer = await startJumpServer();
  const jumpUrl = `http://127.0.0.1:${(jumpServer.address() as AddressInfo).port}/jump`;
  const page = generateHtmlReport({ issues }, segments, "job.sdlxliff", "en");
  expect(page).toContain(APP_JUMP_URL);
  writeFileSync(reportPath, page.replaceAll(APP_JUMP_URL, jumpUrl));
  const port = await freePort();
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
    expect(await shownIds(["1", "2", "10", "11", "12"])).toEqual(["1", "2", "10", "11", "12"]);
    await run('document.getElementById("sevBtnMinor").click();');
    expect(await shownIds(["1", "10", "11", "12"])).toEqual(["1", "10", "11", "12"]);
    await run('document.getElementById("sevBtnMinor").click();');
    await run('const s = document.getElementById("searchInput"); s.value = "  ABC "; s.dispatchEvent(new Event("input"));');
    expect(await shownIds(["2"])).toEqual(["2"]);
    await run('const s = document.getElementById("searchInput"); s.value = ""; s.dispatchEvent(new Event("input"));');
    expect(await shownIds(["1", "2", "10", "11", "12"])).toEqual(["1", "2", "10", "11", "12"]);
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
    await run('document.querySelector("#tableBody .id-cell").click();');
    expect(await toastText("Jumped to segment #101 in Trados")).toBe("Jumped to segment #101 in Trados");
    // A page opened from a file sends the origin "null", which the jump server accepts.
    expect(jumpRequests).toContainEqual({ url: "/jump?id=101&file=job.sdlxliff", origin: "null" });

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

  it("renders the rows near the view in blocks, empties far blocks and renders them again on the way back", async () => {
    const many = Array.from({ length: 400 }, (_, i) => segment(String(i + 1), `Source ${i + 1}`, `Target ${i + 1}`));
    const path = join(folder, "VantaProof_QA_many.html");
    writeFileSync(path, generateHtmlReport({ issues: many.map((s) => ({ segmentId: s.id, severity: "minor", category: "C", message: `m${s.id}` })) }, many, "many.sdlxliff", "en"));
    await session.call("POST", "/url", { url: `file://${path}` });
    const look = () =>
      run(
        'const g = document.getElementById("gridContainer"); const blocks = [...document.querySelectorAll("#tableBody [data-report-block]")];' +
          'return { top: g.scrollTop, bottom: g.scrollHeight - g.clientHeight, blocks: blocks.length,' +
          ' filled: blocks.map((b) => b.childElementCount > 0), ids: [...document.querySelectorAll("#tableBody .id-cell")].map((c) => c.textContent) };',
      );
    const waitFor = async (test: (state: Awaited<ReturnType<typeof look>>) => boolean) => {
      for (let i = 0; i < 100; i += 1) {
        const state = await look();
        if (test(state)) return state;
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      return look();
    };
    const start = await waitFor((state) => state.ids.includes("1"));
    expect(start.blocks).toBe(10); // 400 rows in blocks of 40, not one block each
    expect(start.filled[0]).toBe(true);
    expect(start.filled.at(-1)).toBe(false);

    await run('const g = document.getElementById("gridContainer"); g.scrollTop = g.scrollHeight;');
    const end = await waitFor((state) => state.ids.includes("400") && !state.filled[0]);
    expect(end.ids).toContain("400");
    expect(end.filled[0]).toBe(false); // far above the view: emptied, its height kept

    await run('document.getElementById("gridContainer").scrollTop = 0;');
    const back = await waitFor((state) => state.ids.includes("1") && state.filled[0]);
    expect(back.ids.slice(0, 3)).toEqual(["1", "2", "3"]);
    expect(back.top).toBe(0);
  });
});
