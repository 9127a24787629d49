// The parsed translation file as the pages hold it. The core sends it compactly (see
// docs/document-commands.md); this module rebuilds full `Segment` records whose three
// file-wide tables are shared by reference.
import type { Segment, SegmentComment, TagDefinition } from "../results/model";
import { DecodedSegment } from "./decodedSegment";

export { plainFromMarkup } from "./decodedSegment";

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

/**
 * The segments of a large document: the same columns, but each text given by its length
 * (UTF-16 code units) in the text block that follows the reply's header line. The block
 * holds the paragraph id of every run, then per segment its `tradosSegmentId` (when it
 * has one; length -1 when not), `rawSource` and `rawTarget`. `sourceLengths` and
 * `targetLengths` give the length of each plain `source` and `target`.
 */
interface BlockSegments {
  textLength: number;
  paragraphIdLengths: number[];
  paragraphSizes: number[];
  tradosSegmentIdLengths: number[];
  rawSourceLengths: number[];
  rawTargetLengths: number[];
  sourceLengths?: number[];
  targetLengths?: number[];
  sources?: Record<string, string>;
  targets?: Record<string, string>;
  ids?: Record<string, string>;
  displayIds?: Record<string, string>;
  locked?: number[];
}

interface WireDocument<S = WireSegments> {
  fileName: string;
  sourceLang?: string;
  targetLang?: string;
  tagDefs?: Record<string, TagDefinition>;
  tagFormulas?: Record<string, string>;
  comments?: Record<string, SegmentComment>;
  segments: S;
}

const REPLY_UNREADABLE = "SDLXLIFF parsing result could not be transferred";

function isStringArray(value: unknown, length?: number): value is string[] {
  return Array.isArray(value) && (length === undefined || value.length === length);
}

function isTextMap(value: unknown): value is Record<string, string> | undefined {
  return value === undefined || (typeof value === "object" && value !== null && !Array.isArray(value));
}

/** Whether the paragraph run sizes are whole, positive and add up to `count`. */
function checkParagraphSizes(sizes: unknown, runs: number, count: number): boolean {
  if (!Array.isArray(sizes) || sizes.length !== runs) return false;
  let total = 0;
  for (const size of sizes) {
    if (!Number.isInteger(size) || size <= 0) return false;
    total += size;
  }
  return total === count;
}

function checkSparseMembers(wire: { sources?: unknown; targets?: unknown; ids?: unknown; displayIds?: unknown; locked?: unknown }) {
  if (wire.locked !== undefined && !Array.isArray(wire.locked)) return false;
  return isTextMap(wire.sources) && isTextMap(wire.targets) && isTextMap(wire.ids) && isTextMap(wire.displayIds);
}

function checkWireSegments(wire: WireSegments | undefined): wire is WireSegments {
  if (!wire || typeof wire !== "object" || !isStringArray(wire.rawSources)) return false;
  const count = wire.rawSources.length;
  if (!isStringArray(wire.rawTargets, count) || !isStringArray(wire.tradosSegmentIds, count)) return false;
  if (!isStringArray(wire.paragraphIds)) return false;
  if (!checkParagraphSizes(wire.paragraphSizes, wire.paragraphIds.length, count)) return false;
  return checkSparseMembers(wire);
}

/**
 * Sums a length column: every entry a whole number of at least 0 (-1 too where `absent`
 * allows a missing text). NaN when an entry is anything else.
 */
function sumOfLengths(lengths: unknown, count: number, absent = false): number {
  if (!Array.isArray(lengths) || lengths.length !== count) return NaN;
  let total = 0;
  for (const length of lengths) {
    if (!Number.isInteger(length) || length < (absent ? -1 : 0)) return NaN;
    if (length > 0) total += length as number;
  }
  return total;
}

/** Whether the block form's columns fit together and exactly cover `blockLength` code units. */
function checkBlockSegments(wire: BlockSegments | undefined, blockLength: number): wire is BlockSegments {
  if (!wire || typeof wire !== "object" || !Array.isArray(wire.rawSourceLengths)) return false;
  const count = wire.rawSourceLengths.length;
  const runs = Array.isArray(wire.paragraphIdLengths) ? wire.paragraphIdLengths.length : -1;
  if (!checkParagraphSizes(wire.paragraphSizes, runs, count)) return false;
  const covered =
    sumOfLengths(wire.paragraphIdLengths, runs) +
    sumOfLengths(wire.tradosSegmentIdLengths, count, true) +
    sumOfLengths(wire.rawSourceLengths, count) +
    sumOfLengths(wire.rawTargetLengths, count);
  if (wire.textLength !== blockLength || covered !== blockLength) return false;
  for (const lengths of [wire.sourceLengths, wire.targetLengths]) {
    if (lengths !== undefined && Number.isNaN(sumOfLengths(lengths, count))) return false;
  }
  return checkSparseMembers(wire);
}

const NONE: Record<string, string> = {};

type Reply<S> = { version?: unknown; document?: WireDocument<S> };

/**
 * Decodes the core's reply (`{version, document}`): one JSON text, or for a large
 * document a JSON header line followed by the text block (docs/document-commands.md).
 * The text may come in pieces, back to back (a large reply handed over through shared
 * memory, docs/ipc.md); a text is then cut from its piece as from one string. Throws on a
 * malformed reply.
 */
export function decodeOpenedDocument(reply: unknown): OpenedDocument {
  markStep("reply-received");
  const pieces = typeof reply === "string" ? [reply] : isPieces(reply) ? reply : null;
  // The core writes JSON without raw line ends, so a line end can only end the header.
  const header = pieces === null ? null : headerOf(pieces);
  if (header !== null) return decodeBlockReply(header);
  const parsed = (pieces === null ? reply : JSON.parse(pieces.length === 1 ? pieces[0] : pieces.join(""))) as Reply<WireSegments>;
  markStep("reply-parsed");
  if (!parsed || typeof parsed.version !== "number" || !parsed.document || !checkWireSegments(parsed.document.segments)) {
    throw new Error(REPLY_UNREADABLE);
  }
  const wire = parsed.document;
  return finishDocument(parsed.version, wire, (tables) => decodeSegments(wire.segments, wire.fileName, tables));
}

function isPieces(reply: unknown): reply is readonly string[] {
  return Array.isArray(reply) && reply.every((piece) => typeof piece === "string");
}

/** Where a text in pieces stands: the piece, and the offset in it. */
interface TextAt {
  piece: number;
  offset: number;
}

/** The header line of a block reply and where its block starts; null when the text has no line end. */
function headerOf(pieces: readonly string[]): { header: string; pieces: readonly string[]; block: TextAt } | null {
  for (let piece = 0; piece < pieces.length; piece += 1) {
    const lineEnd = pieces[piece].indexOf("\n");
    if (lineEnd < 0) continue;
    const header = pieces.slice(0, piece).join("") + pieces[piece].slice(0, lineEnd);
    return { header, pieces, block: { piece, offset: lineEnd + 1 } };
  }
  return null;
}

/** The length of the text from `from` to the end, in UTF-16 code units. */
function lengthFrom(pieces: readonly string[], from: TextAt): number {
  let length = pieces[from.piece].length - from.offset;
  for (let piece = from.piece + 1; piece < pieces.length; piece += 1) length += pieces[piece].length;
  return length;
}

function decodeBlockReply({ header, pieces, block }: NonNullable<ReturnType<typeof headerOf>>): OpenedDocument {
  const parsed = JSON.parse(header) as Reply<BlockSegments>;
  markStep("reply-parsed");
  if (
    !parsed ||
    typeof parsed.version !== "number" ||
    !parsed.document ||
    !checkBlockSegments(parsed.document.segments, lengthFrom(pieces, block))
  ) {
    throw new Error(REPLY_UNREADABLE);
  }
  const wire = parsed.document;
  return finishDocument(parsed.version, wire, (tables) => {
    const columns = blockColumns(wire.segments, pieces, block);
    markStep("reply-sliced");
    return decodeSegments(columns, wire.fileName, tables, wire.segments.sourceLengths, wire.segments.targetLengths);
  });
}

/**
 * The block form's texts sliced out into the columns the JSON form carries. A text lies
 * within one piece but for the few that straddle pieces, which are joined from theirs.
 */
function blockColumns(wire: BlockSegments, pieces: readonly string[], block: TextAt): WireSegments {
  let piece = block.piece;
  let text = pieces[piece];
  let at = block.offset;
  const take = (length: number) => {
    if (at + length <= text.length) return text.slice(at, (at += length));
    let joined = text.slice(at);
    let left = length - joined.length;
    while (left > 0) {
      text = pieces[++piece];
      at = Math.min(left, text.length);
      joined += text.slice(0, at);
      left -= at;
    }
    return joined;
  };
  const paragraphIds = wire.paragraphIdLengths.map(take);
  const count = wire.rawSourceLengths.length;
  const tradosSegmentIds = new Array<string | null>(count);
  const rawSources = new Array<string>(count);
  const rawTargets = new Array<string>(count);
  const { tradosSegmentIdLengths, rawSourceLengths, rawTargetLengths } = wire;
  for (let i = 0; i < count; i += 1) {
    const mid = tradosSegmentIdLengths[i];
    tradosSegmentIds[i] = mid < 0 ? null : take(mid);
    rawSources[i] = take(rawSourceLengths[i]);
    rawTargets[i] = take(rawTargetLengths[i]);
  }
  const { sources, targets, ids, displayIds, locked, paragraphSizes } = wire;
  return { paragraphIds, paragraphSizes, tradosSegmentIds, rawSources, rawTargets, sources, targets, ids, displayIds, locked };
}

interface Tables {
  tagFormulas: Record<string, string>;
  comments: Record<string, SegmentComment>;
  tagDefs: Record<string, TagDefinition>;
}

function finishDocument<S>(version: number, wire: WireDocument<S>, segmentsOf: (tables: Tables) => Segment[]): OpenedDocument {
  const tables: Tables = { tagDefs: wire.tagDefs ?? {}, tagFormulas: wire.tagFormulas ?? {}, comments: wire.comments ?? {} };
  const segments = segmentsOf(tables);
  const document: ParsedDocument = { segments, tagFormulas: tables.tagFormulas, comments: tables.comments, tagDefs: tables.tagDefs };
  if (wire.sourceLang !== undefined) document.sourceLang = wire.sourceLang;
  if (wire.targetLang !== undefined) document.targetLang = wire.targetLang;
  markStep("reply-decoded");
  return { version, document };
}

/**
 * The segments; a plain text is left to be worked out from its mark-up when first read
 * unless the reply gives it. `sourceLengths` / `targetLengths`, when the reply has them,
 * are the plain texts' lengths.
 */
function decodeSegments(
  wire: WireSegments,
  fileName: string,
  tables: Tables,
  sourceLengths?: number[],
  targetLengths?: number[],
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
    const isLocked = nextLocked < locked.length && locked[nextLocked] === i;
    if (isLocked) nextLocked += 1;
    const id = ids[i] ?? (mid === null ? paragraphId : `${paragraphId}_${mid}_0`);
    const displayId = displayIds[i] ?? mid ?? paragraphId;
    segments[i] = new DecodedSegment(
      id, displayId, mid, sources[i], targets[i], rawSources[i], rawTargets[i], isLocked, paragraphId, fileName, tables,
      sourceLengths?.[i], targetLengths?.[i],
    );
  }
  if (nextLocked !== locked.length) throw new Error(REPLY_UNREADABLE);
  return segments;
}

/** A performance mark for the open benchmark (bench/open-in-page.mjs); nothing reads them in the product. */
export function markStep(name: string) {
  globalThis.performance?.mark?.(`sorvantide:${name}`);
}
