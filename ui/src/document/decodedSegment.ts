// One segment of a decoded document, and the plain-text rule that gives most segments'
// `source` and `target` from their mark-up (docs/document-commands.md).
import type { Segment, SegmentComment, TagDefinition } from "../results/model";

/** One tag: from '<' to the next '>' outside a double-quoted value, or to the end. */
const TAG = /<(?:[^">]|"[^"]*(?:"|$))*>?/g;

/**
 * The plain text that a mark-up text stands for: tags removed ('>' inside a quoted
 * attribute value does not end a tag), "&amp;", "&lt;" and "&gt;" decoded in one pass,
 * trimmed. The core sends a segment's plain text only when this rule does not give it.
 */
export function plainFromMarkup(markup: string): string {
  let tag = markup.indexOf("<");
  let reference = markup.indexOf("&");
  if (tag < 0 && reference < 0) return markup.trim();
  // Tags alone (most texts with mark-up): the engine's own replace is several times
  // faster than the scan below and makes one string instead of a rope of pieces.
  if (reference < 0) return markup.replace(TAG, "").trim();
  // From one '<' or '&' to the next: the engine's searches step over the plain text
  // between them, and over a tag up to its '>' (a quote before it starts a value).
  const n = markup.length;
  let out = "";
  let copied = 0; // markup[copied, at) is plain text not yet appended
  let at = 0;
  for (;;) {
    if (tag >= 0 && tag < at) tag = markup.indexOf("<", at);
    if (reference >= 0 && reference < at) reference = markup.indexOf("&", at);
    if (tag < 0 && reference < 0) break;
    if (tag >= 0 && (reference < 0 || tag < reference)) {
      out += markup.slice(copied, tag);
      at = tagEnd(markup, tag);
      copied = at;
      if (at >= n) break;
      continue;
    }
    const char = referenceAt(markup, reference);
    if (char === "") {
      at = reference + 1;
      continue;
    }
    out += markup.slice(copied, reference) + char;
    at = reference + (char === "&" ? 5 : 4);
    copied = at;
  }
  if (copied < n) out += markup.slice(copied);
  return out.trim();
}

/** Past the '>' that ends the tag at `start` (a '>' in a quoted value does not), or the text's length. */
function tagEnd(markup: string, start: number): number {
  let end = markup.indexOf(">", start + 1);
  let quote = markup.indexOf('"', start + 1);
  while (quote >= 0 && end >= 0 && quote < end) {
    const closing = markup.indexOf('"', quote + 1);
    if (closing < 0) return markup.length;
    end = markup.indexOf(">", closing + 1);
    quote = markup.indexOf('"', closing + 1);
  }
  return end < 0 ? markup.length : end + 1;
}

/** The character "&amp;", "&lt;" or "&gt;" at `at` stands for; "" for any other '&'. */
function referenceAt(markup: string, at: number): string {
  switch (markup.charCodeAt(at + 1)) {
    case 97 /* a */:
      return markup.startsWith("mp;", at + 2) ? "&" : "";
    case 108 /* l */:
      return markup.startsWith("t;", at + 2) ? "<" : "";
    case 103 /* g */:
      return markup.startsWith("t;", at + 2) ? ">" : "";
    default:
      return "";
  }
}

interface Tables {
  tagFormulas: Record<string, string>;
  comments: Record<string, SegmentComment>;
  tagDefs: Record<string, TagDefinition>;
}

/**
 * A segment as the document reply gives it. `source` and `target` are own, enumerable
 * members like every other, so the record reads, compares and copies as a plain `Segment`;
 * but a text that follows from its mark-up is worked out when it is first read, not when
 * the document arrives: a large document draws a few rows at a time, and most of its texts
 * are only read by a check run. Their lengths, which the results list needs for every row
 * up front, come with the reply (`sourceLengthOf`, `targetLengthOf`).
 */
export class DecodedSegment {
  declare id: string;
  declare displayId: string;
  declare tradosSegmentId?: string;
  declare source: string;
  declare target: string;
  declare rawSource: string;
  declare rawTarget: string;
  declare locked: boolean;
  declare paragraphId: string;
  declare fileName: string;
  declare tagFormulas: Record<string, string>;
  declare comments: Record<string, SegmentComment>;
  declare tagDefs: Record<string, TagDefinition>;

  // The plain texts once known (given, worked out or assigned), and their lengths: -1
  // until known.
  #source: string | undefined;
  #target: string | undefined;
  #sourceLength: number;
  #targetLength: number;

  /**
   * `source` / `target` undefined: the plain text of the mark-up, worked out on first read.
   * A length of -1: not known before the text is.
   */
  constructor(
    id: string,
    displayId: string,
    tradosSegmentId: string | null,
    source: string | undefined,
    target: string | undefined,
    rawSource: string,
    rawTarget: string,
    locked: boolean,
    paragraphId: string,
    fileName: string,
    tables: Tables,
    sourceLength = -1,
    targetLength = -1,
  ) {
    // Members in the order of a plain record's literal; `tradosSegmentId` absent, not
    // undefined, without a marker.
    this.id = id;
    this.displayId = displayId;
    if (tradosSegmentId !== null) this.tradosSegmentId = tradosSegmentId;
    Object.defineProperty(this, "source", SOURCE);
    Object.defineProperty(this, "target", TARGET);
    this.rawSource = rawSource;
    this.rawTarget = rawTarget;
    this.locked = locked;
    this.paragraphId = paragraphId;
    this.fileName = fileName;
    this.tagFormulas = tables.tagFormulas;
    this.comments = tables.comments;
    this.tagDefs = tables.tagDefs;
    this.#source = source;
    this.#target = target;
    this.#sourceLength = source === undefined ? sourceLength : source.length;
    this.#targetLength = target === undefined ? targetLength : target.length;
  }

  static sourceOf(segment: DecodedSegment): string {
    if (segment.#source === undefined) {
      segment.#source = plainFromMarkup(segment.rawSource);
      segment.#sourceLength = segment.#source.length;
    }
    return segment.#source;
  }

  static targetOf(segment: DecodedSegment): string {
    if (segment.#target === undefined) {
      segment.#target = plainFromMarkup(segment.rawTarget);
      segment.#targetLength = segment.#target.length;
    }
    return segment.#target;
  }

  static setSource(segment: DecodedSegment, text: string) {
    segment.#source = text;
    segment.#sourceLength = text.length;
  }

  static setTarget(segment: DecodedSegment, text: string) {
    segment.#target = text;
    segment.#targetLength = text.length;
  }

  static sourceLength(segment: DecodedSegment): number {
    return segment.#sourceLength >= 0 ? segment.#sourceLength : DecodedSegment.sourceOf(segment).length;
  }

  static targetLength(segment: DecodedSegment): number {
    return segment.#targetLength >= 0 ? segment.#targetLength : DecodedSegment.targetOf(segment).length;
  }
}

// Shared by every segment, so that a segment costs no functions of its own.
const SOURCE: PropertyDescriptor = {
  get(this: DecodedSegment) {
    return DecodedSegment.sourceOf(this);
  },
  set(this: DecodedSegment, text: string) {
    DecodedSegment.setSource(this, text);
  },
  enumerable: true,
  configurable: true,
};
const TARGET: PropertyDescriptor = {
  get(this: DecodedSegment) {
    return DecodedSegment.targetOf(this);
  },
  set(this: DecodedSegment, text: string) {
    DecodedSegment.setTarget(this, text);
  },
  enumerable: true,
  configurable: true,
};

/** `segment.source.length`, without working out a decoded segment's text when its length came with it. */
export function sourceLengthOf(segment: Pick<Segment, "source">): number {
  return segment instanceof DecodedSegment ? DecodedSegment.sourceLength(segment) : segment.source.length;
}

/** `segment.target.length`, likewise. */
export function targetLengthOf(segment: Pick<Segment, "target">): number {
  return segment instanceof DecodedSegment ? DecodedSegment.targetLength(segment) : segment.target.length;
}
