// The tray on a private session bus, under a window manager: a stand-in
// StatusNotifierWatcher sees the application's item register, reads the menu it exports,
// and chooses its entries the way a desktop's tray would.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { createProfile, removeProfile, startApp } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";
import { windowsWithRole, xdotool } from "../lib/x11.mjs";

const run = promisify(execFile);
const watcherScript = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "lib", "status_notifier_watcher.py");

// The menu as a tray shows it: label and enabled state of each visible entry, with the
// submenu's entries; separators as "-".
function shown(menu) {
  return menu
    .filter((entry) => entry.visible)
    .map((entry) =>
      entry.type === "separator"
        ? "-"
        : { label: entry.label, enabled: entry.enabled, ...(entry.children.length ? { children: shown(entry.children) } : {}) },
    );
}

// Before the main page has sent its labels.
const START_MENU = [
  { label: "版本：尚未识别", enabled: false },
  { label: "检查更新", enabled: false },
  { label: "使用引导", enabled: false },
  { label: "关于", enabled: true, children: [{ label: "开源许可证", enabled: true }] },
  "-",
  { label: "打开 Sorvantide", enabled: true },
  { label: "退出", enabled: true },
];
// The labels of an idle main page; the update service cannot be reached from the test,
// so no version is known.
const ENGLISH_MENU = [
  { label: "Version：Not identified", enabled: false },
  { label: "Check for updates", enabled: true },
  { label: "Getting started", enabled: true },
  { label: "About", enabled: true, children: [{ label: "Open-source licenses", enabled: true }] },
  "-",
  { label: "Open Sorvantide", enabled: true },
  { label: "Quit", enabled: true },
];
const GERMAN_MENU = [
  { label: "Version：Noch nicht erkannt", enabled: false },
  { label: "Nach Updates suchen", enabled: true },
  { label: "Erste Schritte", enabled: true },
  { label: "Über", enabled: true, children: [{ label: "Open-Source-Lizenzen", enabled: true }] },
  "-",
  { label: "Sorvantide öffnen", enabled: true },
  { label: "Beenden", enabled: true },
];

async function xprop(...args) {
  return (await run("xprop", args)).stdout;
}
const activeWindow = async () => Number(/window id # (0x[0-9a-f]+)/.exec(await xprop("-root", "_NET_ACTIVE_WINDOW"))?.[1]);
const isMinimised = async (id) => (await xprop("-id", id, "_NET_WM_STATE")).includes("_NET_WM_STATE_HIDDEN");

describe("the tray icon", () => {
  let windowManager;
  let watcher;
  const lines = [];
  let profile;
  let app;

  before(async () => {
    windowManager = spawn("openbox", ["--sm-disable"], { stdio: "ignore" });
    await waitFor("openbox to manage the screen", async () => /window id # 0x/.test(await xprop("-root", "_NET_SUPPORTING_WM_CHECK")));
    watcher = spawn("/usr/bin/python3", [watcherScript], { stdio: ["pipe", "pipe", "inherit"] });
    readline.createInterface({ input: watcher.stdout }).on("line", (line) => lines.push(JSON.parse(line)));
    await waitFor("the stand-in watcher to own its name", () => lines.some((line) => line.ready));
    profile = createProfile();
    app = await startApp(profile, { env: { LANGUAGE: "en", LANG: "en_US.UTF-8" } });
    await app.switchToPage("index.html");
  });

  after(async () => {
    await app?.stop();
    if (profile) removeProfile(profile);
    watcher?.kill("SIGTERM");
    windowManager?.kill("SIGTERM");
  });

  // The menu as the application exports it now.
  async function currentMenu() {
    const before = lines.length;
    watcher.stdin.write("menu\n");
    const reply = await waitFor("the watcher to read the menu", () => lines.slice(before).find((line) => line.menu));
    return shown(reply.menu);
  }

  async function choose(label) {
    const before = lines.filter((line) => line.clicked === label).length;
    watcher.stdin.write(`click ${label}\n`);
    await waitFor(`the watcher to choose ${label}`, () => lines.filter((line) => line.clicked === label).length > before);
  }

  async function mainWindow() {
    const [main] = await waitFor("the main window", async () => {
      const windows = await windowsWithRole(app.pid, "main");
      return windows.length === 1 ? windows : null;
    });
    return main;
  }

  test("registers with the watcher, exports the start menu, then the main page's labels", async () => {
    const item = await waitFor("the item to register", () => lines.find((line) => line.item));
    assert.equal(item.id, "sorvantide-update-tray");
    assert.equal(item.title, "Sorvantide");
    // The menu is read 300 ms after the item registers: usually before the main page has
    // sent its labels, on a slow start possibly after (then the update check may be
    // running and the two items it governs vary).
    const first = shown(item.menu);
    if (first[0].label === START_MENU[0].label) {
      assert.deepEqual(first, START_MENU);
    } else {
      assert.deepEqual([first[0], ...first.slice(3)], [ENGLISH_MENU[0], ...ENGLISH_MENU.slice(3)]);
    }
    // The interface language chosen in the header reaches the tray at once; once the
    // first update check has settled (it fails: no service), every entry carries the
    // page's German label and the check and guide items can be chosen.
    await app.session.execute(`document.querySelector('[aria-label="Interface language"]').click();`);
    await waitFor("the language menu", () => app.session.execute(`return !!document.querySelector('[role="menuitemradio"]');`));
    await app.session.execute(`[...document.querySelectorAll('[role="menuitemradio"]')].find((item) => item.textContent.includes("Deutsch")).click();`);
    let menu;
    await waitFor(
      "the main page's labels",
      async () => {
        menu = await currentMenu();
        return JSON.stringify(menu) === JSON.stringify(GERMAN_MENU);
      },
      { timeoutMs: 60000, intervalMs: 250 },
    ).catch((error) => {
      assert.deepEqual(menu, GERMAN_MENU, error.message);
    });
  });

  test("choosing show brings main back hidden or minimised, and to the front", async () => {
    const main = await mainWindow();
    const mainId = Number(main.id);

    assert.deepEqual(await app.invoke("plugin:window|close"), { status: 200, reply: "json", body: "null" });
    await waitFor("main to be hidden", async () => !(await mainWindow()).mapped);
    await choose("Sorvantide öffnen");
    await waitFor("main to be shown", async () => (await mainWindow()).mapped);
    await waitFor("main to be the active window", async () => (await activeWindow()) === mainId);

    await xdotool("windowminimize", main.id);
    await waitFor("main to be minimised", () => isMinimised(main.id));
    await choose("Sorvantide öffnen");
    await waitFor("main to be restored", async () => !(await isMinimised(main.id)) && (await mainWindow()).mapped);
    await waitFor("main to be the active window", async () => (await activeWindow()) === mainId);
  });

  test("the check item brings main forward with the update dialog open, centred in the window", async () => {
    await choose("Nach Updates suchen");
    const dialog = await waitFor("the update dialog", () =>
      app.session.execute(`const dialog = document.querySelector("dialog.sorvantide-update-dialog");
        if (!dialog || !dialog.open) return null;
        const box = dialog.getBoundingClientRect();
        return { heading: dialog.querySelector("#app-update-title").textContent, left: box.left, right: innerWidth - box.right,
                 top: box.top, bottom: innerHeight - box.bottom, width: box.width };`),
    );
    assert.equal(dialog.heading, "Sorvantide-Updates");
    assert.equal(dialog.width, 420);
    assert.ok(Math.abs(dialog.left - dialog.right) <= 1 && Math.abs(dialog.top - dialog.bottom) <= 1, JSON.stringify(dialog));
    assert.equal((await mainWindow()).mapped, true);
    await app.session.execute(`document.querySelector("dialog.sorvantide-update-dialog button[aria-label]").click();`);
  });

  test("the licences entry opens one notices window in the tray's language", async () => {
    for (let i = 0; i < 2; i += 1) await choose("Open-Source-Lizenzen");
    const notices = await waitFor("the notices window", async () => {
      const windows = await windowsWithRole(app.pid, "open-source-licenses");
      return windows.length === 1 && windows[0].mapped ? windows[0] : null;
    });
    assert.equal(notices.title, "Sorvantide · Open-Source-Lizenzen");
    assert.equal((await windowsWithRole(app.pid, "open-source-licenses")).length, 1);
  });
});
