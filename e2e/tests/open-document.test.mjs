// Opening a translation file in the real window: the host's drop event carries real
// paths, the core reads and parses the file, and the check page lists its segments.
import { test } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { useAppOnMainPage } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";

const fixtures = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "tests", "fixtures", "document");

const suite = useAppOnMainPage();
const drop = (path) => suite.app().dropFiles([path]);

const pageText = (selector) =>
  suite.app().session.execute(`const el = document.querySelector(arguments[0]); return el ? el.textContent : null;`, [selector]);

test("a dropped SDLXLIFF file shows its segments and languages", async () => {
  await waitFor("the check page", async () => (await pageText("[data-segment-count]")) !== null);
  await drop(join(fixtures, "review.sdlxliff"));
  const count = await waitFor("the segment count", async () => {
    const text = await pageText("[data-segment-count]");
    return text && text.startsWith("8 ") ? text : null;
  });
  assert.match(count, /^8 /);
  const rows = await suite.app().session.execute(`return document.querySelectorAll("[data-segment-id]").length;`);
  assert.equal(rows, 8);
  assert.equal(await pageText("[data-file-name]"), "review.sdlxliff");
  assert.match(await pageText("footer"), /English → Chinese/);
});

test("a malformed file shows the reader's message and leaves no segments", async () => {
  const broken = join(suite.scratchDir(), "broken.sdlxliff");
  writeFileSync(broken, "<xliff><file></xliff>");
  await drop(broken);
  const alert = await waitFor("the error box", () => pageText("[role=alert]"));
  // The page's lead-in, then what the reader said and where.
  assert.match(alert, /^Failed to parse the file\. .*mismatch.* at offset \d+/);
  assert.equal(await suite.app().session.execute(`return document.querySelectorAll("[data-segment-id]").length;`), 0);
  assert.match(await pageText("[data-segment-count]"), /^0 /);
  // The file name is shown, so the segment pane does not ask for an upload.
  assert.equal(await pageText("[data-file-name]"), "broken.sdlxliff");
  assert.doesNotMatch(await pageText("main"), /Upload an SDLXLIFF file/);
});

test("a dropped file of another type says which types are accepted", async () => {
  const notes = join(suite.scratchDir(), "notes.docx");
  writeFileSync(notes, "not a translation file");
  await suite.app().dropFiles([notes, join(fixtures, "review.sdlxliff")]);
  const alert = await waitFor("the error box", async () => {
    const text = await pageText("[role=alert]");
    return text && text.includes(".xliff") ? text : null;
  });
  assert.equal(alert, "Please upload a valid .sdlxliff or .xliff file.");
  // Only the first dropped item counts: the SDLXLIFF file after it is not opened.
  assert.equal(await pageText("[data-file-name]"), "broken.sdlxliff");
});

test("a large file arrives whole: every text in its place after astral and multi-byte text", async () => {
  // Over a megabyte of text, so the core sends its texts as one block the page slices.
  const units = [];
  for (let i = 1; i <= 12000; i += 1) {
    units.push(
      `<trans-unit id="u${i}"><seg-source><mrk mtype="seg" mid="1">Quelle 🙂 <g id="b">fett</g> &amp; mehr ${i}</mrk></seg-source>` +
        `<target><mrk mtype="seg" mid="1">Ziel “𝄞” ${i}</mrk></target></trans-unit>`,
    );
  }
  const large = join(suite.scratchDir(), "large.sdlxliff");
  writeFileSync(
    large,
    `<xliff><file source-language="de-DE" target-language="ja-JP"><body>${units.join("\n")}</body></file></xliff>`,
  );
  await drop(large);
  await waitFor("the segment count", async () => {
    const text = await pageText("[data-segment-count]");
    return text && text.startsWith("12000 ") ? text : null;
  });
  const rows = await suite.app().session.execute(
    `return [...document.querySelectorAll("[data-segment-id]")].slice(0, 3).map((row) => [row.getAttribute("data-segment-id"), row.textContent]);`,
  );
  assert.equal(rows.length, 3);
  rows.forEach(([id, text], k) => {
    assert.equal(id, `u${k + 1}_1_0`);
    assert.match(text, new RegExp(`Quelle 🙂.*fett.*& mehr ${k + 1}`));
    assert.match(text, new RegExp(`Ziel “𝄞” ${k + 1}`));
  });
});
