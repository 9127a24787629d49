// 200,000 findings over 50,000 segments against a whitelist of 10,000 entries: how long
// the results take to drop the whitelisted findings (the visible-findings step), with
// the index built afresh each run as after every whitelist change.
import { localQATexts } from "../../ui/src/local-qa/localQATexts";
import type { QAIssue, Segment } from "../../ui/src/results/model";
import { selectVisibleIssues } from "../../ui/src/results/runner/visibleIssues";
import { createWhitelistMatcher } from "../../ui/src/whitelist/matching";
import type { WhitelistEntry } from "../../ui/src/whitelist/model";

const SEGMENTS = Number(process.env.SEGMENTS ?? 50_000);
const ISSUES = Number(process.env.ISSUES ?? 200_000);
const ENTRIES = Number(process.env.ENTRIES ?? 10_000);
const RUNS = Number(process.env.RUNS ?? 5);

const uppercase = localQATexts.en.uppercase as string;
const camel = localQATexts.en.camelCase as string;

const whitelist: WhitelistEntry[] = [];
for (let i = 0; i < ENTRIES; i++) {
  whitelist.push(
    i % 2 === 0
      ? { rule: "uppercase-missing", expression: `TOKEN${i} UNIT`, language: "en" }
      : { rule: "camelcase-missing", expression: `SmartLink${i}`, language: "en" },
  );
}

const segments: Segment[] = [];
for (let i = 0; i < SEGMENTS; i++) {
  const source = `Connect the TOKEN${(i * 2) % (ENTRIES * 2)} UNIT to SmartLink${i % (ENTRIES * 3)} and press OK${i} twice.`;
  segments.push({
    id: String(i + 1), displayId: String(i + 1), source, target: source, rawSource: source, rawTarget: source,
    locked: false, paragraphId: `p${i}`, fileName: "bench.docx", tagFormulas: {}, comments: {}, tagDefs: {},
  });
}

const issues: QAIssue[] = [];
for (let i = 0; i < ISSUES; i++) {
  const segment = segments[i % SEGMENTS];
  const kind = i % 4;
  const word = kind === 0 ? segment.source.split(" ")[2] : kind === 1 ? segment.source.split(" ")[5] : `OK${i % SEGMENTS}`;
  issues.push({
    segmentId: segment.id, origin: "local", severity: "minor", message: word,
    category: kind === 1 ? camel : uppercase,
    sourceHighlight: word, sourceHighlightIndex: segment.source.indexOf(word),
  });
}

const analysis = { issues, summary: "" };
const baseline: number[] = [];
for (let run = 0; run < RUNS; run++) {
  const started = performance.now();
  selectVisibleIssues(analysis, new Set(), segments, undefined, "de");
  baseline.push(performance.now() - started);
}
baseline.sort((a, b) => a - b);
const times: number[] = [];
let hidden = 0;
for (let run = 0; run < RUNS; run++) {
  const started = performance.now();
  const matcher = createWhitelistMatcher(whitelist);
  const visible = selectVisibleIssues(analysis, new Set(), segments, (issue, segment) => matcher(issue, "de", segment.target, segment.source, "en"), "de");
  times.push(performance.now() - started);
  hidden = issues.length - visible.length;
}
times.sort((a, b) => a - b);
console.log(JSON.stringify({
  segments: SEGMENTS, issues: ISSUES, entries: ENTRIES, hidden,
  medianMs: Math.round(times[Math.floor(times.length / 2)]), minMs: Math.round(times[0]),
  withoutWhitelistMedianMs: Math.round(baseline[Math.floor(baseline.length / 2)]),
  heapMB: Math.round(process.memoryUsage().heapUsed / 1048576),
}));
