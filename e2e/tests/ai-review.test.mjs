// The AI review as a new user meets it: a custom OpenAI-compatible endpoint (a loopback
// HTTPS stand-in with a test CA), a key typed into the settings (kept in a private
// keyring; a key the core refuses shows why), a connection test, the data notice, a review
// whose finding reaches the results view and the report, a cancelled review, and a refusal
// without text that fails the run.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { profileEnv, useAppOnMainPage } from "../lib/app.mjs";
import { startAiProvider } from "../lib/ai-provider.mjs";
import { waitFor } from "../lib/wait.mjs";

const FIXTURE = `<?xml version="1.0" encoding="utf-8"?>
<xliff xmlns:sdl="http://sdl.com/FileTypes/SdlXliff/1.0" xmlns="urn:oasis:names:tc:xliff:document:1.2" version="1.2">
<file original="pump.docx" source-language="en-US" target-language="de-DE" datatype="x-sdlfilterframework2">
<header></header>
<body>
<trans-unit id="u_1"><seg-source><mrk mtype="seg" mid="1">The pump delivers 12 litres.</mrk></seg-source>
<target><mrk mtype="seg" mid="1">Die Pumpe fördert 13 Liter.</mrk></target></trans-unit>
<trans-unit id="u_2"><seg-source><mrk mtype="seg" mid="2">Check the seal.</mrk></seg-source>
<target><mrk mtype="seg" mid="2">Dichtung prüfen.</mrk></target></trans-unit>
</body>
</file>
</xliff>
`;
const API_KEY = "sk-e2e-stand-in-key";

let provider = null;
let keyring = null;

// A keyring of the profile's own, on the suite's private session bus.
function startKeyring(profile) {
  const child = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
    env: profileEnv(profile),
    stdio: ["pipe", "ignore", "ignore"],
  });
  child.stdin.end("test-only-password");
  return child;
}

const suite = useAppOnMainPage({
  env: async (profile) => {
    provider = await startAiProvider();
    keyring = startKeyring(profile);
    return { SORVANTIDE_AI_CA_FILE: provider.caFile };
  },
  // The keyring keeps its files in the profile: it ends before the profile is removed.
  teardown: async () => {
    keyring?.kill("SIGTERM");
    await provider?.stop();
  },
});

const run = (script, args = []) => suite.app().session.execute(script, args);
const SET_VALUE = `const set = (el, value) => {
  Object.getOwnPropertyDescriptor(Object.getPrototypeOf(el), "value").set.call(el, value);
  el.dispatchEvent(new Event("input", { bubbles: true }));
};`;
const setValue = (selector, value) => run(`${SET_VALUE} set(document.querySelector(arguments[0]), arguments[1]);`, [selector, value]);

test("a custom endpoint is configured, agreed to and reviews a document", async () => {
  await waitFor("the AI settings button", async () => (await run(`return document.querySelector("[data-ai-settings-button]") !== null;`)) || null);
  await run(`document.querySelector("[data-ai-settings-button]").click();`);
  await waitFor("the settings panel", async () => (await run(`return document.querySelector("[data-ai-settings-panel]") !== null;`)) || null);
  await run(`document.querySelector("[data-provider='custom']").click();`);
  await waitFor("the base URL field", async () => (await run(`return document.querySelector("[data-ai-base-url]") !== null;`)) || null);
  await setValue("[data-ai-base-url]", provider.baseUrl);
  // A key the core refuses says why under the field; the key then typed clears it.
  await setValue("[data-ai-key]", "sk-e2e\u0000pasted");
  const refusal = await waitFor("the key's refusal", async () => (await run(`return document.querySelector("[data-ai-key-error]")?.textContent ?? null;`)));
  assert.equal(refusal, "API key must not contain line breaks or NUL characters.");
  assert.equal(await run(`return document.querySelector("[data-ai-test]").disabled;`), true);
  await setValue("[data-ai-key]", API_KEY);
  await waitFor("the refusal gone", async () => (await run(`return document.querySelector("[data-ai-key-error]") === null;`)) || null);

  // The model list comes from the endpoint itself.
  await run(`document.querySelector("[data-ai-refresh-models]").click();`);
  await waitFor("the refreshed model list", async () => (await run(`return document.querySelector("[data-ai-refresh-models]").textContent;`)).includes("2") || null);
  const model = await run(`return document.querySelector("[data-model-input]").value;`);
  assert.equal(model, "stand-in-large");

  await run(`document.querySelector("[data-ai-settings-button]").click();`);

  const file = join(suite.scratchDir(), "pump.sdlxliff");
  writeFileSync(file, FIXTURE);
  await suite.app().dropFiles([file]);
  await waitFor("two segment rows", async () => ((await run(`return document.querySelectorAll("[data-segment-id]").length;`)) === 2) || null);

  const before = provider.requests.length;
  await run(`document.querySelector("[data-ai-run]").click();`);
  await waitFor("the data notice", async () => (await run(`return document.querySelector("[data-ai-consent-dialog]") !== null;`)) || null);
  assert.equal(await run(`return document.querySelector("[data-consent-endpoint]").textContent;`), provider.baseUrl);
  assert.equal(await run(`return document.querySelector("[data-consent-confirm]").disabled;`), true);
  assert.equal(provider.requests.length, before, "nothing is sent before the agreement");
  await run(`document.querySelector("[data-consent-agree]").click();`);
  await run(`document.querySelector("[data-consent-confirm]").click();`);

  const finding = await waitFor("the AI finding in the results", () =>
    run(`const f = [...document.querySelectorAll(".sorvantide-finding")].find((el) => el.textContent.includes("Number changed"));
         return f ? { text: f.textContent, bold: f.querySelector("b") !== null } : null;`),
  );
  // AI text is shown as text: its mark-up is not interpreted.
  assert.ok(finding.text.includes("<b>Number changed</b>"));
  assert.equal(finding.bold, false);
  const review = provider.requests.filter((r) => r.method === "POST").at(-1);
  assert.match(JSON.parse(review.body).messages[1].content, /\[ID: S1\] Source: "The pump delivers 12 litres\."/);
  // The key was added by the core, from the keyring.
  assert.equal(review.authorization, `Bearer ${API_KEY}`);

  // The report carries the AI finding.
  await run(`document.querySelector("[data-guide='export-report']").click();`);
  const report = await waitFor("a report beside pump.sdlxliff", () => readdirSync(suite.scratchDir()).find((entry) => entry.endsWith(".html")) ?? null);
  const page = readFileSync(join(suite.scratchDir(), report), "utf8");
  const data = JSON.parse(/<script id="qa-data" type="application\/json">([^<]*)<\/script>/.exec(page)[1]);
  assert.ok(data.issues.some((issue) => issue.origin === "ai" && issue.message.includes("Number changed")));
});

test("the connection test reaches the endpoint with the stored key", async () => {
  await run(`document.querySelector("[data-ai-settings-button]").click();`);
  await waitFor("the settings panel", async () => (await run(`return document.querySelector("[data-ai-settings-panel]") !== null;`)) || null);
  await waitFor("the test button to be enabled", async () => (await run(`return !document.querySelector("[data-ai-test]").disabled;`)) || null);
  await run(`document.querySelector("[data-ai-test]").click();`);
  const label = await waitFor("the connection test", async () => {
    const text = await run(`return document.querySelector("[data-ai-test-label]").textContent;`);
    return /Connected|连接成功|failed|失败/.test(text) ? text : null;
  });
  assert.match(label, /(Connected|连接成功) · \d+ ms/, await run(`return document.querySelector("[data-ai-test-error]")?.textContent ?? "";`));
  const testRequest = provider.requests.filter((r) => r.method === "POST").at(-1);
  assert.equal(testRequest.authorization, `Bearer ${API_KEY}`);
  // The key never reaches the page's storage.
  const storage = await run(`return JSON.stringify(Object.fromEntries(Object.entries(localStorage)));`);
  assert.ok(!storage.includes(API_KEY));
  await run(`document.querySelector("[data-ai-settings-button]").click();`);
});

test("a running review can be cancelled and keeps the earlier findings", async () => {
  provider.hold();
  await run(`document.querySelector("[data-ai-run]").click();`);
  await waitFor("the progress counter", async () => (await run(`return document.querySelector("[data-ai-cancel]") !== null;`)) || null);
  await run(`document.querySelector("[data-ai-cancel]").click();`);
  await waitFor("the run button again", async () => (await run(`return document.querySelector("[data-ai-run]") !== null;`)) || null);
  const notice = await run(`return document.body.textContent;`);
  assert.match(notice, /Analysis cancelled by user\.|用户已取消分析。/);
  // The core dropped the request in flight.
  await waitFor("the held request to be dropped", () => provider.requests.filter((r) => r.method === "POST").at(-1).dropped || null);
  provider.release();
  const still = await run(`return [...document.querySelectorAll(".sorvantide-finding")].some((el) => el.textContent.includes("Number changed"));`);
  assert.equal(still, true);
});

test("a refusal without text ends the review with its reason, not as a clean run", async () => {
  provider.refuse(true);
  const before = provider.requests.length;
  await run(`document.querySelector("[data-ai-run]").click();`);
  await waitFor("the review request", () => provider.requests.slice(before).some((r) => r.method === "POST") || null);
  const shown = await waitFor("the failure in the error box", async () => {
    const text = await run(`return document.body.textContent;`);
    return text.includes("The provider returned no text response.") ? text : null;
  });
  provider.refuse(false);
  assert.ok(!/AI returned 0; 0 remained after validation/.test(shown), "the refusal is not reported as a clean run");
  await waitFor("the run button again", async () => (await run(`return document.querySelector("[data-ai-run]") !== null;`)) || null);
  // A failed run publishes nothing: the earlier finding stays.
  const still = await run(`return [...document.querySelectorAll(".sorvantide-finding")].some((el) => el.textContent.includes("Number changed"));`);
  assert.equal(still, true);
});
