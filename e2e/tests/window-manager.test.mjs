// The main window under a real window manager (openbox): a double click on the title
// bar maximises and restores, the title bar still moves the window, and the open
// dialog offers and opens a file whose extension is written in capitals.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { copyFileSync, mkdirSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

import { createProfile, removeProfile, startApp } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";
import { geometry, windowsOf, windowsWithRole, xdotool } from "../lib/x11.mjs";
import { promisify } from "node:util";

const run = promisify(execFile);
const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "tests", "fixtures", "document");

async function rootProperty(name) {
  return (await run("xprop", ["-root", name])).stdout;
}

async function wmState(id) {
  return (await run("xprop", ["-id", id, "_NET_WM_STATE"])).stdout;
}
const isMaximised = async (id) => {
  const state = await wmState(id);
  return state.includes("_NET_WM_STATE_MAXIMIZED_VERT") && state.includes("_NET_WM_STATE_MAXIMIZED_HORZ");
};

describe("the main window under a window manager", () => {
  let windowManager;
  let profile;
  let app;
  let mainId;

  before(async () => {
    windowManager = spawn("openbox", ["--sm-disable"], { stdio: "ignore" });
    await waitFor("openbox to manage the screen", async () => /window id # 0x/.test(await rootProperty("_NET_SUPPORTING_WM_CHECK")));
    profile = createProfile();
    app = await startApp(profile);
    const [main] = await waitFor("main shown", async () => {
      const windows = await windowsWithRole(app.pid, "main");
      return windows.length === 1 && windows[0].mapped ? windows : null;
    });
    mainId = main.id;
    await app.switchToPage("index.html");
    await waitFor("the landing to finish", () => app.session.execute(`return !!document.querySelector("header button[aria-label=Close]") && !document.querySelector("#sorvantide-boot.is-active");`));
  });

  after(async () => {
    await app?.stop();
    removeProfile(profile);
    windowManager?.kill("SIGTERM");
  });

  // A point on the empty part of the title bar, in screen coordinates.
  async function titleBarPoint() {
    const box = await geometry(mainId);
    return { x: box.x + 400, y: box.y + 20 };
  }

  const maximisedInPage = () => app.session.execute(`return document.documentElement.dataset.windowMaximized;`);

  test("a double click on the title bar maximises, and another restores", async () => {
    const before = await geometry(mainId);
    assert.equal(await isMaximised(mainId), false);
    let point = await titleBarPoint();
    await xdotool("mousemove", point.x, point.y);
    await xdotool("click", "--repeat", 2, "--delay", 80, 1);
    await waitFor("the window maximised", () => isMaximised(mainId));
    await waitFor("the page told", async () => (await maximisedInPage()) === "true");
    const full = await geometry(mainId);
    assert.ok(full.width > before.width && full.height > before.height, JSON.stringify(full));
    // The page has laid itself out at the new size before the next double click.
    await waitFor("the page at full size", () => app.session.execute(`return innerWidth === arguments[0];`, [full.width]));
    assert.equal(
      await app.session.execute(`return getComputedStyle(document.querySelector(".sorvantide-workspace-layout")).gridTemplateColumns.split(" ")[0];`),
      "340px",
    );

    // Elsewhere on the bar: at the same spot in the window, presses soon after the first
    // pair would count on as a triple click.
    point = await titleBarPoint();
    point.x += 150;
    await xdotool("mousemove", point.x, point.y);
    await xdotool("click", "--repeat", 2, "--delay", 80, 1);
    await waitFor("the window restored", async () => !(await isMaximised(mainId)));
    await waitFor("the page told", async () => (await maximisedInPage()) === "false");
    await waitFor("the former size", async () => {
      const now = await geometry(mainId);
      return now.width === before.width && now.height === before.height;
    });
    assert.equal(
      await app.session.execute(`return getComputedStyle(document.querySelector(".sorvantide-workspace-layout")).gridTemplateColumns.split(" ")[0];`),
      "320px",
    );
  });

  test("the title bar still moves the window", async () => {
    const box = await geometry(mainId);
    await waitFor("the page at its size", () => app.session.execute(`return innerWidth === arguments[0];`, [box.width]));
    // Away from the spot of the last double click, so this press starts a new click count.
    const point = await titleBarPoint();
    point.x += 300;
    await xdotool("mousemove", point.x, point.y);
    await xdotool("mousedown", 1);
    try {
      let step = 0;
      await waitFor("the window to follow the pointer", async () => {
        step += 1;
        const at = Math.min(step, 10);
        const wiggle = step > 10 && step % 2 === 1 ? 1 : 0;
        await xdotool("mousemove", point.x - 12 * at + wiggle, point.y + 5 * at);
        const now = await geometry(mainId);
        return at === 10 && now.x < box.x - 60 && now.width === box.width;
      });
    } finally {
      await xdotool("mouseup", 1);
    }
    assert.equal(await isMaximised(mainId), false);
  });

  test("the open dialog lists a file named in capitals, and it opens", async () => {
    const folder = path.join(profile.HOME, "capitals");
    mkdirSync(folder, { recursive: true });
    copyFileSync(path.join(fixtures, "review.sdlxliff"), path.join(folder, "A.SDLXLIFF"));
    writeFileSync(path.join(folder, "notes.txt"), "not a translation file");
    await app.session.execute(`document.querySelector("[data-guide=upload-document]").click();`);
    const [dialog] = await waitFor("the file chooser", async () => {
      const found = (await windowsOf(app.pid)).filter((w) => w.title === "Open SDLXLIFF file" && w.mapped);
      return found.length ? found : null;
    });
    await xdotool("windowactivate", "--sync", dialog.id);
    // Into the folder by its path, then take the first file the filter lets through:
    // only a filter that ignores letter case shows A.SDLXLIFF there.
    await xdotool("key", "ctrl+l");
    await xdotool("type", "--delay", "5", `${folder}/`);
    await xdotool("key", "Return");
    await waitFor("the segments of A.SDLXLIFF", async () => {
      const name = await app.session.execute(`return document.querySelector("[data-file-name]")?.textContent ?? null;`);
      if (name) return name === "A.SDLXLIFF";
      const open = (await windowsOf(app.pid)).some((w) => w.id === dialog.id && w.mapped);
      if (open) {
        await xdotool("windowactivate", "--sync", dialog.id).catch(() => {});
        await xdotool("key", "Tab", "Home", "Return").catch(() => {});
      }
      return false;
    }, { intervalMs: 500 });
    const count = await waitFor("the segment count", async () => {
      const text = await app.session.execute(`return document.querySelector("[data-segment-count]")?.textContent ?? "";`);
      return text.startsWith("8 ") ? text : null;
    });
    assert.match(count, /^8 /);
  });
});
