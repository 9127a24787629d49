// Large command replies reach the page through the bridge byte for byte, whether the
// web extension carries them through shared memory or they travel as plain bodies.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";

import { createProfile, removeProfile, startApp } from "../lib/app.mjs";

const MIB = 1024 * 1024;
// Two-, three- and four-byte UTF-8 sequences (the emoji is a UTF-16 surrogate pair) in
// a 17-byte unit: power-of-two offsets fall at every position of it, so the slices a
// large text is decoded in end inside characters (16 MiB is 1 byte into an "é").
const PATTERN = "é 日本 😀 a\n";

function expected(size, pattern) {
  const text = pattern.repeat(Math.floor(size / Buffer.byteLength(pattern)));
  return { length: text.length, sha256: createHash("sha256").update(text, "utf8").digest("hex") };
}

// Calls the command through the bridge and reports the text's length and SHA-256 as
// the page sees them, and what the web extension handed to the page on the way. The
// page's own start-up code may install its dispatcher again meanwhile; the property
// keeps our observer in front of whichever it installs. With `hideDispatcher` the page
// has no dispatch function while the call runs.
function readThroughBridge(app, args, { hideDispatcher = false } = {}) {
  return app.session.executeAsync(
    `const [args, hideDispatcher, done] = arguments;
     const seen = [];
     let inner = window.__sorvantideDispatch;
     const observer = (message) => {
       if (message && message.kind === "shared-body") seen.push(message.error === undefined ? "body" : "error: " + message.error);
       return inner(message);
     };
     Object.defineProperty(window, "__sorvantideDispatch", {
       configurable: true,
       get: () => (hideDispatcher ? undefined : observer),
       set: (f) => (inner = f),
     });
     const restore = () => {
       delete window.__sorvantideDispatch;
       window.__sorvantideDispatch = inner;
     };
     window.__sorvantideInvoke("bench_text_payload", args)
       .then(async (text) => {
         const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
         const sha256 = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
         done({ length: text.length, sha256, seen });
       }, (error) => done({ error: String(error), seen }))
       .finally(restore);`,
    [args, hideDispatcher],
  );
}

const CASES = [
  { name: "a multi-byte text reply", size: 20 * MIB + 3, pattern: PATTERN, json: false, large: true },
  { name: "a multi-byte JSON reply", size: 3 * MIB, pattern: PATTERN, json: true, large: true },
  { name: "an ASCII text reply of 40 MiB", size: 40 * MIB, pattern: "abcdefghijklmnopqrstuvwxyz0123456789\n", json: false, large: true },
  // Well-formed UTF-8 is made into strings straight from its bytes; a text with NUL
  // characters goes through the engine's TextDecoder instead, and must come out the same.
  { name: "a multi-byte text reply with NUL characters", size: 9 * MIB, pattern: "a\u0000" + PATTERN, json: false, large: true },
  { name: "a reply at the size limit of plain bodies", size: MIB, pattern: PATTERN, json: false, large: false },
];

function suite(title, env, throughExtension) {
  describe(title, () => {
    let profile;
    let app;
    before(async () => {
      profile = createProfile();
      app = await startApp(profile, { env: { SORVANTIDE_BENCH_COMMANDS: "1", ...env } });
      await app.switchToPage("index.html");
      await app.session.setTimeouts({ script: 120000 });
    });
    after(async () => {
      await app?.stop();
      removeProfile(profile);
    });

    for (const { name, size, pattern, json, large } of CASES) {
      test(`${name} arrives byte-identical`, async () => {
        const result = await readThroughBridge(app, { size, pattern, json });
        assert.equal(result.error, undefined);
        const { length, sha256 } = expected(size, pattern);
        assert.deepEqual({ length: result.length, sha256: result.sha256 }, { length, sha256 });
        assert.deepEqual(result.seen, throughExtension && large ? ["body"] : []);
      });
    }

    // The other way: a long text argument (a report) in pieces, multi-byte characters
    // and a lone surrogate among them, in several hand-over parts; the file the core
    // writes holds exactly the UTF-8 of the joined, mended text.
    test("a long text argument in pieces reaches the core byte-identical", async () => {
      const folder = path.join(profile.root, `report-${throughExtension ? "shared" : "plain"}`);
      mkdirSync(folder);
      const source = path.join(folder, "job.sdlxliff");
      writeFileSync(source, "<xliff/>");
      const piece = PATTERN.repeat(64 * 1024);
      const result = await app.session.executeAsync(
        `const [source, piece, done] = arguments;
         const share = window.__sorvantideShareText;
         const parts = [];
         if (share) window.__sorvantideShareText = (call, pieces, more) => (parts.push(more), share(call, pieces, more));
         function* pieces() { for (let i = 0; i < 30; i += 1) yield piece; yield "end \ud800"; }
         window.__sorvantideInvoke("save_report_file", { sourceFilePath: source, fileName: "QA.html", contents: pieces() }, { textArgument: "contents" })
           .then((path) => done({ path, parts }), (error) => done({ error: String(error), parts }))
           .finally(() => { if (share) window.__sorvantideShareText = share; });`,
        [source, piece],
      );
      assert.equal(result.error, undefined);
      assert.equal(result.path, path.join(folder, "QA.html"));
      const sent = Buffer.from(piece.repeat(30) + "end \ufffd", "utf8");
      assert.equal(createHash("sha256").update(readFileSync(result.path)).digest("hex"), createHash("sha256").update(sent).digest("hex"));
      // Through the extension the text goes in parts of 8 Mi units, the last one closing it.
      assert.deepEqual(result.parts, throughExtension ? [true, true, false] : []);
    });

    if (throughExtension) {
      test("a request that says its text was handed over, when none was, is refused", async () => {
        const refusal = await app.session.executeAsync(
          `const done = arguments[0];
           fetch("sorvantide-ipc://localhost/save_report_file", { method: "POST", body: "", headers: {
             "X-Sorvantide-Call": "never-handed-1", "X-Sorvantide-Text-Argument": "contents",
             "X-Sorvantide-Arguments": encodeURIComponent(JSON.stringify({ sourceFilePath: "/nowhere", fileName: "QA.html" })),
             "X-Sorvantide-Text-Body": "shared" } })
             .then((response) => response.json()).then(done, (error) => done(String(error)));`,
        );
        assert.equal(refusal, "invalid args for command save_report_file: the text handed over for this call did not arrive");
      });

      test("a body the page cannot take arrives as the plain body instead", async () => {
        const size = 4 * MIB;
        const result = await readThroughBridge(app, { size, pattern: PATTERN }, { hideDispatcher: true });
        assert.equal(result.error, undefined);
        assert.deepEqual({ length: result.length, sha256: result.sha256 }, expected(size, PATTERN));
        assert.match(app.log(), /answers with its plain body: the page did not take the shared body/);
      });

      test("the extension is written into a private folder of the runtime dir", () => {
        const folders = readdirSync(profile.XDG_RUNTIME_DIR).filter((name) => name.startsWith("sorvantide-web-extension-"));
        assert.equal(folders.length, 1);
        const folder = path.join(profile.XDG_RUNTIME_DIR, folders[0]);
        assert.equal(statSync(folder).mode & 0o777, 0o700);
        assert.deepEqual(readdirSync(folder), ["sorvantide-web-extension.so"]);
      });
    }
  });
}

suite("with the web extension", {}, true);
suite("without the web extension (plain bodies)", { SORVANTIDE_NO_WEB_EXTENSION: "1" }, false);
