// The usage guide in the real window, as a new user meets it, driven by real pointer and
// keyboard input (XTest): it opens by itself on the first start with the built-in
// practice document, moves on when the check finishes, and its practice of the review
// actions can be completed end to end. A check request from the add-in waits until the
// guide closes; nothing of the practice reaches the user's whitelist; the tray's guide
// item opens it again at its first page; once finished it stays closed after a restart.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import http from "node:http";
import { dirname, join } from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

import { createProfile, freePort, removeProfile, startApp } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";
import { geometry, windowsWithRole, xdotool } from "../lib/x11.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const watcherScript = join(here, "..", "lib", "status_notifier_watcher.py");
const requestedFile = join(here, "..", "..", "tests", "fixtures", "document", "review.sdlxliff");
// The build's identification character (SORVANTIDE_ADDIN_HEADER_MARK).
const ADDIN_MARK = process.env.SORVANTIDE_ADDIN_HEADER_MARK ?? "V";

let profile;
let app;
let watcher;
let jumpPort;
const trayLines = [];
before(async () => {
  // A stand-in tray host, so the tray's guide item can be chosen as a user would.
  watcher = spawn("/usr/bin/python3", [watcherScript], { stdio: ["pipe", "pipe", "inherit"] });
  readline.createInterface({ input: watcher.stdout }).on("line", (line) => trayLines.push(JSON.parse(line)));
  await waitFor("the stand-in watcher to own its name", () => trayLines.some((line) => line.ready));
  profile = createProfile();
  jumpPort = await freePort();
  app = await startApp(profile, { guide: true, env: { SORVANTIDE_JUMP_PORT: String(jumpPort) } });
  await app.switchToPage("index.html");
});
after(async () => {
  await app?.stop();
  if (profile) removeProfile(profile);
  watcher?.kill("SIGTERM");
});

const run = (script, args = []) => app.session.execute(script, args);
const cardTitle = () => run(`return document.querySelector("[data-guide-card] h2")?.textContent ?? null;`);
const cardHeader = () => run(`return document.querySelector("[data-guide-card] span")?.textContent ?? null;`);
const instruction = () => run(`return document.querySelector("[data-guide-instruction]")?.textContent ?? null;`);
const segmentCount = (workspace) => run(`return document.querySelectorAll("[${workspace}] [data-segment-id]").length;`);
const inPractice = (selector) => `document.querySelector(${JSON.stringify(`[data-guide-workspace] ${selector}`)})`;
const byText = (selector, text) =>
  `[...document.querySelectorAll(${JSON.stringify(selector)})].find((e) => e.textContent.trim() === ${JSON.stringify(text)})`;

// There is no window manager: raise and focus the main window ourselves.
async function focusMainWindow() {
  const [main] = await waitFor("the main window", async () => {
    const windows = await windowsWithRole(app.pid, "main");
    return windows.length === 1 && windows[0].mapped ? windows : null;
  });
  await xdotool("windowraise", main.id);
  await xdotool("windowfocus", "--sync", main.id);
  return main.id;
}

// Puts the real pointer on the centre of the element `expression` names (scrolled into
// view first); false when it is not there or has no size yet.
async function pointAt(expression) {
  const point = await run(
    `const el = ${expression};
     if (!el) return null;
     el.scrollIntoView({ block: "nearest", inline: "nearest" });
     const r = el.getBoundingClientRect();
     return r.width > 0 && r.height > 0 ? { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) } : null;`,
  );
  if (!point) return false;
  const box = await geometry(await focusMainWindow());
  await xdotool("mousemove", box.x + point.x, box.y + point.y);
  return true;
}

// A real click on the element, repeated until `done` holds: without a window manager a
// press can be lost while the tray's fallback icon updates its menu.
async function clickUntil(description, expression, done) {
  await waitFor(
    description,
    async () => {
      if (await done()) return true;
      if (!(await pointAt(expression))) return null;
      await xdotool("click", 1);
      return waitFor(`${description} to take effect`, done, { timeoutMs: 3000 }).catch(() => null);
    },
    { intervalMs: 200 },
  );
}

async function pressKeyUntil(key, description, done) {
  await focusMainWindow();
  await waitFor(
    description,
    async () => {
      if (await done()) return true;
      await xdotool("key", key);
      return waitFor(`${description} after ${key}`, done, { timeoutMs: 3000 }).catch(() => null);
    },
    { intervalMs: 200 },
  );
}

const nextButton = () => run(`const b = document.querySelector("[data-guide-next]"); return b ? { text: b.textContent, disabled: b.disabled } : null;`);
async function pressNext(expectedText, done) {
  await waitFor(`"${expectedText}" enabled`, async () => {
    const next = await nextButton();
    return next && next.text === expectedText && !next.disabled;
  });
  await clickUntil(`a click on "${expectedText}"`, `document.querySelector("[data-guide-next]")`, done);
}
const onPage = (title) => async () => (await cardTitle()) === title;
const practiceStep = async () => run(`return document.querySelector("[data-guide-practice-counter]")?.textContent ?? null;`);
const atStep = (n) => async () => (await practiceStep()) === `${n} / 7`;

// Waits for the highlight to frame the element (its box padded by 5 px); answers the
// boxes of the target, the frame and the card.
async function framed(selector) {
  return waitFor(`the highlight around ${selector}`, () =>
    run(
      `const rect = (el) => { if (!el) return null; const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
       const target = rect(${inPractice(selector)});
       const frame = rect(document.querySelector("[data-guide-highlight]"));
       const card = rect(document.querySelector("[data-guide-card]"));
       return target && frame && card && Math.abs(frame.left - (target.left - 5)) < 1.5 && Math.abs(frame.bottom - (target.bottom + 5)) < 1.5
         ? { target, frame, card } : null;`,
    ),
  );
}

// The card and the target do not overlap.
function assertBeside({ target, card }, selector) {
  const overlaps = card.left < target.right && target.left < card.right && card.top < target.bottom && target.top < card.bottom;
  assert.equal(overlaps, false, `the card ${JSON.stringify(card)} covers ${selector} ${JSON.stringify(target)}`);
}

// Framed, with the card beside the target.
async function assertFramed(selector) {
  assertBeside(await framed(selector), selector);
}

function postCheckRequest(body) {
  return new Promise((resolve, reject) => {
    const req = http.request(
      {
        host: "127.0.0.1",
        port: jumpPort,
        method: "POST",
        path: "/open-check",
        headers: { "X-Sorvantide-Tavrel": ADDIN_MARK, "Content-Type": "application/json" },
      },
      (res) => {
        let text = "";
        res.setEncoding("utf8");
        res.on("data", (chunk) => (text += chunk));
        res.on("end", () => resolve({ status: res.statusCode, body: text }));
      },
    );
    req.on("error", reject);
    req.end(JSON.stringify(body));
  });
}

test("a new user completes the guide and its practice in the real window", async () => {
  await waitFor("the guide card", onPage("Import a document"), { timeoutMs: 60000 });
  assert.equal(await cardHeader(), "Sorvantide · Getting started · 1/5");
  // The practice workspace opens the built-in document; the user's stays empty.
  await waitFor("the practice document", async () => (await segmentCount("data-guide-workspace")) === 22);
  assert.equal(await segmentCount("data-user-workspace"), 0);
  assert.equal(await run(`return ${inPractice("[data-file-name]")}?.textContent ?? null;`), "template.sdlxliff");

  // A check request from the add-in while the guide is open waits for it to close.
  const posted = await waitFor("the jump server", () =>
    postCheckRequest({ requestId: "guide-e2e-1", filePath: requestedFile }).catch(() => null),
  );
  assert.equal(posted.status, 202, posted.body);

  await pressNext("Next", onPage("Add and edit terminology"));
  // The practice workspace adds its sample glossary on this page, so the card reads Next.
  await waitFor("the sample glossary", () =>
    run(`return [...document.querySelectorAll("[data-guide-workspace] [data-guide='glossary-file']")].some((row) => row.textContent.includes("term"));`),
  );
  // "Clear all content" leaves the practice as it is (the probe makes sure the click arrived).
  await run(`window.__clicked = []; document.addEventListener("click", (e) => e.isTrusted && __clicked.push(e.target.closest("button")?.textContent), true);`);
  await clickUntil("a click on Clear all content", byText("[data-guide-workspace] header button", "Clear all content"), () =>
    run(`return window.__clicked.includes("Clear all content");`),
  );
  await pressNext("Next", onPage("Choose your checks"));
  assert.equal(await segmentCount("data-guide-workspace"), 22);
  assert.equal(await run(`return document.querySelectorAll("[data-guide-workspace] [data-guide='glossary-file']").length;`), 1);
  assert.equal(await segmentCount("data-user-workspace"), 0);

  // The checks page moves on by itself once the local check finishes.
  await assertFramed(`[data-guide="run-local"]`);
  await clickUntil("a click on Run", inPractice(`[data-guide="run-local"] button`), async () =>
    (await cardTitle()) === "Review the results" || (await run(`return ${inPractice(`[data-guide="run-local"] button`)}?.disabled ?? false;`)),
  );
  await waitFor("the review page", onPage("Review the results"));
  await pressNext("Start practice", atStep(1));
  assert.match(await instruction(), /^First select the highlighted uppercase category/);
  await assertFramed("[data-guide-uppercase-category]");

  // 1: whitelist RELATED APPLICATIONS through the entry editor.
  const uppercaseSelected = () => run(`return ${inPractice("[data-guide-uppercase-category]")}?.getAttribute("aria-pressed") === "true";`);
  await clickUntil("the uppercase category", inPractice("[data-guide-uppercase-category]"), uppercaseSelected);
  await waitFor("the whitelist instruction", async () => /^RELATED APPLICATIONS is correctly translated/.test((await instruction()) ?? ""));
  assert.equal(await run(`return !!document.querySelector("[data-guide-highlight-second]");`), true);
  const editorOpen = () => run(`return !!document.querySelector(".sorvantide-whitelist-editor");`);
  await clickUntil("the RELATED row's whitelist button", inPractice(`[data-guide-uppercase-issue] [data-guide="whitelist-issue"]`), editorOpen);
  await clickUntil(
    "the word after the expression",
    byText(".sorvantide-whitelist-word", "APPLICATIONS"),
    async () => (await run(`return document.querySelector("[data-testid=whitelist-phrase]")?.textContent;`)) === "RELATED APPLICATIONS",
  );
  await clickUntil("the editor's add button", byText(".sorvantide-whitelist-editor-actions button", "Add to whitelist"), atStep(2));

  // 2: delete the temporary entry in the manager.
  await assertFramed(`[data-guide="open-whitelist"]`);
  const managerOpen = () => run(`return !!document.querySelector(".sorvantide-whitelist-manager");`);
  await clickUntil("the whitelist manager button", inPractice(`[data-guide="open-whitelist"]`), managerOpen);
  await clickUntil("the manager's delete button", byText(".sorvantide-whitelist-manager button", "Delete"), atStep(3));

  // 3: select the camelCase category, hover the SmartLink finding and press D.
  const camelSelected = () => run(`return ${inPractice("[data-guide-camel-category]")}?.getAttribute("aria-pressed") === "true";`);
  await clickUntil("the camelCase category", inPractice("[data-guide-camel-category]"), camelSelected);
  await waitFor("the SmartLink finding", () => pointAt(inPractice("[data-guide-camel-issue] .sorvantide-finding")));
  await pressKeyUntil("d", "D to ignore the SmartLink finding", atStep(4));

  // 4: hover the uppercase category's count; it turns into the eye button, which ignores the category.
  await assertFramed("[data-guide-category-row] .sorvantide-category-count-slot:has([data-guide-ignore-category])");
  await waitFor("the count to become the eye button", async () => {
    await pointAt(`${inPractice("[data-guide-ignore-category]")}?.parentElement`);
    return run(`const b = ${inPractice("[data-guide-ignore-category]")}; return !!b && b.getBoundingClientRect().width > 0;`);
  });
  await clickUntil("the category's eye button", inPractice("[data-guide-ignore-category]"), atStep(5));

  // 5: the card sits centred over a backdrop; H opens the ignored issues.
  assert.equal(await run(`return !!document.querySelector("[data-guide-backdrop]") && !document.querySelector("[data-guide-highlight]");`), true);
  await pressKeyUntil("h", "H to open the ignored issues", atStep(6));
  // The guide steps aside for the panel, which carries the restore step's instruction.
  await waitFor("the restore instruction in the ignored-issues panel", () =>
    run(`return document.querySelector(".sorvantide-practice-hint")?.textContent?.startsWith("The window shows both individual and category ignores") ?? false;`),
  );
  // 6: Restore all brings every ignored issue back.
  await clickUntil("the restore-all button", byText("button", "Restore all"), atStep(7));
  assert.match(await instruction(), /^Press R to refresh/);
  assert.equal((await nextButton()).disabled, true);

  // 7: R re-runs the local check; the practice completes when its result arrives, with fireworks.
  await pressKeyUntil("r", "R to refresh until the practice completes", async () => /^Practice complete/.test((await instruction()) ?? ""));
  await waitFor("the fireworks", () => run(`return document.querySelectorAll("[data-guide-fireworks] .sorvantide-firework-dot").length === 28;`));
  await waitFor("the fireworks to end", () => run(`return !document.querySelector("[data-guide-fireworks]");`));
  await pressNext("Next", onPage("Export a report"));
  // On the last page the card's bottom lines up with the frame's, even after the dialogs
  // of the practice took the card away and brought it back.
  // The card is placed from its measured height, which arrives a frame after its content
  // changes: let it settle before comparing.
  const lastPage = `[data-guide="export-report"]`;
  const firstBoxes = await framed(lastPage);
  const exportBoxes = await waitFor(
    "the card's bottom to line up with the frame's",
    async () => {
      const boxes = await framed(lastPage);
      return Math.abs(boxes.card.bottom - boxes.frame.bottom) < 1.5 ? boxes : null;
    },
    { timeoutMs: 5000 },
  ).catch(() => firstBoxes);
  assertBeside(exportBoxes, "the export button");
  assert.ok(Math.abs(exportBoxes.card.bottom - exportBoxes.frame.bottom) < 1.5, JSON.stringify(exportBoxes));
  await pressNext("Get started", async () => (await cardTitle()) === null);

  // The user's workspace is back and opens the request that waited; the flag is written;
  // nothing of the practice reached the whitelist.
  assert.equal(await run(`return document.querySelector("[data-user-workspace]").hidden;`), false);
  assert.equal(await run(`return !!document.querySelector("[data-guide-workspace]");`), false);
  await waitFor("the request's file in the user's workspace", async () => (await segmentCount("data-user-workspace")) === 8);
  assert.equal(await run(`return document.querySelector("[data-user-workspace] [data-file-name]")?.textContent;`), "review.sdlxliff");
  assert.equal(await run(`return localStorage.getItem("sorvantide-onboarding-completed");`), "true");
  const store = join(profile.XDG_DATA_HOME, "com.sorvantide.vexum", "whitelist.json");
  if (existsSync(store)) assert.deepEqual(JSON.parse(readFileSync(store, "utf8")).entries, []);
});

test("the tray's guide item opens the guide again at its first page", async () => {
  // The page has pushed the tray's labels in its language and enabled the guide item.
  const item = await waitFor(
    "the tray's guide item to be enabled",
    async () => {
      const seen = trayLines.filter((line) => line.item).length;
      watcher.stdin.write("describe\n");
      await waitFor("the watcher to describe the menu", () => trayLines.filter((line) => line.item).length > seen);
      const menu = trayLines.filter((line) => line.item).at(-1).menu;
      return menu.find((entry) => entry.label === "Getting started" && entry.enabled) ?? null;
    },
    { intervalMs: 300 },
  );
  trayLines.length = 0;
  watcher.stdin.write(`click ${item.label}\n`);
  await waitFor("the watcher to send the click", () => trayLines.some((line) => line.clicked === item.label));
  await waitFor("the guide card", onPage("Import a document"));
  assert.equal(await cardHeader(), "Sorvantide · Getting started · 1/5");
  // A fresh practice workspace; the user's file stays where it was, hidden.
  await waitFor("the practice document", async () => (await segmentCount("data-guide-workspace")) === 22);
  // (hidden, its list draws no rows; its footer still counts them)
  assert.equal(await run(`return document.querySelector("[data-user-workspace]").hidden;`), true);
  assert.equal(await run(`return document.querySelector("[data-user-workspace] [data-file-name]")?.textContent;`), "review.sdlxliff");
  assert.match(await run(`return document.querySelector("[data-user-workspace] [data-segment-count]").textContent;`), /^8 /);
  await pressKeyUntil("Escape", "Escape to close the guide", async () => (await cardTitle()) === null);
  await waitFor("the user's rows", async () => (await segmentCount("data-user-workspace")) === 8);
});

test("after it was finished, a restart does not open the guide", async () => {
  await app.stop();
  app = await startApp(profile, { guide: true, env: { SORVANTIDE_JUMP_PORT: String(jumpPort) } });
  await app.switchToPage("index.html");
  await waitFor("the title bar brand", () => run(`return !!document.querySelector(".sorvantide-titlebar-brand.is-visible");`), { timeoutMs: 60000 });
  // The guide would open in the commit after the brand shows; give it well over that.
  await app.session.executeAsync(`const done = arguments[0]; setTimeout(done, 1500);`);
  assert.equal(await cardTitle(), null);
  assert.equal(await run(`return !!document.querySelector("[data-guide-workspace]");`), false);
});
