import { describe, expect, it } from "vitest";
import type { Segment } from "../results/model";
import { decodeOpenedDocument, plainFromMarkup } from "./parsedDocument";

describe("plainFromMarkup", () => {
  // The same table as the core's test of its plain_from_markup: both sides must agree.
  it("strips tags, decodes the three escapes once and trims", () => {
    const cases: [string, string][] = [
      ['Two <g id="b" ctype="bold">bold</g>', "Two bold"],
      ['<x id="1"/> lead', "lead"],
      ['a <ph equiv="x>y" title="&quot;q&quot;"/>b', "a b"],
      ["&amp;lt; stays &lt;b&gt; &amp;amp;", "&lt; stays <b> &amp;"],
      ["&quot;kept&quot; &#65;", "&quot;kept&quot; &#65;"],
      ["\u3000 wide \u00a0", "wide"],
      ["&am<x/>p; joined", "&amp; joined"],
      ['open <g a="x>', "open"],
      ["plain only", "plain only"],
      ["", ""],
    ];
    for (const [markup, plain] of cases) expect(plainFromMarkup(markup), markup).toBe(plain);
  });
});

const tables = {
  tagDefs: { pt1: { bpt: '<cf bold="True">', ept: "</cf>" }, pt3: { ph: "<field/>" } },
  tagFormulas: { pt6: "E = mc2" },
  comments: { c1: { text: "Prüfen", user: "rev", severity: "Medium" } },
};

// A reply written by hand in the wire form: two units of two and one segments, a
// unit without markers, a repeated mid, a deleted-text segment whose plain text does
// not follow from its mark-up, escaped and non-ASCII text, locked segments.
const sample = {
  version: 7,
  document: {
    fileName: "claims.sdlxliff",
    sourceLang: "en",
    targetLang: "zh",
    ...tables,
    segments: {
      paragraphIds: ["u1", "u2", "0123456789abcdef0123"],
      paragraphSizes: [3, 1, 1],
      tradosSegmentIds: ["1", "2", "2", "3", null],
      rawSources: [
        'Say <g id="pt1" ctype="bold">"hi"</g> &amp; wave',
        "Zweite Zeile\nmit \\ Tab\t",
        "Twice",
        "Tom &lt;3 &#x41;",
        "No markers",
      ],
      rawTargets: ["说 <g id=\"pt1\" ctype=\"bold\">“你好”</g> &amp; 挥手", "", "Zweimal", "Tom", "Keine 🙂"],
      sources: { "3": "Tom <3 A" },
      targets: { "3": "Tom alt" },
      ids: { "2": "u1_2_1" },
      displayIds: { "1": "2a", "2": "2b", "4": "2" },
      locked: [0, 3],
    },
  },
};

function segment(fields: Partial<Segment>): Segment {
  return { locked: false, fileName: "claims.sdlxliff", ...tables, ...fields } as Segment;
}

describe("decodeOpenedDocument", () => {
  it("rebuilds every segment of a hand-written reply", () => {
    const opened = decodeOpenedDocument(JSON.stringify(sample));
    expect(opened.version).toBe(7);
    const doc = opened.document;
    expect(doc.sourceLang).toBe("en");
    expect(doc.targetLang).toBe("zh");
    expect(doc.segments).toEqual([
      segment({
        id: "u1_1_0", displayId: "1", tradosSegmentId: "1", paragraphId: "u1", locked: true,
        source: 'Say "hi" & wave', rawSource: 'Say <g id="pt1" ctype="bold">"hi"</g> &amp; wave',
        target: "说 “你好” & 挥手", rawTarget: '说 <g id="pt1" ctype="bold">“你好”</g> &amp; 挥手',
      }),
      segment({
        id: "u1_2_0", displayId: "2a", tradosSegmentId: "2", paragraphId: "u1",
        source: "Zweite Zeile\nmit \\ Tab", rawSource: "Zweite Zeile\nmit \\ Tab\t", target: "", rawTarget: "",
      }),
      segment({
        id: "u1_2_1", displayId: "2b", tradosSegmentId: "2", paragraphId: "u1",
        source: "Twice", rawSource: "Twice", target: "Zweimal", rawTarget: "Zweimal",
      }),
      segment({
        id: "u2_3_0", displayId: "3", tradosSegmentId: "3", paragraphId: "u2", locked: true,
        source: "Tom <3 A", rawSource: "Tom &lt;3 &#x41;", target: "Tom alt", rawTarget: "Tom",
      }),
      segment({
        id: "0123456789abcdef0123", displayId: "2", paragraphId: "0123456789abcdef0123",
        source: "No markers", rawSource: "No markers", target: "Keine 🙂", rawTarget: "Keine 🙂",
      }),
    ]);
    // Absent, not undefined, for a unit without markers.
    expect("tradosSegmentId" in doc.segments[4]).toBe(false);
    // Every segment shares the document's three tables.
    for (const s of doc.segments) {
      expect(s.tagDefs).toBe(doc.tagDefs);
      expect(s.tagFormulas).toBe(doc.tagFormulas);
      expect(s.comments).toBe(doc.comments);
    }
  });

  it("takes omitted tables, exceptions and languages as empty or absent", () => {
    const doc = decodeOpenedDocument({
      version: 1,
      document: {
        fileName: "a.xliff",
        segments: { paragraphIds: ["p"], paragraphSizes: [1], tradosSegmentIds: [null], rawSources: ["a"], rawTargets: ["b"] },
      },
    }).document;
    expect(doc).toEqual({
      tagDefs: {}, tagFormulas: {}, comments: {},
      segments: [{ id: "p", displayId: "p", source: "a", target: "b", rawSource: "a", rawTarget: "b", locked: false, paragraphId: "p", fileName: "a.xliff", tagDefs: {}, tagFormulas: {}, comments: {} }],
    });
    expect("sourceLang" in doc || "targetLang" in doc).toBe(false);
  });

  it("refuses replies whose columns do not fit together", () => {
    const columns = sample.document.segments;
    const withColumns = (segments: object) => ({ version: 1, document: { ...sample.document, segments } });
    const broken: [string, unknown][] = [
      ["no version", { document: sample.document }],
      ["old record list", withColumns([])],
      ["short target column", withColumns({ ...columns, rawTargets: columns.rawTargets.slice(1) })],
      ["short mid column", withColumns({ ...columns, tradosSegmentIds: columns.tradosSegmentIds.slice(1) })],
      ["paragraph sizes off by one", withColumns({ ...columns, paragraphSizes: [3, 1, 2] })],
      ["empty paragraph", withColumns({ ...columns, paragraphIds: ["u0", ...columns.paragraphIds], paragraphSizes: [0, 3, 1, 1] })],
      ["paragraph ids without sizes", withColumns({ ...columns, paragraphSizes: [4, 1] })],
      ["locked out of order", withColumns({ ...columns, locked: [3, 0] })],
      ["locked past the end", withColumns({ ...columns, locked: [0, 5] })],
      ["exceptions as a list", withColumns({ ...columns, ids: ["x"] })],
    ];
    expect(() => decodeOpenedDocument(JSON.stringify(withColumns(columns)))).not.toThrow();
    expect(() => decodeOpenedDocument("{not json")).toThrow(SyntaxError);
    for (const [name, reply] of broken) {
      expect(() => decodeOpenedDocument(JSON.stringify(reply)), name).toThrow(
        "SDLXLIFF parsing result could not be transferred",
      );
    }
  });
});
