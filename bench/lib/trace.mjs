// A Chromium timeline trace of a page, summed per phase: where the page's main thread
// spent its time (script, style, layout, paint, garbage collection) between the
// `performance.mark("phase:NAME")` marks the page or the driver sets.

const CATEGORIES = [
  "devtools.timeline",
  "disabled-by-default-devtools.timeline",
  "blink.user_timing",
  "toplevel",
  ...(process.env.BENCH_TRACE_CPU ? ["disabled-by-default-v8.cpu_profiler"] : []),
].join(",");

/**
 * Starts a trace over the whole browser. `chromium` is `startChromium`'s result; the
 * trace's stream arrives with the `Tracing.tracingComplete` event. Resolves with `stop()`,
 * which resolves with the trace events.
 */
export async function startTrace(chromium) {
  const complete = chromium.nextEvent("Tracing.tracingComplete");
  await chromium.send("Tracing.start", { traceConfig: { includedCategories: CATEGORIES.split(","), recordMode: "recordAsMuchAsPossible" }, transferMode: "ReturnAsStream" });
  return {
    async stop() {
      await chromium.send("Tracing.end");
      const { stream } = await complete;
      return readTrace(chromium.send, stream);
    },
  };
}

/** Reads a trace stream to its end; resolves with the trace events. */
async function readTrace(send, stream) {
  let text = "";
  for (;;) {
    const { result } = await send("IO.read", { handle: stream, size: 1 << 20 });
    text += result.base64Encoded ? Buffer.from(result.data, "base64").toString("utf8") : result.data;
    if (result.eof) break;
  }
  await send("IO.close", { handle: stream });
  const parsed = JSON.parse(text);
  return Array.isArray(parsed) ? parsed : parsed.traceEvents;
}

// The kinds of work shown, by trace event name.
const KINDS = {
  RunTask: "task",
  FunctionCall: "script",
  EvaluateScript: "script",
  TimerFire: "script",
  FireAnimationFrame: "script",
  EventDispatch: "script",
  "V8.Execute": null,
  UpdateLayoutTree: "style",
  Layout: "layout",
  PrePaint: "prePaint",
  Paint: "paint",
  Layerize: "layerize",
  "Blink.ResizeObserver.UpdateTime": null,
  MinorGC: "gc",
  MajorGC: "gc",
  "V8.GC_SCAVENGER": null,
  HitTest: "hitTest",
};

/**
 * Per phase: milliseconds of each kind of work on the renderer's main thread (a kind's
 * events inside another kind count in both: "script" includes the forced style and
 * layout it caused, listed again as "forcedStyle" and "forcedLayout"), how many layouts
 * ran ("layouts", a count), and the longest top-level tasks.
 */
export function summarise(events) {
  const threadNames = new Map();
  for (const e of events) if (e.ph === "M" && e.name === "thread_name") threadNames.set(`${e.pid}:${e.tid}`, e.args?.name);
  const main = events.filter((e) => threadNames.get(`${e.pid}:${e.tid}`) === "CrRendererMain");
  const marks = main
    .filter((e) => typeof e.name === "string" && e.name.startsWith("phase:") && (e.ph === "R" || e.ph === "I" || e.ph === "n" || e.ph === "b"))
    .sort((a, b) => a.ts - b.ts)
    .map((e) => ({ name: e.name.slice(6), ts: e.ts }));
  const phaseAt = (ts) => {
    let phase = null;
    for (const mark of marks) if (mark.ts <= ts) phase = mark.name;
    return phase;
  };
  const complete = main.filter((e) => e.ph === "X" && typeof e.dur === "number" && KINDS[e.name]).sort((a, b) => a.ts - b.ts);
  // The outermost script intervals: nested script (a callback inside an event) counts
  // once, and style or layout inside one was forced by it.
  const scripts = [];
  for (const e of complete) {
    if (KINDS[e.name] !== "script") continue;
    const last = scripts[scripts.length - 1];
    if (last && e.ts < last.end) continue;
    scripts.push({ ts: e.ts, end: e.ts + e.dur, event: e });
  }
  const outermost = new Set(scripts.map((s) => s.event));
  const insideScript = (e) => {
    let lo = 0;
    let hi = scripts.length - 1;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (scripts[mid].ts <= e.ts) lo = mid + 1;
      else hi = mid - 1;
    }
    return hi >= 0 && e.ts + e.dur <= scripts[hi].end;
  };
  const phases = new Map();
  for (const e of complete) {
    const phase = phaseAt(e.ts);
    if (!phase) continue;
    let entry = phases.get(phase);
    if (!entry) phases.set(phase, (entry = { ms: {}, longestTasks: [] }));
    const kind = KINDS[e.name];
    if (kind === "script" && !outermost.has(e)) continue;
    entry.ms[kind] = (entry.ms[kind] ?? 0) + e.dur / 1000;
    if (kind === "layout") entry.ms.layouts = (entry.ms.layouts ?? 0) + 1;
    if ((kind === "layout" || kind === "style") && insideScript(e)) {
      const forced = kind === "layout" ? "forcedLayout" : "forcedStyle";
      entry.ms[forced] = (entry.ms[forced] ?? 0) + e.dur / 1000;
    }
    if (kind === "task") entry.longestTasks.push(e.dur / 1000);
  }
  const out = {};
  for (const [phase, { ms, longestTasks }] of phases) {
    out[phase] = {
      ms: Object.fromEntries(Object.entries(ms).map(([k, v]) => [k, Math.round(v)])),
      longestTasksMs: longestTasks.sort((a, b) => b - a).slice(0, 5).map((v) => Math.round(v)),
    };
  }
  return out;
}
