// Start-up, the splash-to-main hand-off, close-to-hide, the second launch, and the
// command transport's refusals, on the real application.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";

import { APP_BINARY, createProfile, isAlive, profileEnv, removeProfile, startApp } from "../lib/app.mjs";
import { waitFor } from "../lib/wait.mjs";
import { windowsOf, windowsWithRole } from "../lib/x11.mjs";

function mainWindowMapped(app, mapped) {
  return waitFor(`main ${mapped ? "shown" : "hidden"}`, async () => {
    const windows = await windowsWithRole(app.pid, "main");
    return windows.length === 1 && windows[0].mapped === mapped ? windows : null;
  });
}

function launchAgain(profile, args) {
  return new Promise((resolve, reject) => {
    const child = spawn(APP_BINARY, args, { env: profileEnv(profile), stdio: "ignore" });
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error("the second launch did not end"));
    }, 20000);
    child.once("exit", (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

describe("the application", () => {
  let profile;
  let app;

  before(async () => {
    profile = createProfile();
    app = await startApp(profile);
  });

  after(async () => {
    await app?.stop();
    removeProfile(profile);
  });

  test("starts with the splash window, which refuses framework commands", async () => {
    // The session's first window is the splash screen, shown at start.
    assert.equal(await app.session.url(), "sorvantide://localhost/splashscreen.html");
    assert.equal(await app.session.title(), "Sorvantide");
    const refused = await app.invoke("plugin:window|minimize");
    assert.deepEqual(refused, {
      status: 400,
      reply: "json",
      body: JSON.stringify("Command plugin:window|minimize not allowed by ACL"),
    });
    await waitFor("the splash start-up record", () =>
      app.log().includes("Startup splash window created as the initial visible window"),
    );
  });

  test("hands over from the splash to exactly one main window", async () => {
    await waitFor("main shown and the splash gone", async () => {
      const windows = await windowsOf(app.pid);
      const main = windows.filter((w) => w.role === "main");
      const splash = windows.filter((w) => w.role === "splashscreen");
      return main.length === 1 && main[0].mapped && splash.length === 0;
    });
    const log = app.log();
    const order = [
      "Startup splash window created as the initial visible window",
      "Creating the main window after the startup splash is visible",
      "Startup handoff is showing the main window",
      "Startup splash window hidden before the logo landing animation",
      "Startup splash window closed after the main view was prepared",
    ].map((line) => log.indexOf(line));
    assert.ok(order.every((at) => at >= 0), log);
    assert.deepEqual([...order].sort((a, b) => a - b), order, "hand-off records out of order");
    assert.equal(log.split("Creating the main window").length - 1, 1, "main was created more than once");
    await app.switchToPage("index.html");
    const [main] = await windowsWithRole(app.pid, "main");
    assert.equal(main.title, "Sorvantide");
  });

  test("serves the pages with their types, the security policy and working style sheets", async () => {
    await app.switchToPage("index.html");
    const served = await app.session.executeAsync(
      `const done = arguments[0];
       (async () => {
         const urls = [location.href, ...[...document.querySelectorAll("link[rel=stylesheet], script[src]")].map((e) => e.href || e.src)];
         const responses = [];
         for (const url of urls) {
           const r = await fetch(url);
           responses.push({ url, status: r.status, type: r.headers.get("Content-Type"), csp: r.headers.get("Content-Security-Policy") });
         }
         const missing = await fetch("/no/such/file.js");
         const sheets = [...document.styleSheets].map((s) => s.cssRules.length);
         done({ responses, sheets, missing: missing.status });
       })().catch((e) => done({ error: String(e) }));`,
    );
    assert.equal(served.error, undefined, served.error);
    const types = { html: "text/html; charset=utf-8", css: "text/css; charset=utf-8", js: "text/javascript; charset=utf-8" };
    for (const response of served.responses) {
      assert.equal(response.status, 200, response.url);
      assert.equal(response.type, types[response.url.split(".").pop()], response.url);
      assert.match(response.csp ?? "", /default-src 'self'/, response.url);
    }
    assert.ok(served.responses.some((r) => r.url.endsWith(".css")), "no style sheet linked");
    assert.ok(served.sheets.every((rules) => rules > 0), `a style sheet has no rules: ${served.sheets}`);
    assert.equal(served.missing, 404);
  });

  test("closing main hides it; the process and the page live on", async () => {
    await app.switchToPage("index.html");
    assert.deepEqual(await app.invoke("plugin:window|close"), { status: 200, reply: "json", body: "null" });
    await mainWindowMapped(app, false);
    assert.ok(isAlive(app.pid));
    const motion = await app.invoke("get_motion_preference");
    assert.equal(motion.status, 200);
    assert.ok(["true", "false"].includes(motion.body), motion.body);
  });

  test("create_main_window keeps the one hidden main; reveal_main_window shows it", async () => {
    await app.switchToPage("index.html");
    assert.deepEqual(await app.invoke("create_main_window"), { status: 200, reply: "json", body: "null" });
    const windows = await windowsWithRole(app.pid, "main");
    assert.equal(windows.length, 1);
    assert.equal(windows[0].mapped, false);
    assert.deepEqual(await app.invoke("reveal_main_window"), { status: 200, reply: "json", body: "null" });
    await mainWindowMapped(app, true);
  });

  test("a second launch ends with 0 and brings back the hidden main window", async () => {
    await app.switchToPage("index.html");
    await app.invoke("plugin:window|close");
    await mainWindowMapped(app, false);
    const before = app.log().split("Repeated launch activated the existing Sorvantide instance").length;
    assert.equal(await launchAgain(profile, ["/some/file.sdlxliff"]), 0);
    await mainWindowMapped(app, true);
    assert.equal(app.log().split("Repeated launch activated the existing Sorvantide instance").length, before + 1);
    assert.ok(isAlive(app.pid));
  });

  test("unknown command names are rejected, letter case included", async () => {
    await app.switchToPage("index.html");
    for (const name of ["no_such_command", "Create_main_window", "create_main_window "]) {
      assert.deepEqual(await app.invoke(name), {
        status: 400,
        reply: "json",
        body: JSON.stringify(`Command ${name} not found`),
      });
    }
  });

  test("main's framework commands answer; ungranted ones are refused", async () => {
    await app.switchToPage("index.html");
    assert.deepEqual(await app.invoke("plugin:window|is_maximized"), { status: 200, reply: "json", body: "false" });
    assert.deepEqual(await app.invoke("plugin:fs|read_file", { path: "/etc/passwd" }), {
      status: 400,
      reply: "json",
      body: JSON.stringify("Command plugin:fs|read_file not allowed by ACL"),
    });
    const badEdge = await app.invoke("plugin:window|start_resize_dragging", { edge: "middle" });
    assert.equal(badEdge.status, 400);
    assert.equal(
      JSON.parse(badEdge.body),
      "invalid args `edge` for command `plugin:window|start_resize_dragging`: expected one of n, s, e, w, ne, nw, se, sw",
    );
  });

  test("the pages cannot navigate away from the application", async () => {
    await app.switchToPage("index.html");
    await app.session.execute(`location.href = "https://example.invalid/phish";`);
    await waitFor("the refusal record", () => app.log().includes("Refused navigation to https://example.invalid/phish"));
    assert.equal(await app.session.url(), "sorvantide://localhost/index.html");
  });
});

describe("ending the application", () => {
  const SPLASH = "Startup splash window created as the initial visible window";

  // Launches the application directly (no WebDriver) and waits for its splash record.
  function launch(profile) {
    const child = spawn(APP_BINARY, [], { env: profileEnv(profile), stdio: ["ignore", "ignore", "pipe"] });
    child.log = "";
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (chunk) => (child.log += chunk));
    child.exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
    return child;
  }

  test("a termination request ends the loop and the process cleanly", async () => {
    const profile = createProfile();
    try {
      const app = launch(profile);
      await waitFor("the splash", () => app.log.includes(SPLASH));
      // Mid hand-off: window commands may be in flight on the executor.
      app.kill("SIGTERM");
      assert.deepEqual(await app.exited, { code: 0, signal: null });
      assert.ok(!existsSync(path.join(profile.XDG_RUNTIME_DIR, "com.sorvantide.vexum.sock")));
    } finally {
      removeProfile(profile);
    }
  });

  test("after a crash the next launch starts normally despite the stale socket", async () => {
    const profile = createProfile();
    try {
      const crashed = launch(profile);
      await waitFor("the splash", () => crashed.log.includes(SPLASH));
      crashed.kill("SIGKILL");
      await crashed.exited;
      assert.ok(existsSync(path.join(profile.XDG_RUNTIME_DIR, "com.sorvantide.vexum.sock")));

      const next = launch(profile);
      await waitFor("the splash of the next launch", () => next.log.includes(SPLASH));
      next.kill("SIGTERM");
      assert.deepEqual(await next.exited, { code: 0, signal: null });
    } finally {
      removeProfile(profile);
    }
  });
});
