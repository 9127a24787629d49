// The tray on a private session bus: a stand-in StatusNotifierWatcher sees the
// application's item register, reads the menu it exports, and chooses its entries the
// way a desktop's tray would.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";
import readline from "node:readline";
import { fileURLToPath } from "node:url";

import { createProfile, removeProfile, startApp } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";
import { windowsWithRole } from "../lib/x11.mjs";

const watcherScript = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "lib", "status_notifier_watcher.py");

async function mainWindowMapped(app, mapped) {
  await waitFor(`main to be ${mapped ? "shown" : "hidden"}`, async () => {
    const windows = await windowsWithRole(app.pid, "main");
    return windows.length === 1 && windows[0].mapped === mapped;
  });
}

describe("the tray icon", () => {
  let watcher;
  const lines = [];
  let profile;
  let app;

  before(async () => {
    watcher = spawn("/usr/bin/python3", [watcherScript], { stdio: ["pipe", "pipe", "inherit"] });
    readline.createInterface({ input: watcher.stdout }).on("line", (line) => lines.push(JSON.parse(line)));
    await waitFor("the stand-in watcher to own its name", () => lines.some((line) => line.ready));
    profile = createProfile();
    app = await startApp(profile);
    await app.switchToPage("index.html");
  });

  after(async () => {
    await app?.stop();
    if (profile) removeProfile(profile);
    watcher?.kill("SIGTERM");
  });

  test("registers with the watcher and exports the menu's entries in order", async () => {
    const item = await waitFor("the item to register", () => lines.find((line) => line.item));
    assert.equal(item.id, "sorvantide-update-tray");
    assert.equal(item.title, "Sorvantide");
    const visible = item.menu.filter((entry) => entry.visible);
    assert.deepEqual(
      visible.map((entry) => entry.type),
      ["standard", "standard", "standard", "standard", "separator", "standard", "standard"],
    );
    // Before the main page has sent its labels the menu shows its Chinese start texts;
    // afterwards the labels of the interface language. Either way the version line
    // keeps the full-width colon and is never enabled.
    assert.match(visible[0].label, /^(版本|Version)：/);
    assert.equal(visible[0].enabled, false);
    const about = visible[3];
    assert.equal(about.children.length, 1);
    assert.ok(["开源许可证", "Open-source licenses"].includes(about.children[0].label), about.children[0].label);
    assert.ok(["打开 Sorvantide", "Open Sorvantide"].includes(visible[5].label), visible[5].label);
    assert.ok(["退出", "Quit"].includes(visible[6].label), visible[6].label);
  });

  test("choosing show brings the hidden main window back", async () => {
    const item = lines.find((line) => line.item);
    const show = item.menu.find((entry) => ["打开 Sorvantide", "Open Sorvantide"].includes(entry.label));
    assert.deepEqual(await app.invoke("plugin:window|close"), { status: 200, reply: "json", body: "null" });
    await mainWindowMapped(app, false);
    watcher.stdin.write(`click ${show.label}\n`);
    await waitFor("the watcher to send the click", () => lines.some((line) => line.clicked === show.label));
    await mainWindowMapped(app, true);
  });

  test("the licences entry opens one notices window in the tray's language", async () => {
    const item = lines.find((line) => line.item);
    const licenses = item.menu[3].children[0].label;
    for (let i = 0; i < 2; i += 1) {
      watcher.stdin.write(`click ${licenses}\n`);
      await waitFor("the watcher to send the click", () => lines.filter((line) => line.clicked === licenses).length > i);
    }
    const notices = await waitFor("the notices window", async () => {
      const windows = await windowsWithRole(app.pid, "open-source-licenses");
      return windows.length === 1 && windows[0].mapped ? windows[0] : null;
    });
    assert.match(notices.title, /^Sorvantide · (开源许可证|Open-source licenses)$/);
    assert.equal((await windowsWithRole(app.pid, "open-source-licenses")).length, 1);
  });
});
