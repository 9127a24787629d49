// The usage guide in the real window, as a new user meets it: it opens by itself on the
// first start with the built-in practice document, moves on when the check finishes, and
// its practice of the review actions can be completed end to end. Nothing of the practice
// reaches the user's whitelist, and the guide stays closed once finished.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";

import { createProfile, removeProfile, startApp } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";

let profile;
let app;
before(async () => {
  profile = createProfile();
  app = await startApp(profile, { guide: true });
  await app.switchToPage("index.html");
});
after(async () => {
  await app?.stop();
  removeProfile(profile);
});

const run = (script, args = []) => app.session.execute(script, args);
const cardTitle = () => run(`return document.querySelector("[data-guide-card] h2")?.textContent ?? null;`);
const instruction = () => run(`return document.querySelector("[data-guide-instruction]")?.textContent ?? null;`);
const inPractice = (selector) => `document.querySelector(${JSON.stringify(`[data-guide-workspace] ${selector}`)})`;
const click = (selector) => run(`const el = ${inPractice(selector)}; if (!el) return false; el.click(); return true;`);
const clickByText = (selector, text) =>
  run(
    `const el = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent.trim() === arguments[1]);
     if (!el) return false;
     el.click();
     return true;`,
    [selector, text],
  );
const nextButton = () => run(`const b = document.querySelector("[data-guide-next]"); return b ? { text: b.textContent, disabled: b.disabled } : null;`);
async function pressNext(expectedText) {
  await waitFor(`"${expectedText}" enabled`, async () => {
    const next = await nextButton();
    return next && next.text === expectedText && !next.disabled;
  });
  await run(`document.querySelector("[data-guide-next]").click();`);
}
async function waitForStep(step) {
  await waitFor(`practice step ${step}`, async () => (await run(`return document.querySelector("[data-guide-practice-counter]")?.textContent;`)) === `${step} / 7`);
}

test("the guide opens by itself and its practice can be completed", async () => {
  await waitFor("the guide card", async () => (await cardTitle()) === "Import a document");
  // The practice workspace opens the built-in document; the user's stays empty.
  await waitFor("the practice document", () =>
    run(`return document.querySelectorAll("[data-guide-workspace] [data-segment-id]").length === 22;`),
  );
  assert.equal(await run(`return document.querySelectorAll("[data-user-workspace] [data-segment-id]").length;`), 0);
  await pressNext("Next");
  assert.equal(await cardTitle(), "Add and edit terminology");
  // The practice workspace adds its sample glossary on this page, so the card moves on with Next.
  await waitFor("the sample glossary", () =>
    run(`return [...document.querySelectorAll("[data-guide-workspace] [data-guide='glossary-file']")].some((row) => row.textContent.includes("3")) || null;`),
  );
  await pressNext("Next");
  assert.equal(await cardTitle(), "Choose your checks");

  // The checks page moves on by itself once the local check finishes.
  await waitFor("the run button", () => click(`[data-guide="run-local"] button`));
  await waitFor("the review page", async () => (await cardTitle()) === "Review the results");
  await pressNext("Start practice");
  await waitForStep(1);
  assert.match(await instruction(), /^First select the highlighted uppercase category/);

  // 1: whitelist RELATED APPLICATIONS through the entry editor.
  await waitFor("the uppercase category", () => click("[data-guide-uppercase-category]"));
  await waitFor("the RELATED row's whitelist button", () => click(`[data-guide-uppercase-issue] [data-guide="whitelist-issue"]`));
  await waitFor("the word after the expression", () => clickByText(".sorvantide-whitelist-word", "APPLICATIONS"));
  await waitFor("the editor's add button", () => clickByText(".sorvantide-whitelist-editor-actions button", "Add to whitelist"));
  await waitForStep(2);

  // 2: delete the temporary entry in the manager.
  await waitFor("the whitelist manager button", () => click(`[data-guide="open-whitelist"]`));
  await waitFor("the manager's delete button", () => clickByText(".sorvantide-whitelist-manager button", "Delete"));
  await waitForStep(3);

  // 3: select the camelCase category; D ignores the SmartLink finding of the current segment.
  await waitFor("the camelCase category", () => click("[data-guide-camel-category]"));
  await waitFor("the SmartLink row", () => run(`return !!${inPractice("[data-guide-camel-issue]")};`));
  await app.session.pressKey("d");
  await waitForStep(4);

  // 4: ignore the whole uppercase category with its eye button.
  await waitFor("the category's ignore button", () => click("[data-guide-ignore-category]"));
  await waitForStep(5);

  // 5 and 6: H opens the ignored issues, Restore all brings every one back.
  await app.session.pressKey("h");
  // The guide steps aside for the panel, which carries the restore step's instruction.
  await waitFor("the restore instruction in the ignored-issues panel", () =>
    run(`return document.querySelector(".sorvantide-practice-hint")?.textContent?.startsWith("The window shows both individual and category ignores") ?? false;`),
  );
  await waitFor("the restore-all button", () => clickByText("button", "Restore all"));
  await waitForStep(7);
  assert.match(await instruction(), /^Press R to refresh/);

  // 7: R re-runs the local check; the practice completes when its result arrives.
  await app.session.pressKey("r");
  await waitFor("the practice to complete", async () => /^Practice complete/.test((await instruction()) ?? ""));
  await pressNext("Next");
  assert.equal(await cardTitle(), "Export a report");
  await pressNext("Get started");
  await waitFor("the guide to close", async () => (await cardTitle()) === null);

  // The user's workspace is back, the flag is written, nothing reached the whitelist.
  assert.equal(await run(`return document.querySelector("[data-user-workspace]").hidden;`), false);
  assert.equal(await run(`return localStorage.getItem("sorvantide-onboarding-completed");`), "true");
  const store = join(profile.XDG_DATA_HOME, "com.sorvantide.vexum", "whitelist.json");
  if (existsSync(store)) assert.deepEqual(JSON.parse(readFileSync(store, "utf8")).entries, []);
});
