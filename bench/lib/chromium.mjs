// Headless Chromium driven through the DevTools protocol, for the page benchmarks.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

/** Starts Chromium; resolves with `send(method, params, sessionId)`, `nextEvent(method)`, `open(url)` and `close()`. */
export async function startChromium({ windowSize = "1600,1000", extraArgs = [] } = {}) {
  try {
    execFileSync("chromium", ["--version"], { stdio: "ignore" });
  } catch {
    console.error("bench: chromium is missing (Debian package chromium: apt-get install chromium)");
    process.exit(1);
  }
  const profile = mkdtempSync(join(tmpdir(), "sorvantide-bench-"));
  const chromium = spawn("chromium", [
    "--headless=new", "--no-sandbox", "--disable-gpu", "--enable-precise-memory-info", "--remote-debugging-port=0",
    "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
    `--user-data-dir=${profile}`, `--window-size=${windowSize}`, ...extraArgs, "about:blank",
  ], { stdio: ["ignore", "ignore", "pipe"] });
  const wsUrl = await new Promise((resolveUrl, reject) => {
    let text = "";
    chromium.stderr.on("data", (chunk) => {
      text += chunk;
      const match = /DevTools listening on (ws:\/\/\S+)/.exec(text);
      if (match) resolveUrl(match[1]);
    });
    chromium.on("exit", () => reject(new Error(`chromium exited: ${text}`)));
  });

  const browser = new WebSocket(wsUrl);
  await new Promise((r) => browser.addEventListener("open", r, { once: true }));
  let nextId = 1;
  const pending = new Map();
  const waiting = [];
  browser.addEventListener("message", (event) => {
    const message = JSON.parse(event.data);
    if (message.id && pending.has(message.id)) {
      pending.get(message.id)(message);
      pending.delete(message.id);
    } else if (message.method) {
      const index = waiting.findIndex((w) => w.method === message.method);
      if (index >= 0) waiting.splice(index, 1)[0].resolve(message.params);
    }
  });
  /** The parameters of the next event called `method` (from any session). */
  const nextEvent = (method) => new Promise((resolve) => waiting.push({ method, resolve }));
  const send = (method, params = {}, sessionId) =>
    new Promise((r) => {
      const id = nextId++;
      pending.set(id, r);
      browser.send(JSON.stringify({ id, method, params, sessionId }));
    });

  /** A new tab on `url`; resolves with its session id. */
  async function open(url) {
    const { result: target } = await send("Target.createTarget", { url: "about:blank" });
    const { result: attached } = await send("Target.attachToTarget", { targetId: target.targetId, flatten: true });
    const session = attached.sessionId;
    await send("Page.enable", {}, session);
    await send("Page.navigate", { url }, session);
    return session;
  }

  /** Evaluates `expression` (awaiting a promise) in the tab; its JSON-able value. */
  async function evaluate(session, expression) {
    const { result } = await send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true }, session);
    if (result?.exceptionDetails) throw new Error(JSON.stringify(result.exceptionDetails));
    return result?.result?.value;
  }

  async function close() {
    browser.close();
    const exited = new Promise((r) => chromium.once("exit", r));
    chromium.kill();
    await exited;
    // Chromium's helper processes may still be writing their profile for a moment.
    setTimeout(() => rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 }), 1000);
  }

  return { send, nextEvent, open, evaluate, close };
}
