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

interface WireSegment {
  id: string;
  displayId: string;
  tradosSegmentId?: string;
  source?: string;
  target?: string;
  rawSource?: string;
  rawTarget?: string;
  locked: boolean;
  paragraphId: string;
}

interface WireDocument {
  fileName: string;
  sourceLang?: string;
  targetLang?: string;
  tagDefs: Record<string, TagDefinition>;
  tagFormulas: Record<string, string>;
  comments: Record<string, SegmentComment>;
  segments: WireSegment[];
}

/**
 * The plain text that a mark-up text stands for: tags removed ('>' inside a quoted
 * attribute value does not end a tag), "&amp;", "&lt;" and "&gt;" decoded, trimmed. The
 * core sends a segment's plain text only when this rule does not give it.
 */
export function plainFromMarkup(markup: string): string {
  let out = "";
  let copied = 0; // markup[copied, i) is plain text not yet appended
  let i = 0;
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
      const [char, length] = markup.startsWith("&amp;", i)
        ? ["&", 5]
        : markup.startsWith("&lt;", i)
          ? ["<", 4]
          : markup.startsWith("&gt;", i)
            ? [">", 4]
            : ["", 0];
      if (length > 0) {
        out += markup.slice(copied, i) + char;
        i += length;
        copied = i;
        continue;
      }
    }
    i += 1;
  }
  if (copied < n) out += markup.slice(copied);
  return out.trim();
}

function textPair(plain: string | undefined, raw: string | undefined): [string, string] {
  if (plain !== undefined) return [plain, raw ?? plain];
  if (raw !== undefined) return [plainFromMarkup(raw), raw];
  return ["", ""];
}

/** Decodes the core's reply text (`{version, document}`). Throws on a malformed reply. */
export function decodeOpenedDocument(reply: unknown): OpenedDocument {
  markStep("reply-received");
  const parsed = (typeof reply === "string" ? JSON.parse(reply) : reply) as { version?: unknown; document?: WireDocument };
  if (!parsed || typeof parsed.version !== "number" || !parsed.document || !Array.isArray(parsed.document.segments)) {
    throw new Error("SDLXLIFF parsing result could not be transferred");
  }
  markStep("reply-parsed");
  const wire = parsed.document;
  const tagDefs = wire.tagDefs ?? {};
  const tagFormulas = wire.tagFormulas ?? {};
  const comments = wire.comments ?? {};
  const segments: Segment[] = wire.segments.map((s) => {
    const [source, rawSource] = textPair(s.source, s.rawSource);
    const [target, rawTarget] = textPair(s.target, s.rawTarget);
    const segment: Segment = {
      id: s.id,
      displayId: s.displayId,
      source,
      target,
      rawSource,
      rawTarget,
      locked: s.locked,
      paragraphId: s.paragraphId,
      fileName: wire.fileName,
      tagFormulas,
      comments,
      tagDefs,
    };
    if (s.tradosSegmentId !== undefined) segment.tradosSegmentId = s.tradosSegmentId;
    return segment;
  });
  const document: ParsedDocument = { segments, tagFormulas, comments, tagDefs };
  if (wire.sourceLang !== undefined) document.sourceLang = wire.sourceLang;
  if (wire.targetLang !== undefined) document.targetLang = wire.targetLang;
  markStep("reply-decoded");
  return { version: parsed.version, document };
}

// Performance marks for the open benchmark (bench/open-in-page.mjs); nothing reads them
// in the product.
function markStep(name: string) {
  globalThis.performance?.mark?.(`sorvantide:${name}`);
}
