// Opening a translation file in the real window: the host's drop event carries real
// paths, the core reads and parses the file, and the check page lists its segments.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { createProfile, removeProfile, startApp } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";

const fixtures = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "tests", "fixtures", "document");

let profile;
let app;
let scratch;

before(async () => {
  profile = createProfile();
  scratch = mkdtempSync(join(tmpdir(), "sorvantide-open-"));
  app = await startApp(profile);
  await app.switchToPage("index.html");
});

after(async () => {
  await app?.stop();
  removeProfile(profile);
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// Delivers a file drop the way the host does: an event through the page's dispatcher.
function drop(path) {
  return app.session.execute(
    `window.__sorvantideDispatch({ kind: "event", name: "sorvantide-drag-drop", payload: { paths: [arguments[0]], position: { x: 10, y: 10 } } });`,
    [path],
  );
}

const pageText = (selector) =>
  app.session.execute(`const el = document.querySelector(arguments[0]); return el ? el.textContent : null;`, [selector]);

test("a dropped SDLXLIFF file shows its segments and languages", async () => {
  await waitFor("the check page", async () => (await pageText("[data-segment-count]")) !== null);
  await drop(join(fixtures, "review.sdlxliff"));
  const count = await waitFor("the segment count", async () => {
    const text = await pageText("[data-segment-count]");
    return text && text.startsWith("8 ") ? text : null;
  });
  assert.match(count, /^8 /);
  const rows = await app.session.execute(`return document.querySelectorAll("[data-segment-id]").length;`);
  assert.equal(rows, 8);
  assert.equal(await pageText("[data-file-name]"), "review.sdlxliff");
  assert.match(await pageText("footer"), /English → Chinese/);
});

test("a malformed file shows the error box and leaves no segments", async () => {
  const broken = join(scratch, "broken.sdlxliff");
  writeFileSync(broken, "<xliff><file></xliff>");
  await drop(broken);
  const alert = await waitFor("the error box", () => pageText("[role=alert]"));
  assert.ok(alert.length > 0);
  assert.equal(await app.session.execute(`return document.querySelectorAll("[data-segment-id]").length;`), 0);
  assert.match(await pageText("[data-segment-count]"), /^0 /);
});
