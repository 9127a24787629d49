// Starts the real application under WebKitWebDriver with a private profile (XDG
// folders of its own) and hands back the WebDriver session, the process and its log.
import { spawn } from "node:child_process";
import { after, before } from "node:test";
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync } from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

import { WebDriver } from "./webdriver.mjs";
import { waitFor } from "./wait.mjs";

export const APP_BINARY = process.env.SORVANTIDE_BIN;
if (!APP_BINARY) throw new Error("SORVANTIDE_BIN must name the built application (e2e/run sets it)");

export const PAGE_ORIGIN = "sorvantide://localhost";

// A set of XDG folders for one user of the application; kept across restarts.
export function createProfile() {
  const root = mkdtempSync(path.join(os.tmpdir(), "sorvantide-e2e-"));
  const dirs = {
    root,
    XDG_DATA_HOME: path.join(root, "data"),
    XDG_CONFIG_HOME: path.join(root, "config"),
    XDG_CACHE_HOME: path.join(root, "cache"),
    XDG_RUNTIME_DIR: path.join(root, "runtime"),
    HOME: path.join(root, "home"),
  };
  for (const [key, dir] of Object.entries(dirs)) if (key !== "root") mkdirSync(dir, { recursive: true, mode: 0o700 });
  return dirs;
}

export function removeProfile(profile) {
  // WebKit's helper processes may still be writing their caches as the app ends.
  rmSync(profile.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
}

export function profileEnv(profile, extra = {}) {
  const { root, ...xdg } = profile;
  return { ...process.env, ...xdg, ...extra };
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The processes with this profile's runtime folder that the application left: what it
// started (WebKit's web and network processes, a grammar server). The test's own children
// (the driver, stand-in services) are the test's to stop.
function leftoverPids(profile) {
  const pids = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "latin1");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === process.pid) continue;
      const environ = readFileSync(`/proc/${entry}/environ`, "latin1").split("\0");
      if (environ.includes(`XDG_RUNTIME_DIR=${profile.XDG_RUNTIME_DIR}`)) pids.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}

// Processes running the application binary (the built one unless named) with this
// profile's runtime folder.
export function appPids(profile, binary = APP_BINARY) {
  const pids = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) !== binary) continue;
      const environ = readFileSync(`/proc/${entry}/environ`, "latin1").split("\0");
      if (environ.includes(`XDG_RUNTIME_DIR=${profile.XDG_RUNTIME_DIR}`)) pids.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return pids;
}

export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

export class RunningApp {
  constructor(profile, driverProcess, session, pid, { guide = false, binary = APP_BINARY } = {}) {
    this.guide = guide;
    this.binary = binary;
    this.profile = profile;
    this.driverProcess = driverProcess;
    this.session = session;
    this.pid = pid;
  }

  // The application's own log lines (standard error of the driver and its child).
  log() {
    return this.driverProcess.logText;
  }

  // Switches the session to the window showing `page` ("index.html", "splashscreen.html").
  // On the main page the usage guide, which opens by itself for a new user, is marked
  // as completed and closed unless the app was started with `guide: true`.
  async switchToPage(page) {
    const handle = await waitFor(`a window showing ${page}`, async () => {
      for (const handle of await this.session.windowHandles()) {
        await this.session.switchToWindow(handle);
        if ((await this.session.url()) === `${PAGE_ORIGIN}/${page}`) return handle;
      }
      return null;
    });
    if (page === "index.html" && !this.guide && !this.guideDismissed) {
      await this.dismissGuide();
      this.guideDismissed = true;
    }
    return handle;
  }

  // Marks the guide completed for this profile and, when it opened already, skips it.
  async dismissGuide() {
    await this.session.execute(`localStorage.setItem("sorvantide-onboarding-completed", "true");`);
    // The brand shows when the startup hand-off has run its course, which on a busy
    // two-core machine takes well over ten seconds.
    await waitFor("the title bar brand", () => this.session.execute(`return !!document.querySelector(".sorvantide-titlebar-brand.is-visible");`), {
      timeoutMs: 60000,
    });
    // The guide opens in the commit after the brand shows: give it a moment (timers, not
    // animation frames, which a hidden window does not get).
    await this.session.executeAsync(`const done = arguments[0]; setTimeout(done, 100);`);
    await this.session.execute(`document.querySelector("[data-guide-skip]")?.click();`);
    await waitFor("the guide to close", () => this.session.execute(`return !document.querySelector("[data-guide-card]");`));
  }

  // Calls a core command from the current page over the IPC scheme; resolves with
  // { status, reply, body }.
  async invoke(name, args = {}) {
    return this.session.executeAsync(
      `const [name, args, done] = arguments;
       fetch("sorvantide-ipc://localhost/" + encodeURIComponent(name), {
         method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(args),
       }).then(async (response) => done({ status: response.status, reply: response.headers.get("X-Sorvantide-Reply"), body: await response.text() }),
               (error) => done({ status: 0, reply: null, body: String(error) }));`,
      [name, args],
    );
  }

  // Delivers a file drop the way the host does: an event through the page's dispatcher.
  dropFiles(paths) {
    return this.session.execute(
      `window.__sorvantideDispatch({ kind: "event", name: "sorvantide-drag-drop", payload: { paths: arguments[0], position: { x: 10, y: 10 } } });`,
      [paths],
    );
  }

  async stop() {
    try {
      await this.session.delete();
    } catch {
      // the application may already be gone
    }
    for (const pid of appPids(this.profile, this.binary)) {
      try {
        process.kill(pid, "SIGTERM");
      } catch {}
    }
    await waitFor("the application to end", () => appPids(this.profile, this.binary).length === 0, { timeoutMs: 15000 });
    this.driverProcess.kill("SIGTERM");
    await new Promise((resolve) => (this.driverProcess.exitCode !== null ? resolve() : this.driverProcess.once("exit", resolve)));
    // WebKit's helper processes outlive the application by a moment and may still write
    // their caches into the profile; it can only be removed once they are gone.
    try {
      await waitFor("the profile's processes to end", () => leftoverPids(this.profile).length === 0, { timeoutMs: 10000, intervalMs: 100 });
    } catch {
      for (const pid of leftoverPids(this.profile)) {
        try {
          process.kill(pid, "SIGKILL");
        } catch {}
      }
    }
  }
}

// `binary` starts another copy of the application (an installed release) instead of the
// built one.
export async function startApp(profile, { env = {}, guide = false, binary = APP_BINARY } = {}) {
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: profileEnv(profile, { SORVANTIDE_AUTOMATION: "1", ...env }),
    stdio: ["ignore", "pipe", "pipe"],
  });
  driverProcess.logText = "";
  for (const stream of [driverProcess.stdout, driverProcess.stderr]) {
    stream.setEncoding("utf8");
    stream.on("data", (chunk) => (driverProcess.logText += chunk));
  }
  const driver = new WebDriver(`http://127.0.0.1:${port}`);
  try {
    await waitFor("WebKitWebDriver to listen", async () => (await driver.status()).ready);
    const session = await driver.newSession({
      "webkitgtk:browserOptions": { binary, args: [] },
    });
    await session.setTimeouts({ script: 30000 });
    const pid = await waitFor("the application process", () => appPids(profile, binary)[0]);
    return new RunningApp(profile, driverProcess, session, pid, { guide, binary });
  } catch (error) {
    driverProcess.kill("SIGTERM");
    throw new Error(`${error.message}\n--- log ---\n${driverProcess.logText}`);
  }
}

// Registers the suite's start and end: one application on the main page with a fresh
// profile. Files a test writes go to `scratchDir()`, removed with the profile.
// `env` adds variables for the application (a function is called once the profile exists);
// `teardown` stops what the suite started beside it, after the application and before the
// profile is removed.
export function useAppOnMainPage({ env = {}, teardown = async () => {} } = {}) {
  const state = { profile: null, app: null };
  before(async () => {
    state.profile = createProfile();
    mkdirSync(path.join(state.profile.root, "scratch"));
    state.app = await startApp(state.profile, { env: typeof env === "function" ? await env(state.profile) : env });
    await state.app.switchToPage("index.html");
  });
  after(async () => {
    try {
      await state.app?.stop();
      await teardown();
    } finally {
      removeProfile(state.profile);
    }
  });
  return {
    app: () => state.app,
    profile: () => state.profile,
    scratchDir: () => path.join(state.profile.root, "scratch"),
  };
}
