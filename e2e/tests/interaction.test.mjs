// The frameless main window under real pointer and keyboard input: edge resizing, the
// title bar's move drag and close button, and the dialogs.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";

import { createProfile, removeProfile, startApp } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";
import { geometry, windowsOf, windowsWithRole, xdotool } from "../lib/x11.mjs";

describe("the main window", () => {
  let profile;
  let app;
  let mainId;

  before(async () => {
    profile = createProfile();
    app = await startApp(profile);
    const [main] = await waitFor("main shown", async () => {
      const windows = await windowsWithRole(app.pid, "main");
      return windows.length === 1 && windows[0].mapped ? windows : null;
    });
    mainId = main.id;
    await app.switchToPage("index.html");
    await waitFor("the title bar", () => app.session.execute(`return !!document.querySelector("header button[aria-label=Close]");`));
    // The start-up landing covers the page until it has finished.
    await waitFor("the landing to finish", () => app.session.execute(`return !document.querySelector("#sorvantide-boot.is-active");`));
  });

  after(async () => {
    await app?.stop();
    removeProfile(profile);
  });

  // There is no window manager: raise and focus the window ourselves, and put the
  // pointer on it.
  async function pointAt(id) {
    await xdotool("windowraise", id);
    await xdotool("windowfocus", "--sync", id);
    const box = await geometry(id);
    await xdotool("mousemove", box.x + box.width / 2, box.y + box.height / 2);
  }

  // Presses at (x, y), moves by (dx, dy) in steps until `moved` holds, releases. Without
  // a window manager a press can be lost while the tray's fallback icon updates its menu;
  // a drag that did not take is released and tried again from where the window is now.
  async function drag(x, y, dx, dy, moved) {
    for (let attempt = 1; ; attempt++) {
      await xdotool("mousemove", x, y);
      await xdotool("mousedown", 1);
      try {
        // A drag the page starts begins only when its command arrives, possibly after the
        // last step; at the end the pointer keeps stepping off and back onto the target so
        // a late drag still sees motion.
        let step = 0;
        await waitFor(
          "the window to follow the pointer",
          async () => {
            step += 1;
            const at = Math.min(step, 10);
            const wiggle = step > 10 && step % 2 === 1 ? 1 : 0;
            await xdotool("mousemove", x + (dx * at) / 10 + wiggle, y + (dy * at) / 10);
            return at === 10 && wiggle === 0 && (await moved());
          },
          { timeoutMs: attempt < 3 ? 8000 : 20000 },
        );
        return;
      } catch (error) {
        if (attempt >= 3) throw error;
      } finally {
        await xdotool("mouseup", 1);
      }
    }
  }

  test("is frameless, 1440 x 900 and centred", async () => {
    const box = await geometry(mainId);
    assert.deepEqual({ width: box.width, height: box.height }, { width: 1440, height: 900 });
    assert.deepEqual({ x: box.x, y: box.y }, { x: (1920 - 1440) / 2, y: (1080 - 900) / 2 });
  });

  test("resizes from its bottom-right corner", async () => {
    const box = await geometry(mainId);
    await drag(box.x + box.width - 2, box.y + box.height - 2, 100, 60, async () => {
      const now = await geometry(mainId);
      return now.width === box.width + 100 && now.height === box.height + 60;
    });
  });

  test("keeps its minimum size when dragged smaller", async () => {
    const box = await geometry(mainId);
    await drag(box.x + box.width - 2, box.y + box.height / 2, -(box.width - 900), 0, async () => {
      const now = await geometry(mainId);
      return now.width === 1100;
    });
  });

  test("moves with its title bar", async () => {
    const box = await geometry(mainId);
    await drag(box.x + 300, box.y + 20, -120, -50, async () => {
      const now = await geometry(mainId);
      return now.x === box.x - 120 && now.y === box.y - 50 && now.width === box.width;
    });
  });

  test("answers a message dialog when it is dismissed", async () => {
    await app.session.execute(
      `window.__e2eDialog = undefined;
       fetch("sorvantide-ipc://localhost/" + encodeURIComponent("plugin:dialog|message"), {
         method: "POST", body: JSON.stringify({ title: "E2E notice", message: "Hello from the test", kind: "warning" }),
       }).then(async (r) => { window.__e2eDialog = { status: r.status, body: await r.text() }; });`,
    );
    const [dialog] = await waitFor("the message dialog", async () => {
      const found = (await windowsOf(app.pid)).filter((w) => w.title === "E2E notice" && w.mapped);
      return found.length ? found : null;
    });
    assert.equal(await app.session.execute(`return window.__e2eDialog ?? null;`), null, "answered before dismissed");
    await pointAt(dialog.id);
    await xdotool("key", "Return");
    const answer = await waitFor("the dialog's answer", () => app.session.execute(`return window.__e2eDialog ?? null;`));
    assert.deepEqual(answer, { status: 200, body: "null" });
  });

  test("answers an open dialog with the chosen path", async () => {
    const folder = path.join(profile.HOME, "files");
    mkdirSync(folder, { recursive: true });
    const chosen = path.join(folder, "chosen.sdlxliff");
    writeFileSync(chosen, "<xliff/>");
    await app.session.execute(
      `window.__e2eOpen = undefined;
       fetch("sorvantide-ipc://localhost/" + encodeURIComponent("plugin:dialog|open"), {
         method: "POST", body: JSON.stringify({ title: "E2E open", filters: [{ name: "SDLXLIFF", extensions: ["sdlxliff"] }] }),
       }).then(async (r) => { window.__e2eOpen = { status: r.status, body: await r.text() }; });`,
    );
    const [dialog] = await waitFor("the file chooser", async () => {
      const found = (await windowsOf(app.pid)).filter((w) => w.title === "E2E open" && w.mapped);
      return found.length ? found : null;
    });
    await pointAt(dialog.id);
    await xdotool("key", "ctrl+l");
    await xdotool("type", "--delay", "5", chosen);
    // The location entry may still be completing the typed path; Return then only
    // accepts the completion, so it is pressed until the chooser answers.
    const answer = await waitFor(
      "the chooser's answer",
      async () => {
        const seen = await app.session.execute(`return window.__e2eOpen ?? null;`);
        if (!seen) await xdotool("key", "Return");
        return seen;
      },
      { intervalMs: 300 },
    );
    assert.deepEqual(answer, { status: 200, body: JSON.stringify(chosen) });
  });

  test("its title bar's close button hides it to the tray", async () => {
    const rect = await app.session.execute(
      `const r = document.querySelector("header button[aria-label=Close]").getBoundingClientRect();
       return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`,
    );
    const box = await geometry(mainId);
    await xdotool("mousemove", box.x + Math.round(rect.x), box.y + Math.round(rect.y));
    await xdotool("click", 1);
    await waitFor("main hidden", async () => {
      const [main] = await windowsWithRole(app.pid, "main");
      return main && !main.mapped;
    });
  });
});
