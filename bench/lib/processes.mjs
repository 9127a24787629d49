// The application's processes as /proc shows them: resident memory and the page's web
// process, for the benchmarks that drive the real application.
import { readdirSync, readFileSync } from "node:fs";

// The resident memory (MiB) of a process now; NaN once it is gone.
export function rssMiB(pid) {
  try {
    const rss = /^VmRSS:\s*(\d+) kB$/m.exec(readFileSync(`/proc/${pid}/status`, "latin1"));
    return rss ? Number(rss[1]) / 1024 : NaN;
  } catch {
    return NaN;
  }
}

// The largest process named WebKitWebProces (the kernel keeps 15 characters) among the
// processes of this profile: the page's.
export function webProcessPid(profile) {
  let best = null;
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const pid = Number(entry);
    try {
      if (!readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").includes(`XDG_RUNTIME_DIR=${profile.XDG_RUNTIME_DIR}`)) continue;
      const name = /^Name:\s*(.*)$/m.exec(readFileSync(`/proc/${pid}/status`, "latin1"))?.[1];
      if (name === "WebKitWebProces" && (best === null || rssMiB(pid) > rssMiB(best))) best = pid;
    } catch {
      // gone
    }
  }
  return best;
}
