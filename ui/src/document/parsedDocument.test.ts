import { describe, expect, it } from "vitest";
import type { Segment } from "../results/model";
import { estimateRowHeight } from "../results/resultsModel";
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

  // Texts where dropping the tags before decoding would read a different reference: an
  // '&' inside a tag, or a reference whose letters a tag splits.
  it("decodes only the references that stand outside tags and whole", () => {
    const cases: [string, string][] = [
      ['<ph title="a&amp;b"/> x &amp; y', "x & y"],
      ['<ph title="&"/>&lt;b&gt;', "<b>"],
      ["&<x/>amp; and &lt;", "&amp; and <"],
      ["&l<g>t;</g> &amp;amp;", "&lt; &amp;"],
      ["a &amp; b", "a & b"],
    ];
    for (const [markup, plain] of cases) expect(plainFromMarkup(markup), markup).toBe(plain);
  });

  // The rule read one character at a time, as written: the fast paths must agree with it
  // on every arrangement of tags, quotes, references and spaces.
  function plainByRule(markup: string): string {
    let out = "";
    let i = 0;
    while (i < markup.length) {
      if (markup[i] === "<") {
        let quoted = false;
        while (i < markup.length && (quoted || markup[i] !== ">")) {
          if (markup[i] === '"') quoted = !quoted;
          i += 1;
        }
        i += 1;
      } else if (markup.startsWith("&amp;", i)) {
        out += "&";
        i += 5;
      } else if (markup.startsWith("&lt;", i) || markup.startsWith("&gt;", i)) {
        out += markup[i + 1] === "l" ? "<" : ">";
        i += 4;
      } else {
        out += markup[i];
        i += 1;
      }
    }
    return out.trim();
  }

  it("agrees with the rule on random mark-up", () => {
    const pieces = ["<", ">", '"', "&", "amp;", "lt;", "gt;", "a", "é", " ", "\u00a0", "<g id=\"1\">", "</g>", '<x a=">"/>'];
    let seed = 12345;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
    for (let n = 0; n < 3000; n += 1) {
      let markup = "";
      const length = next() % 12;
      for (let k = 0; k < length; k += 1) markup += pieces[next() % pieces.length];
      expect(plainFromMarkup(markup), JSON.stringify(markup)).toBe(plainByRule(markup));
    }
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

type InlineSegments = typeof sample.document.segments & { tradosSegmentIds: (string | null)[] };

/** The block form of an inline reply, written the way the core writes it. */
function toBlockReply(reply: { version: number; document: { segments: InlineSegments } & Record<string, unknown> }): string {
  const { paragraphIds, paragraphSizes, tradosSegmentIds, rawSources, rawTargets, ...sparse } = reply.document.segments;
  let texts = paragraphIds.join("");
  const mids: number[] = [];
  for (let i = 0; i < rawSources.length; i += 1) {
    const mid = tradosSegmentIds[i];
    mids.push(mid === null ? -1 : mid.length);
    texts += (mid ?? "") + rawSources[i] + rawTargets[i];
  }
  const segments = {
    textLength: texts.length,
    paragraphIdLengths: paragraphIds.map((id) => id.length),
    paragraphSizes,
    tradosSegmentIdLengths: mids,
    rawSourceLengths: rawSources.map((t) => t.length),
    rawTargetLengths: rawTargets.map((t) => t.length),
    ...sparse,
  };
  return `${JSON.stringify({ version: reply.version, document: { ...reply.document, segments } })}\n${texts}`;
}

describe("decodeOpenedDocument, block form", () => {
  it("gives the same document as the JSON form", () => {
    const viaJson = decodeOpenedDocument(JSON.stringify(sample));
    const viaBlock = decodeOpenedDocument(toBlockReply(sample));
    expect(viaBlock).toEqual(viaJson);
    expect("tradosSegmentId" in viaBlock.document.segments[4]).toBe(false);
    for (const s of viaBlock.document.segments) expect(s.tagDefs).toBe(viaBlock.document.tagDefs);
  });

  it("reads a reply as the core writes it", () => {
    // Written by the core's opened_document_block for two segments (document_json_test.cpp
    // holds it to the same bytes): a paragraph id, an astral target, a segment without a mid.
    const reply =
      '{"version":3,"document":{"fileName":"a.xliff","segments":{"textLength":16,"paragraphIdLengths":[2],' +
      '"paragraphSizes":[2],"tradosSegmentIdLengths":[1,-1],"rawSourceLengths":[5,4],"rawTargetLengths":[4,0],' +
      '"sourceLengths":[1,4],"targetLengths":[3,0],"ids":{"1":"u1_x"},"displayIds":{"1":"2"},"locked":[1]}}}\n' +
      "u11<b/>aZ🙂\nCopy";
    const { version, document } = decodeOpenedDocument(reply);
    expect(version).toBe(3);
    expect(document.segments.map((s) => [s.id, s.displayId, s.rawSource, s.source, s.rawTarget, s.target, s.locked])).toEqual([
      ["u1_1_0", "1", "<b/>a", "a", "Z🙂\n", "Z🙂", false],
      ["u1_x", "2", "Copy", "Copy", "", "", true],
    ]);
  });

  it("refuses replies whose columns do not fit the block", () => {
    const good = toBlockReply(sample);
    const lineEnd = good.indexOf("\n");
    const header = JSON.parse(good.slice(0, lineEnd));
    const texts = good.slice(lineEnd + 1);
    const columns = header.document.segments;
    const withColumns = (segments: object, block = texts) =>
      `${JSON.stringify({ ...header, document: { ...header.document, segments: { ...columns, ...segments } } })}\n${block}`;
    const broken: [string, string][] = [
      ["a text longer than its block", withColumns({ rawTargetLengths: [...columns.rawTargetLengths.slice(0, 4), 99] })],
      ["lengths that leave texts over", withColumns({ rawSourceLengths: [...columns.rawSourceLengths.slice(0, 4), 1] })],
      ["a block cut short", withColumns({}, texts.slice(0, -1))],
      ["a block longer than said", withColumns({}, texts + "x")],
      ["text length off", withColumns({ textLength: columns.textLength + 1 })],
      ["short target column", withColumns({ rawTargetLengths: columns.rawTargetLengths.slice(1) })],
      ["short mid column", withColumns({ tradosSegmentIdLengths: columns.tradosSegmentIdLengths.slice(1) })],
      ["negative length", withColumns({ rawSourceLengths: [-1, ...columns.rawSourceLengths.slice(1)] })],
      ["fractional length", withColumns({ rawSourceLengths: [0.5, ...columns.rawSourceLengths.slice(1)] })],
      ["paragraph sizes off by one", withColumns({ paragraphSizes: [3, 1, 2] })],
      ["paragraph ids without sizes", withColumns({ paragraphSizes: [4, 1] })],
      ["locked out of order", withColumns({ locked: [3, 0] })],
      ["locked past the end", withColumns({ locked: [0, 5] })],
      ["exceptions as a list", withColumns({ ids: ["x"] })],
      ["no version", `${JSON.stringify({ document: header.document })}\n${texts}`],
    ];
    expect(() => decodeOpenedDocument(withColumns({}))).not.toThrow();
    for (const [name, reply] of broken) {
      expect(() => decodeOpenedDocument(reply), name).toThrow("SDLXLIFF parsing result could not be transferred");
    }
  });
});

/** `text` cut at `cuts` (ascending offsets), as a large reply reaches the page in slices. */
function cutAt(text: string, cuts: number[]): string[] {
  const pieces: string[] = [];
  let from = 0;
  for (const cut of [...cuts, text.length]) {
    pieces.push(text.slice(from, cut));
    from = cut;
  }
  return pieces;
}

describe("decodeOpenedDocument, a reply in pieces", () => {
  const plainTexts = (opened: ReturnType<typeof decodeOpenedDocument>) =>
    opened.document.segments.map((s) => [s.id, s.displayId, s.tradosSegmentId, s.rawSource, s.rawTarget, s.source, s.target]);

  it("gives the same document wherever the pieces are cut", () => {
    const reply = withPlainLengths(toBlockReply(sample));
    const whole = decodeOpenedDocument(reply);
    const n = reply.length;
    const lineEnd = reply.indexOf("\n");
    const cuts: [string, number[]][] = [];
    // Two pieces, cut at every offset: in the header, at its line end, inside and between texts.
    for (let at = 0; at <= n; at += 1) cuts.push([`one cut at ${at}`, [at]]);
    // Many short pieces, so that a text straddles three and more of them.
    for (const size of [1, 2, 3, 7, 16]) {
      const every: number[] = [];
      for (let at = size; at < n; at += size) every.push(at);
      cuts.push([`pieces of ${size}`, every]);
    }
    // Empty pieces at the ends, after the header and inside a text.
    cuts.push(["empty pieces", [0, 0, lineEnd + 1, lineEnd + 1, lineEnd + 5, lineEnd + 5, n, n]]);
    for (const [name, at] of cuts) {
      const opened = decodeOpenedDocument(cutAt(reply, at));
      expect(opened, name).toEqual(whole);
      expect(plainTexts(opened), name).toEqual(plainTexts(whole));
    }
  });

  it("takes the JSON form and a short reply in pieces too", () => {
    const json = JSON.stringify(sample);
    const whole = decodeOpenedDocument(json);
    expect(decodeOpenedDocument([json])).toEqual(whole);
    expect(decodeOpenedDocument(cutAt(json, [1, 40, 41, json.length - 2]))).toEqual(whole);
  });

  it("refuses a reply in pieces whose columns do not fit the block", () => {
    const good = toBlockReply(sample);
    const lineEnd = good.indexOf("\n");
    const cut = (reply: string) => cutAt(reply, [lineEnd - 3, lineEnd + 10, reply.length - 4]);
    expect(() => decodeOpenedDocument(cut(good))).not.toThrow();
    const broken: [string, string[]][] = [
      ["a block cut short", cut(good.slice(0, -1))],
      ["a block longer than said", cut(good + "x")],
      ["a piece that is not text", [good.slice(0, lineEnd + 10), 42 as unknown as string, good.slice(lineEnd + 10)]],
      ["no pieces", []],
    ];
    for (const [name, pieces] of broken) expect(() => decodeOpenedDocument(pieces), name).toThrow();
    expect(() => decodeOpenedDocument(cut(good.slice(0, -1)))).toThrow("SDLXLIFF parsing result could not be transferred");
  });
});

/** The block form with the plain texts' length columns, as the core sends it. */
function withPlainLengths(reply: string, lengths?: { sourceLengths: unknown; targetLengths: unknown }): string {
  const lineEnd = reply.indexOf("\n");
  const header = JSON.parse(reply.slice(0, lineEnd));
  const segments = header.document.segments;
  const plain = decodeOpenedDocument(reply).document.segments;
  segments.sourceLengths = lengths ? lengths.sourceLengths : plain.map((s) => s.source.length);
  segments.targetLengths = lengths ? lengths.targetLengths : plain.map((s) => s.target.length);
  return `${JSON.stringify(header)}\n${reply.slice(lineEnd + 1)}`;
}

describe("decoded segments", () => {
  const asPlainRecord = (s: Segment) => JSON.parse(JSON.stringify(s)) as Segment;

  it("read, copy, compare and change like plain records", () => {
    const viaJson = decodeOpenedDocument(JSON.stringify(sample)).document.segments;
    const viaBlock = decodeOpenedDocument(withPlainLengths(toBlockReply(sample))).document.segments;
    viaBlock.forEach((s, i) => {
      const expected = viaJson[i];
      expect({ ...s }).toEqual({ ...expected });
      expect(asPlainRecord(s)).toEqual(asPlainRecord(expected));
    });
    // The members keep the order of the record literal the pages always had.
    expect(Object.keys(viaBlock[0])).toEqual([
      "id", "displayId", "tradosSegmentId", "source", "target", "rawSource", "rawTarget", "locked",
      "paragraphId", "fileName", "tagFormulas", "comments", "tagDefs",
    ]);
    const changed = viaBlock[0];
    changed.source = "edited";
    changed.target = "";
    expect([changed.source, changed.target, { ...changed }.source]).toEqual(["edited", "", "edited"]);
    expect(estimateRowHeight(changed, 0)).toBe(estimateRowHeight({ source: "edited", target: "" }, 0));
  });

  it("guess row heights from the lengths the reply gives, the same as from the texts", () => {
    // Texts across the 45-character steps of the guess, with tags and references whose
    // mark-up is much longer than the plain text.
    const tag = '<g id="pt1" ctype="bold">';
    const rawSources = ["", "a".repeat(45), `${tag}${"b".repeat(46)}</g>`, `${"&amp;".repeat(90)} `, "  x  "];
    const rawTargets = [`${"c".repeat(60)}${tag}</g>`, "", "d".repeat(121), "&lt;".repeat(200), "\u3000"];
    const reply = {
      version: 1,
      document: {
        fileName: "a.sdlxliff",
        segments: {
          paragraphIds: ["p"], paragraphSizes: [5], tradosSegmentIds: ["1", "2", "3", "4", "5"], rawSources, rawTargets,
          targets: { "4": "a sent text that does not follow from its mark-up" },
        },
      },
    };
    // The helper takes the sample's shape; this reply leaves out what it does not need.
    const block = withPlainLengths(toBlockReply(reply as unknown as Parameters<typeof toBlockReply>[0]));
    const viaBlock = decodeOpenedDocument(block).document.segments;
    const texts = viaBlock.map((s) => ({ source: s.source, target: s.target }));
    const fresh = decodeOpenedDocument(block).document.segments;
    for (const findings of [0, 2]) {
      expect(fresh.map((s) => estimateRowHeight(s, findings))).toEqual(texts.map((t) => estimateRowHeight(t, findings)));
    }
    expect(new Set(texts.map((t) => estimateRowHeight(t, 0))).size).toBeGreaterThan(2);
  });

  it("refuses plain-length columns that do not fit", () => {
    const good = toBlockReply(sample);
    const count = sample.document.segments.rawSources.length;
    const fine = new Array(count).fill(3);
    const broken: [string, unknown, unknown][] = [
      ["a short column", fine.slice(1), fine],
      ["a negative length", fine, [-1, ...fine.slice(1)]],
      ["a fractional length", [0.5, ...fine.slice(1)], fine],
      ["not a list", fine, "3,3,3,3,3"],
      ["a text for a length", ["abc", ...fine.slice(1)], fine],
    ];
    expect(() => decodeOpenedDocument(withPlainLengths(good, { sourceLengths: fine, targetLengths: fine }))).not.toThrow();
    for (const [name, sourceLengths, targetLengths] of broken) {
      expect(() => decodeOpenedDocument(withPlainLengths(good, { sourceLengths, targetLengths })), name).toThrow(
        "SDLXLIFF parsing result could not be transferred",
      );
    }
  });
});
