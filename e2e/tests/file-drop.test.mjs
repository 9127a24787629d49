// Files dragged from another application onto the main window reach its page as
// events with real paths.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

import { createProfile, removeProfile, startApp } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";
import { geometry, windowsWithRole, xdotool } from "../lib/x11.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);

let profile;
let app;
let source;
let dropped;

// Builds and starts the drag source window with `file` in it.
async function startDragSource(file) {
  const binary = path.join(profile.root, "drag_source");
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0"], { encoding: "utf8" }).trim().split(/\s+/);
  execFileSync("cc", [path.join(here, "../fixtures/drag_source.c"), "-o", binary, ...flags]);
  const child = spawn(binary, [file], { stdio: "ignore" });
  await waitFor("the drag source window", async () => {
    const out = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
    return out.includes('"e2e drag source"');
  });
  return child;
}

const recorded = () => app.session.execute(`return window.__e2eDragEvents;`);

before(async () => {
  profile = createProfile();
  const folder = path.join(profile.HOME, "project files");
  mkdirSync(folder, { recursive: true });
  dropped = path.join(folder, "Übersetzung 1.sdlxliff");
  writeFileSync(dropped, "<xliff/>");
  app = await startApp(profile);
  await waitFor("main shown", async () => (await windowsWithRole(app.pid, "main"))[0]?.mapped);
  await app.switchToPage("index.html");
  await waitFor("the landing to finish", () => app.session.execute(`return !!document.querySelector("header") && !document.querySelector("#sorvantide-boot.is-active");`));
  // Record the drag events the core sends, then pass them on to the page's own handler.
  // The page installs its dispatcher again whenever it opens a channel or subscribes (an
  // open after a drop does both); the property keeps the recorder in front of whichever
  // dispatcher the page installs, so later drags are still recorded.
  await app.session.execute(`
    window.__e2eDragEvents = [];
    let pageDispatch = window.__sorvantideDispatch;
    const recorder = (message) => {
      if (message.kind === "event" && message.name.startsWith("sorvantide-drag-")) window.__e2eDragEvents.push(message);
      return pageDispatch?.(message);
    };
    Object.defineProperty(window, "__sorvantideDispatch", {
      configurable: true,
      get: () => recorder,
      set: (dispatch) => { pageDispatch = dispatch; },
    });`);
  source = await startDragSource(dropped);
});

after(async () => {
  source?.kill();
  await app?.stop();
  removeProfile(profile);
});

// Starts a drag in the source window and moves it to the middle of main. Without a
// window manager a drag can be lost while the tray's fallback icon updates its menu; a
// lost drag is released and started again.
async function dragOntoMain() {
  const [main] = await windowsWithRole(app.pid, "main");
  const box = await geometry(main.id);
  const target = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  for (let attempt = 1; ; attempt++) {
    await xdotool("mousemove", 100, 100);
    await xdotool("mousedown", 1);
    for (let step = 1; step <= 10; step++) {
      await xdotool("mousemove", 100 + ((target.x - 100) * step) / 10, 100 + ((target.y - 100) * step) / 10);
    }
    // Keep moving a little until the page heard the enter event.
    let wiggle = 0;
    try {
      await waitFor(
        "the drag-enter event",
        async () => {
          wiggle = 1 - wiggle;
          await xdotool("mousemove", target.x + wiggle, target.y);
          return (await recorded()).some((e) => e.name === "sorvantide-drag-enter");
        },
        { timeoutMs: attempt < 3 ? 8000 : 20000 },
      );
      return { target, box };
    } catch (error) {
      if (attempt >= 3) throw error;
      await xdotool("mouseup", 1);
      await app.session.execute(`window.__e2eDragEvents.length = 0;`);
    }
  }
}

test("a file dropped on main arrives with its real path and position", async () => {
  await app.session.execute(`window.__e2eDragEvents.length = 0;`);
  const { target, box } = await dragOntoMain();
  await xdotool("mouseup", 1);
  const events = await waitFor("the drop event", async () => {
    const seen = await recorded();
    return seen.some((e) => e.name === "sorvantide-drag-drop") ? seen : null;
  });
  const enter = events.find((e) => e.name === "sorvantide-drag-enter");
  const drop = events.find((e) => e.name === "sorvantide-drag-drop");
  assert.deepEqual(enter.payload.paths, [dropped]);
  assert.deepEqual(drop.payload.paths, [dropped]);
  assert.ok(Math.abs(drop.payload.position.x - (target.x - box.x)) <= 2, JSON.stringify(drop.payload.position));
  assert.ok(Math.abs(drop.payload.position.y - (target.y - box.y)) <= 2, JSON.stringify(drop.payload.position));
  // A drop is not also reported as a leave.
  assert.ok(!events.some((e) => e.name === "sorvantide-drag-leave"), JSON.stringify(events));
});

test("a drag that leaves main again is reported as a leave", async () => {
  await app.session.execute(`window.__e2eDragEvents.length = 0;`);
  await dragOntoMain();
  for (let step = 1; step <= 5; step++) await xdotool("mousemove", 100 + step, 100);
  await xdotool("mouseup", 1);
  const events = await waitFor("the leave event", async () => {
    const seen = await recorded();
    return seen.some((e) => e.name === "sorvantide-drag-leave") ? seen : null;
  });
  assert.deepEqual(events.find((e) => e.name === "sorvantide-drag-leave").payload, null);
  assert.ok(!events.some((e) => e.name === "sorvantide-drag-drop"), JSON.stringify(events));
});
