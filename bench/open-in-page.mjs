// Opens a translation file in the running application and measures (1) the core's open
// command as the page sees it: request to parsed JSON object, and (2) a drop on the
// window until the check page shows the segment count.
// usage: node bench/open-in-page.mjs FILE SEGMENTS   (needs a display; see e2e/with-display)
import { resolve } from "node:path";

import { createProfile, removeProfile, startApp } from "../e2e/lib/app.mjs";

const file = resolve(process.argv[2]);
const segments = Number(process.argv[3]);
const profile = createProfile();
const app = await startApp(profile);
try {
  await app.switchToPage("index.html");
  await app.session.setTimeouts({ script: 600000 });
  const command = await app.session.executeAsync(
    `const [path, done] = arguments;
     const started = performance.now();
     fetch("sorvantide-ipc://localhost/open_translation_file", { method: "POST", body: JSON.stringify({ filePath: path, requestId: "bench" }) })
       .then((r) => r.text())
       .then((text) => {
         const received = performance.now();
         const reply = JSON.parse(text);
         done({ replyBytes: text.length, segments: reply.document.segments.length, replyMs: Math.round(received - started), objectMs: Math.round(performance.now() - started) });
       }, (e) => done({ error: String(e) }));`,
    [file],
  );
  const page = await app.session.executeAsync(
    `const [path, count, done] = arguments;
     const started = performance.now();
     window.__sorvantideDispatch({ kind: "event", name: "sorvantide-drag-drop", payload: { paths: [path], position: { x: 1, y: 1 } } });
     const poll = () => {
       const el = document.querySelector("[data-segment-count]");
       if (el && el.textContent.startsWith(count + " ")) done({ shownMs: Math.round(performance.now() - started) });
       else requestAnimationFrame(poll);
     };
     poll();`,
    [file, segments],
  );
  // The core's own record of each parse ("Parsed NAME (N segments) in MS ms ...").
  const coreParseMs = [...app.log().matchAll(/Parsed .* in (\d+) ms/g)].map((m) => Number(m[1]));
  console.log(JSON.stringify({ file, ...command, ...page, coreParseMs }));
} finally {
  await app.stop();
  removeProfile(profile);
}
