// A text reply of BENCH_MIB MiB from a benchmark-only command, read by the page in
// several ways; each way runs in a fresh application so peak memory is its own.
// BENCH_PATTERN (optional) makes the text whole repeats of that string (multi-byte text).
import { readFileSync, readdirSync } from "node:fs";

import { createProfile, removeProfile, startApp } from "../e2e/lib/app.mjs";

const MIB = 1024 * 1024;
const size = Number(process.env.BENCH_MIB ?? 256) * MIB;
const pattern = process.env.BENCH_PATTERN || undefined;
const expectedLength = pattern ? Math.floor(size / Buffer.byteLength(pattern)) * pattern.length : size;

// Each reader evaluates to the reply as a string, given `args` (the command's arguments).
const READERS = [
  {
    label: "bridge invoke (web extension, shared memory)",
    expression: `await window.__sorvantideInvoke("bench_text_payload", args)`,
  },
  {
    label: "bridge invoke without the web extension (plain body)",
    env: { SORVANTIDE_NO_WEB_EXTENSION: "1" },
    expression: `await window.__sorvantideInvoke("bench_text_payload", args)`,
  },
  {
    label: "baseline: raw fetch + response.text()",
    expression: `await (await fetch("sorvantide-ipc://localhost/bench_text_payload", { method: "POST", body: JSON.stringify(args) })).text()`,
  },
];

function status(pid) {
  const text = readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0) * 1024;
  return { name: /^Name:\s+(.*)$/m.exec(text)[1], peak: field("VmHWM"), rss: field("VmRSS") };
}

// The application process and the WebKit helper processes it started.
function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const out = [];
  const walk = (pid) => {
    out.push(pid);
    for (const child of children.get(pid) ?? []) walk(child);
  };
  walk(root);
  return out;
}

async function measure({ label, env = {}, expression }) {
  const profile = createProfile();
  const app = await startApp(profile, { env: { SORVANTIDE_BENCH_COMMANDS: "1", ...env } });
  try {
    await app.switchToPage("index.html");
    await app.session.setTimeouts({ script: 600000 });
    const before = Object.fromEntries(processTree(app.pid).map((pid) => [pid, status(pid)]));
    const result = await app.session.executeAsync(
      `const [args, done] = arguments;
       (async () => {
         const started = performance.now();
         const text = ${expression};
         const elapsed = performance.now() - started;
         done({ elapsed, length: text.length });
       })().catch((error) => done({ error: String(error) }));`,
      [{ size, ...(pattern ? { pattern } : {}) }],
    );
    if (result.error || result.length !== expectedLength) throw new Error(`${label}: ${JSON.stringify(result)}`);
    const after = processTree(app.pid).map((pid) => ({ pid, ...status(pid), before: before[pid]?.rss ?? 0 }));
    return { seconds: result.elapsed / 1000, processes: after };
  } finally {
    await app.stop();
    removeProfile(profile);
  }
}

const mib = (bytes) => (bytes / MIB).toFixed(0);
console.log(`payload ${mib(size)} MiB${pattern ? `, pattern ${JSON.stringify(pattern)}` : " (ASCII)"}`);
for (const reader of READERS) {
  const { seconds, processes } = await measure(reader);
  console.log(`\n${reader.label}: ${(size / 1e6 / seconds).toFixed(1)} MB/s (${seconds.toFixed(2)} s)`);
  let total = 0;
  for (const p of processes) {
    total += p.peak;
    console.log(`  ${p.name.padEnd(22)} peak RSS ${mib(p.peak).padStart(5)} MiB (${(p.peak / size).toFixed(2)}x payload), before ${mib(p.before)} MiB`);
  }
  console.log(`  sum of peaks ${mib(total)} MiB (${(total / size).toFixed(2)}x payload)`);
}
