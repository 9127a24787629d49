// Launches the application (no WebDriver: nothing but the app itself), reads the
// moments of its start-up records, and ends it. The records carry millisecond wall
// clock stamps; the launch moment is taken just before the process is started.
import { spawn } from "node:child_process";

import { APP_BINARY, createProfile, profileEnv, removeProfile } from "../e2e/lib/app.mjs";
import { median } from "./lib/median.mjs";

const SPLASH = "Startup splash window created as the initial visible window";
const REVEAL = "Startup handoff is showing the main window";
const runs = Number(process.env.BENCH_RUNS ?? 5);

function stamp(log, record) {
  const line = log.split("\n").find((l) => l.includes(record));
  const match = line && /^\[(\d{4}-\d\d-\d\d) (\d\d:\d\d:\d\d\.\d{3})\]/.exec(line);
  return match ? new Date(`${match[1]}T${match[2]}`).getTime() : null;
}

function once(profile) {
  return new Promise((resolve, reject) => {
    let log = "";
    const launched = Date.now();
    const child = spawn(APP_BINARY, [], { env: { ...profileEnv(profile), TZ: "" }, stdio: ["ignore", "ignore", "pipe"] });
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`no hand-off within 60 s:\n${log}`));
    }, 60000);
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (chunk) => {
      log += chunk;
      if (log.includes(REVEAL)) child.kill("SIGTERM");
    });
    child.once("exit", () => {
      clearTimeout(timer);
      const splash = stamp(log, SPLASH);
      const reveal = stamp(log, REVEAL);
      if (splash === null || reveal === null) reject(new Error(`start-up records missing:\n${log}`));
      else resolve({ toSplash: splash - launched, toMain: reveal - splash });
    });
  });
}

const profile = createProfile();
try {
  const results = [];
  for (let i = 0; i < runs; i++) results.push(await once(profile));
  console.log("runs (ms):", results.map((r) => `${r.toSplash}+${r.toMain}`).join("  "));
  console.log(`launch to splash shown: median ${median(results.map((r) => r.toSplash))} ms`);
  console.log(`splash shown to main revealed: median ${median(results.map((r) => r.toMain))} ms`);
} finally {
  removeProfile(profile);
}
