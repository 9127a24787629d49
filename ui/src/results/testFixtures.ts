import type { Segment } from "./model";

/** A segment with plain and raw text alike, for tests of the workspace. */
export function segment(id: string, source = `source ${id}`, target = `target ${id}`, fields: Partial<Segment> = {}): Segment {
  return {
    id,
    displayId: id,
    source,
    target,
    rawSource: source,
    rawTarget: target,
    locked: false,
    paragraphId: id,
    fileName: "doc.sdlxliff",
    tagFormulas: {},
    comments: {},
    tagDefs: {},
    ...fields,
  };
}
