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
  source: string;
  target: string;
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

/** Decodes the core's reply text (`{version, document}`). Throws on a malformed reply. */
export function decodeOpenedDocument(reply: unknown): OpenedDocument {
  const parsed = (typeof reply === "string" ? JSON.parse(reply) : reply) as { version?: unknown; document?: WireDocument };
  if (!parsed || typeof parsed.version !== "number" || !parsed.document || !Array.isArray(parsed.document.segments)) {
    throw new Error("SDLXLIFF parsing result could not be transferred");
  }
  const wire = parsed.document;
  const tagDefs = wire.tagDefs ?? {};
  const tagFormulas = wire.tagFormulas ?? {};
  const comments = wire.comments ?? {};
  const segments: Segment[] = wire.segments.map((s) => {
    const segment: Segment = {
      id: s.id,
      displayId: s.displayId,
      source: s.source,
      target: s.target,
      rawSource: s.rawSource ?? s.source,
      rawTarget: s.rawTarget ?? s.target,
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
  return { version: parsed.version, document };
}
