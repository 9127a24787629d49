// Reads a local run's reply: a header line, then one line per finding with its other
// fields by position (docs/findings-reply.md). A large reply arrives as the strings of
// its decoded slices, which are never joined: each line is cut out of the slice it lies
// in (the few that straddle two slices are joined from their parts) and parsed on its own.
import type { QAIssue } from "../results/model";

/** The reply's text: one string, or the pieces it reached the page in, back to back. */
export type FindingsReplyText = string | readonly string[];

export interface FindingsReply {
  documentVersion: number;
  issues: QAIssue[];
}

/** A reply that does not have the shape the core writes. */
export class UnreadableFindingsReply extends Error {}

interface Kind {
  origin: string;
  severity: string;
  category: string;
  ruleKey: string | null;
}

interface Header {
  documentVersion: number;
  count: number;
  kinds: Kind[];
  /** The names of the other fields, by the bit of a line's field number that sets each. */
  fields: string[];
  /** Messages and suggestions several findings share, named by their index. */
  texts: string[];
}

/** The most other fields a header may name: their set is a number of as many bits. */
const MOST_FIELDS = 30;

// The fields every finding has; a line's other fields never name them.
const FIXED_FIELDS: ReadonlySet<string> = new Set(["segmentId", "origin", "severity", "category", "message", "ruleKey", "__proto__"]);

function unreadable(why: string): never {
  throw new UnreadableFindingsReply(`Unreadable local QA reply: ${why}`);
}

function isCount(value: unknown): value is number {
  return typeof value === "number" && Number.isSafeInteger(value) && value >= 0;
}

function readHeader(line: string): Header {
  const header = JSON.parse(line) as unknown;
  if (typeof header !== "object" || header === null) unreadable("the header is not an object");
  const { documentVersion, count, kinds, fields, texts } = header as Record<string, unknown>;
  if (!isCount(documentVersion) || !isCount(count) || !Array.isArray(kinds) || !Array.isArray(fields) || !Array.isArray(texts)) {
    unreadable("the header lacks its members");
  }
  if (!texts.every((text) => typeof text === "string")) unreadable("a shared text");
  if (fields.length > MOST_FIELDS) unreadable("the header names too many fields");
  for (const name of fields) {
    if (typeof name !== "string" || FIXED_FIELDS.has(name)) unreadable("a field's name");
  }
  if (new Set(fields).size !== fields.length) unreadable("a field named twice");
  return {
    documentVersion,
    count,
    fields: fields as string[],
    texts: texts as string[],
    kinds: kinds.map((kind: unknown) => {
      if (!Array.isArray(kind) || kind.length !== 4) unreadable("a kind is not four members");
      const [origin, severity, category, ruleKey] = kind as unknown[];
      if (typeof origin !== "string" || typeof severity !== "string" || typeof category !== "string") unreadable("a kind's texts");
      if (ruleKey !== null && typeof ruleKey !== "string") unreadable("a kind's rule key");
      return { origin, severity, category, ruleKey };
    }),
  };
}

/** Reads the finding lines after a header, one at a time. */
class FindingReader {
  private readonly header: Header;
  /** The field names of each field number met so far. */
  private readonly namesOf = new Map<number, string[]>();
  private segmentId: string | null = null;

  constructor(header: Header) {
    this.header = header;
  }

  private names(set: unknown): string[] {
    if (typeof set !== "number") unreadable("a finding's field number");
    let names = this.namesOf.get(set);
    if (names) return names;
    const { fields } = this.header;
    if (!Number.isInteger(set) || set <= 0 || set >= 2 ** fields.length) unreadable("a finding's field number");
    names = fields.filter((_, bit) => (set & (1 << bit)) !== 0);
    this.namesOf.set(set, names);
    return names;
  }

  /** A message or suggestion: its text, or the index of a shared one. */
  private text(value: unknown): string {
    if (typeof value === "string") return value;
    const text = typeof value === "number" ? this.header.texts[value] : undefined;
    if (text === undefined) unreadable("a text that is neither a text nor a shared one");
    return text;
  }

  read(line: string): QAIssue {
    const row = JSON.parse(line) as unknown;
    if (!Array.isArray(row) || row.length < 3) unreadable("a finding is not an array of at least three members");
    const segment = row[0] as unknown;
    const kindIndex = row[1] as unknown;
    const message = this.text(row[2]);
    // 0 names the segment of the line before.
    if (typeof segment === "string") this.segmentId = segment;
    else if (segment !== 0 || this.segmentId === null) unreadable("a finding's segment");
    const kind = typeof kindIndex === "number" ? this.header.kinds[kindIndex] : undefined;
    if (kind === undefined) unreadable("a finding names no kind");
    // The members in the order the core's record has them: the fixed ones, the others, the rule key.
    const issue: Record<string, unknown> = {
      segmentId: this.segmentId,
      origin: kind.origin,
      severity: kind.severity,
      category: kind.category,
      message,
    };
    if (row.length > 3) {
      const names = this.names(row[3]);
      if (row.length !== 4 + names.length) unreadable("a finding's values do not match its fields");
      for (let k = 0; k < names.length; k++) {
        const name = names[k];
        issue[name] = name === "suggestion" ? this.text(row[4 + k]) : row[4 + k];
      }
    }
    if (kind.ruleKey !== null) issue.ruleKey = kind.ruleKey;
    return issue as unknown as QAIssue;
  }
}

/** The findings of a reply; throws `UnreadableFindingsReply` when it has not the core's shape. */
export function decodeFindingsReply(reply: unknown): FindingsReply {
  const pieces =
    typeof reply === "string" ? [reply] : Array.isArray(reply) && reply.every((piece) => typeof piece === "string") ? (reply as string[]) : null;
  if (pieces === null) unreadable("not a text");
  let header: Header | null = null;
  let reader: FindingReader | null = null;
  const issues: QAIssue[] = [];
  // The start of a line that a piece's end cut off.
  let carried = "";
  try {
    for (const piece of pieces) {
      let at = 0;
      for (let end = piece.indexOf("\n"); end >= 0; end = piece.indexOf("\n", at)) {
        const line = carried === "" ? piece.slice(at, end) : carried + piece.slice(at, end);
        carried = "";
        at = end + 1;
        if (header === null) reader = new FindingReader((header = readHeader(line)));
        else if (issues.length === header.count) unreadable("more findings than the header counts");
        else issues.push(reader!.read(line));
      }
      if (at < piece.length) carried += piece.slice(at);
    }
  } catch (error) {
    if (error instanceof UnreadableFindingsReply) throw error;
    unreadable(error instanceof Error ? error.message : String(error));
  }
  if (carried !== "") unreadable("the last line has no line end");
  if (header === null) unreadable("no header");
  if (issues.length !== header.count) unreadable(`${issues.length} findings where the header counts ${header.count}`);
  return { documentVersion: header.documentVersion, issues };
}
