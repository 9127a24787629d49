// The parsed translation file as the pages hold it. The core sends it compactly (see
// docs/document-commands.md); this module rebuilds full `Segment` records whose three
// file-wide tables are shared by reference.
import type { Segment, SegmentComment, TagDefinition } from "../results/model";

export interface ParsedDocument {
  segments: Segment[];
  sourceLang?: string;
  targetLang?: string;
  tagFormulas: Record<string, string>;
  comments: Record<string, SegmentComment>;
  tagDefs: Record<string, TagDefinition>;
}

/** A document the core parsed and keeps open under `version`. */
export interface OpenedDocument {
  version: number;
  document: ParsedDocument;
}

/**
 * The segments as the core sends them: columns indexed by segment, each text once, and
 * only what the page cannot derive (docs/document-commands.md, "The document record").
 */
interface WireSegments {
  paragraphIds: string[];
  paragraphSizes: number[];
  tradosSegmentIds: (string | null)[];
  rawSources: string[];
  rawTargets: string[];
  sources?: Record<string, string>;
  targets?: Record<string, string>;
  ids?: Record<string, string>;
  displayIds?: Record<string, string>;
  locked?: number[];
}

interface WireDocument {
  fileName: string;
  sourceLang?: string;
  targetLang?: string;
  tagDefs?: Record<string, TagDefinition>;
  tagFormulas?: Record<string, string>;
  comments?: Record<string, SegmentComment>;
  segments: WireSegments;
}

const REPLY_UNREADABLE = "SDLXLIFF parsing result could not be transferred";

/**
 * The plain text that a mark-up text stands for: tags removed ('>' inside a quoted
 * attribute value does not end a tag), "&amp;", "&lt;" and "&gt;" decoded in one pass,
 * trimmed. The core sends a segment's plain text only when this rule does not give it.
 */
export function plainFromMarkup(markup: string): string {
  const firstTag = markup.indexOf("<");
  const firstReference = markup.indexOf("&");
  if (firstTag < 0 && firstReference < 0) return markup.trim();
  let i = firstTag < 0 ? firstReference : firstReference < 0 ? firstTag : Math.min(firstTag, firstReference);
  let out = markup.slice(0, i);
  let copied = i; // markup[copied, i) is plain text not yet appended
  const n = markup.length;
  while (i < n) {
    const code = markup.charCodeAt(i);
    if (code === 60 /* < */) {
      out += markup.slice(copied, i);
      let quoted = false;
      while (i < n && (quoted || markup.charCodeAt(i) !== 62) /* > */) {
        if (markup.charCodeAt(i) === 34 /* " */) quoted = !quoted;
        i += 1;
      }
      i += 1;
      copied = i;
      continue;
    }
    if (code === 38 /* & */) {
      const char = markup.startsWith("&amp;", i) ? "&" : markup.startsWith("&lt;", i) ? "<" : markup.startsWith("&gt;", i) ? ">" : "";
      if (char !== "") {
        out += markup.slice(copied, i) + char;
        i += char === "&" ? 5 : 4;
        copied = i;
        continue;
      }
    }
    i += 1;
  }
  if (copied < n) out += markup.slice(copied);
  return out.trim();
}

function isStringArray(value: unknown, length?: number): value is string[] {
  return Array.isArray(value) && (length === undefined || value.length === length);
}

function isTextMap(value: unknown): value is Record<string, string> | undefined {
  return value === undefined || (typeof value === "object" && value !== null && !Array.isArray(value));
}

function checkWireSegments(wire: WireSegments | undefined): wire is WireSegments {
  if (!wire || typeof wire !== "object" || !isStringArray(wire.rawSources)) return false;
  const count = wire.rawSources.length;
  if (!isStringArray(wire.rawTargets, count) || !isStringArray(wire.tradosSegmentIds, count)) return false;
  if (!isStringArray(wire.paragraphIds) || !Array.isArray(wire.paragraphSizes)) return false;
  if (wire.paragraphIds.length !== wire.paragraphSizes.length) return false;
  let total = 0;
  for (const size of wire.paragraphSizes) {
    if (!Number.isInteger(size) || size <= 0) return false;
    total += size;
  }
  if (total !== count) return false;
  if (wire.locked !== undefined && !Array.isArray(wire.locked)) return false;
  return isTextMap(wire.sources) && isTextMap(wire.targets) && isTextMap(wire.ids) && isTextMap(wire.displayIds);
}

const NONE: Record<string, string> = {};

/** Decodes the core's reply text (`{version, document}`). Throws on a malformed reply. */
export function decodeOpenedDocument(reply: unknown): OpenedDocument {
  markStep("reply-received");
  const parsed = (typeof reply === "string" ? JSON.parse(reply) : reply) as { version?: unknown; document?: WireDocument };
  markStep("reply-parsed");
  if (!parsed || typeof parsed.version !== "number" || !parsed.document || !checkWireSegments(parsed.document.segments)) {
    throw new Error(REPLY_UNREADABLE);
  }
  const wire = parsed.document;
  const tagDefs = wire.tagDefs ?? {};
  const tagFormulas = wire.tagFormulas ?? {};
  const comments = wire.comments ?? {};
  const segments = decodeSegments(wire.segments, wire.fileName, tagFormulas, comments, tagDefs);
  const document: ParsedDocument = { segments, tagFormulas, comments, tagDefs };
  if (wire.sourceLang !== undefined) document.sourceLang = wire.sourceLang;
  if (wire.targetLang !== undefined) document.targetLang = wire.targetLang;
  markStep("reply-decoded");
  return { version: parsed.version, document };
}

function decodeSegments(
  wire: WireSegments,
  fileName: string,
  tagFormulas: Record<string, string>,
  comments: Record<string, SegmentComment>,
  tagDefs: Record<string, TagDefinition>,
): Segment[] {
  const { paragraphIds, paragraphSizes, tradosSegmentIds, rawSources, rawTargets } = wire;
  const sources = wire.sources ?? NONE;
  const targets = wire.targets ?? NONE;
  const ids = wire.ids ?? NONE;
  const displayIds = wire.displayIds ?? NONE;
  const locked = wire.locked ?? [];
  const count = rawSources.length;
  const segments: Segment[] = new Array<Segment>(count);
  let paragraph = -1;
  let paragraphId = "";
  let paragraphLeft = 0;
  let nextLocked = 0;
  for (let i = 0; i < count; i += 1) {
    while (paragraphLeft === 0) {
      paragraph += 1;
      paragraphId = paragraphIds[paragraph];
      paragraphLeft = paragraphSizes[paragraph];
    }
    paragraphLeft -= 1;
    const mid = tradosSegmentIds[i];
    const rawSource = rawSources[i];
    const rawTarget = rawTargets[i];
    const isLocked = nextLocked < locked.length && locked[nextLocked] === i;
    if (isLocked) nextLocked += 1;
    const id = ids[i] ?? (mid === null ? paragraphId : `${paragraphId}_${mid}_0`);
    const displayId = displayIds[i] ?? mid ?? paragraphId;
    const source = sources[i] ?? plainFromMarkup(rawSource);
    const target = targets[i] ?? plainFromMarkup(rawTarget);
    // One literal per form, so that a record never changes shape after it is made.
    segments[i] =
      mid === null
        ? { id, displayId, source, target, rawSource, rawTarget, locked: isLocked,
            paragraphId, fileName, tagFormulas, comments, tagDefs }
        : { id, displayId, tradosSegmentId: mid, source, target, rawSource, rawTarget, locked: isLocked,
            paragraphId, fileName, tagFormulas, comments, tagDefs };
  }
  if (nextLocked !== locked.length) throw new Error(REPLY_UNREADABLE);
  return segments;
}

/** A performance mark for the open benchmark (bench/open-in-page.mjs); nothing reads them in the product. */
export function markStep(name: string) {
  globalThis.performance?.mark?.(`sorvantide:${name}`);
}
