import { describe, expect, it } from "vitest";
import { diffSegments, diffText, prefixSuffixDiff } from "./diff";
import { detectFormula, latexToMathml, sanitizeMathml } from "./formula";
import { placeInPiece, placeInPlainText } from "./highlights";
import { tokenizeSegmentText, type TagToken } from "./tokenize";
import { analyzeWhitespace } from "./whitespace";

const tags = (tokens: ReturnType<typeof tokenizeSegmentText>) => tokens.filter((t): t is TagToken => t.type === "tag");

describe("tokenizeSegmentText", () => {
  const cfDefs = { "1": { bpt: '<cf style="Default Paragraph Font">', ept: "</cf>" } };
  const raw = '<g id="1">abc</g>';

  it("hides a character-style tag without formatting unless asked to keep it", () => {
    expect(tokenizeSegmentText(raw, "en", { tagDefs: cfDefs })).toEqual([
      { type: "text", value: "abc", plainStart: 0, plainEnd: 3 },
    ]);
    const kept = tags(tokenizeSegmentText(raw, "en", { tagDefs: cfDefs, ignoreCfStyle: false }));
    expect(kept.map((t) => [t.direction, t.rawDef])).toEqual([
      ["open", '<cf style="Default Paragraph Font">'],
      ["close", "</cf>"],
    ]);
  });

  it("draws a standalone placeholder whose definition only names a style", () => {
    const footnote = { "7": { ph: '<cf stylename="Footnote Reference"/>' } };
    const shown = tags(tokenizeSegmentText('Text<x id="7"/>.', "en", { tagDefs: footnote }));
    expect(shown.map((t) => [t.direction, t.rawDef])).toEqual([["standalone", '<cf stylename="Footnote Reference"/>']]);
  });

  it.each([
    ["zh", { "7": { ph: '<cf bold=True size="10"/>' } }, "粗"],
    ["en", { "7": { ph: "<cf bold=true/>" } }, "bold"],
    ["en", {}, "7"],
    ["zh", {}, "7"],
  ])("labels a standalone x tag in %s with defs %o as %s", (lang, defs, label) => {
    const [token] = tags(tokenizeSegmentText('<x id="7"/>', lang, { tagDefs: defs }));
    expect(token.label).toBe(label);
    expect(token.direction).toBe("standalone");
  });

  it.each([
    ['<x id="eq3"/>', "zh", "公式 3"],
    ['<x id="eq3" ctype="x-equation"/>', "en", "equation 3"],
    ['<g id="5" ctype="x-link">', "zh", "5"],
    ['<bpt id="2" ctype="link"/>', "en", "link"],
    ['<x id="c1" mtype="x-sdl-comment"/>', "zh", "备注"],
    ['<x id="br1" ctype="lb"/>', "en", "break"],
  ])("labels %s (%s) as %s", (raw, lang, label) => {
    expect(tags(tokenizeSegmentText(raw, lang))[0].label).toBe(label);
  });

  it("formats text by the open tags and counts plain positions after decoding", () => {
    const tokens = tokenizeSegmentText(' &amp;<g id="b1" ctype="bold">x&lt;y</g>', "en", { decodeXmlTextEntities: true });
    expect(tokens[0]).toEqual({ type: "text", value: " &", plainStart: -1, plainEnd: 1 });
    expect(tokens[2]).toMatchObject({ type: "text", value: "x<y", plainStart: 1, plainEnd: 4, format: { isBold: true } });
  });

  it("turns an equation tag into a formula from the formula table", () => {
    const math = "<math><mi>x</mi></math>";
    const [token] = tags(tokenizeSegmentText('<x id="eq3"/>', "en", { tagFormulas: { eq3: math } }));
    expect(token.formulaInfo).toMatchObject({ isFormula: true, formulaContent: math, formulaType: "mathml" });
  });

  it("reads comment data from the comment table", () => {
    const comments = { c9: { text: "check this", user: "ann" } };
    const tokens = tokenizeSegmentText('<mrk mtype="x-sdl-comment" cid="c9">word</mrk>', "en", { comments });
    expect(tokens[1]).toMatchObject({ type: "text", format: { isComment: true, commentInfo: comments.c9 } });
    expect(tags(tokens)[0]).toMatchObject({ isComment: true, label: "comment" });
  });
});

describe("formulas", () => {
  it("detects MathML, attribute LaTeX and equation tags", () => {
    expect(detectFormula('<ph id="1">&lt;math&gt;&lt;mi&gt;x&lt;/mi&gt;&lt;/math&gt;</ph>')).toMatchObject({
      formulaType: "mathml",
      formulaContent: "<math><mi>x</mi></math>",
    });
    expect(detectFormula('<x id="1" equiv-text="a^2"/>')).toMatchObject({ formulaType: "latex", formulaContent: "a^2" });
    expect(detectFormula('<x id="eq4"/>')).toMatchObject({ isFormula: true, formulaType: "text", displayTitle: "Formula" });
    expect(detectFormula('<x id="4"/>').isFormula).toBe(false);
  });

  it("converts LaTeX with a superscript and a Greek letter", () => {
    const mathml = latexToMathml("x^2 + \\alpha");
    expect(mathml).toContain("<msup><mi>x</mi><mn>2</mn></msup>");
    expect(mathml).toContain("<mo>α</mo>");
    expect(mathml.startsWith('<math xmlns="http://www.w3.org/1998/Math/MathML"')).toBe(true);
  });

  it("escapes mark-up that arrives inside LaTeX", () => {
    const mathml = latexToMathml('\\frac{<img src=x onerror="alert(1)">}{2}');
    const host = document.createElement("div");
    host.innerHTML = sanitizeMathml(mathml);
    expect(host.querySelector("img")).toBeNull();
    expect(host.querySelector("mfrac")).not.toBeNull();
  });

  it("keeps MathML presentation and removes scripts, handlers and links", () => {
    const hostile =
      '<math onload="window.__pwned=1"><mi onclick="window.__pwned=1" mathvariant="bold">x</mi>' +
      '<img src="x" onerror="window.__pwned=1"><script>window.__pwned=1</script>' +
      '<mtext><a href="javascript:window.__pwned=1">y</a></mtext><maction actiontype="statusline" xlink:href="javascript:1">z</maction>' +
      '<mi href="javascript:window.__pwned=1">h</mi></math>';
    const clean = sanitizeMathml(hostile);
    const host = document.createElement("div");
    document.body.append(host);
    host.innerHTML = clean;
    expect(host.querySelector("mi")?.getAttribute("mathvariant")).toBe("bold");
    expect(host.querySelectorAll("img, script, a, maction")).toHaveLength(0);
    const attributes = [...host.querySelectorAll("*")].flatMap((el) => [...el.attributes].map((a) => a.name));
    expect(attributes.filter((name) => name.startsWith("on") || name.includes("href"))).toEqual([]);
    expect((window as unknown as { __pwned?: number }).__pwned).toBeUndefined();
    host.remove();
  });
});

describe("white-space marks", () => {
  const marks = (text: string, options = {}) =>
    analyzeWhitespace(text, { uiLang: "en", ...options })
      .filter((piece) => piece.mark)
      .map((piece) => [piece.mark, piece.title]);

  it.each([
    ["two  words", [["dot", "Consecutive spaces (2)"], ["dot", "Consecutive spaces (2)"]]],
    ["end ,", [["dot", "Extra space before punctuation “,”"]]],
    ["ratio 1 : 2", []],
    ["note : here", [["dot", "Extra space before punctuation “:”"]]],
    ["wait ...", []],
    ["a\u00a0b", [["nbsp", "Non-breaking space (NBSP, U+00A0)"]]],
    ["a\u200bb", [["zerowidth", "Zero-width character"]]],
    ["plain text here", []],
  ])("%j", (text, expected) => {
    expect(marks(text)).toEqual(expected);
  });

  it("marks blanks at the segment edges and measures runs in the context", () => {
    expect(marks(" x ", { isSegmentStart: true, isSegmentEnd: true })).toEqual([
      ["boundary", "Extra leading space"],
      ["boundary", "Extra trailing space"],
    ]);
    // A single blank of this piece continues a run in the surrounding text.
    expect(marks(" b", { contextText: "a  b", contextOffset: 2 })).toEqual([["dot", "Consecutive spaces (2)"]]);
  });

  it("uses Chinese tooltips in the Chinese interface", () => {
    expect(analyzeWhitespace("a  b", { uiLang: "zh" })[1].title).toBe("多重连续空格 (2个空格)");
  });

  it("keeps the characters", () => {
    const text = " a\u00a0 b\t,";
    expect(analyzeWhitespace(text, { isSegmentStart: true }).map((p) => p.text).join("")).toBe(text);
  });
});

describe("highlight placement", () => {
  it("places a number without an index on the whole number, not inside a longer one", () => {
    expect(placeInPiece("112 and 12", [{ text: "12" }]).ranges.map((r) => r.start)).toEqual([8]);
    expect(placeInPlainText("112 and 12", [{ text: "12" }]).ranges.map((r) => r.start)).toEqual([8]);
  });

  it("prefers the recorded index, then the nearest occurrence", () => {
    const text = "cat dog cat dog cat";
    expect(placeInPlainText(text, [{ text: "dog", index: 12 }]).ranges[0].start).toBe(12);
    expect(placeInPlainText(text, [{ text: "cat", index: 10 }]).ranges[0].start).toBe(8);
  });

  it("places undimmed highlights first and drops overlapping ones", () => {
    const placed = placeInPiece("alpha beta", [
      { text: "alpha", dimmed: true },
      { text: "pha be" },
    ]);
    expect(placed.ranges.map((r) => r.highlight.text)).toEqual(["pha be"]);
  });

  it("resolves overlaps in plain text by dimming and severity", () => {
    const placed = placeInPlainText("abcdef", [
      { text: "abcd", index: 0, severity: "minor" },
      { text: "cdef", index: 2, severity: "critical" },
    ]);
    expect(placed.ranges.map((r) => r.highlight.text)).toEqual(["cdef"]);
    const keep = placeInPlainText("abcdef", [
      { text: "abcd", index: 0, severity: "critical" },
      { text: "cdef", index: 2, severity: "minor" },
    ]);
    expect(keep.ranges.map((r) => r.highlight.text)).toEqual(["abcd"]);
  });

  it("makes one missing-text marker per position and text", () => {
    const placed = placeInPlainText("abc", [
      { text: "", missingText: "X", index: 1 },
      { text: "", missingText: "X", index: 1 },
      { text: "", missingText: "X", index: 9 },
    ]);
    expect(placed.markers.map((m) => m.position)).toEqual([1]);
  });
});

describe("diffText", () => {
  const joined = (parts: ReturnType<typeof diffText>, keep: (p: { added: boolean; removed: boolean }) => boolean) =>
    parts.filter(keep).map((p) => p.value).join("");

  it("compares Latin text by words", () => {
    const parts = diffText("the red car", "the blue car");
    expect(parts.filter((p) => p.removed).map((p) => p.value)).toEqual(["red"]);
    expect(parts.filter((p) => p.added).map((p) => p.value)).toEqual(["blue"]);
  });

  it("compares CJK text by characters", () => {
    const parts = diffText("红色的车", "蓝色的车");
    expect(parts.filter((p) => p.removed).map((p) => p.value)).toEqual(["红"]);
  });

  it("falls back to prefix and suffix for long texts", () => {
    const a = `${"a".repeat(2500)}XX${"b".repeat(2498)}`;
    const b = `${"a".repeat(2500)}YY${"b".repeat(2498)}`;
    const parts = diffText(a, b);
    expect(parts.map((p) => [p.added, p.removed, p.value.length])).toEqual([
      [false, false, 2500],
      [false, true, 2],
      [true, false, 2],
      [false, false, 2498],
    ]);
  });

  it("falls back when the edit length is exceeded, and results rebuild both texts", () => {
    const a = Array.from({ length: 600 }, (_, i) => `w${i}`).join(" ");
    const b = Array.from({ length: 600 }, (_, i) => `v${i}`).join(" ");
    const parts = diffText(a, b);
    expect(parts.length).toBeLessThanOrEqual(4);
    expect(joined(parts, (p) => !p.added)).toBe(a);
    expect(joined(parts, (p) => !p.removed)).toBe(b);
  });

  it("never splits a surrogate pair in the fallback", () => {
    // 😀 is \uD83D\uDE00 and 😁 is \uD83D\uDE01: same high surrogate.
    const parts = prefixSuffixDiff("x😀", "x😁");
    expect(parts.map((p) => p.value)).toEqual(["x", "😀", "😁"]);
    const tail = prefixSuffixDiff("a\uDE00", "b\uDE00");
    expect(tail.map((p) => p.value)).toEqual(["a\uDE00", "b\uDE00"]);
  });

  it("diffSegments marks the pieces of the first text", () => {
    expect(diffSegments("the red car", "the blue car")).toEqual([
      { text: "the ", isDifferent: false },
      { text: "red", isDifferent: true },
      { text: " car", isDifferent: false },
    ]);
    expect(diffSegments("same", "same")).toEqual([{ text: "same", isDifferent: false }]);
  });
});
