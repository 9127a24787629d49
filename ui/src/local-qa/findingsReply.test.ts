import { describe, expect, it } from "vitest";
import type { QAIssue } from "../results/model";
import { decodeFindingsReply, UnreadableFindingsReply } from "./findingsReply";
import { findingsReplyText, OTHER_FIELDS } from "./findingsReplyFixture";

const FIELDS = JSON.stringify(OTHER_FIELDS);

// A reply as the core writes it, by hand: two kinds, a finding with other fields (their
// values in the record's order after the number whose bits name them, the rule key
// last), one with optional fields set but empty, texts that need escaping, characters
// outside the BMP, a finding of the same segment as the line before (0) and a message and
// a suggestion several findings share (named by their index in the header's texts).
const REPLY =
  `{"documentVersion":7,"count":5,"kinds":[["local","major","Number Mismatch","number_missing"],["languagetool","warning","Grammar",null]],"fields":${FIELDS},"texts":["Comma","Add one."]}\n` +
  `["u1_1_0",0,"Number 12 is missing."]\n` +
  `["u2_1_0",0,"Quote \\"7\\"\\nnext 😀",12345,"","7",5,[{"text":"a","index":1},{"text":"","index":2,"missingText":"b"}],[],{"sourceTerm":"pump","sourceCount":2,"targetCount":1}]\n` +
  `["u3_1_0",1,"Größe",262144,"COMMA"]\n` +
  `[0,1,0,262145,1,"COMMA2"]\n` +
  `["u4_1_0",1,0,262145,1,"COMMA"]\n`;

const EXPECTED: QAIssue[] = [
  { segmentId: "u1_1_0", origin: "local", severity: "major", category: "Number Mismatch", message: "Number 12 is missing.", ruleKey: "number_missing" },
  {
    segmentId: "u2_1_0",
    origin: "local",
    severity: "major",
    category: "Number Mismatch",
    message: 'Quote "7"\nnext 😀',
    suggestion: "",
    targetHighlight: "7",
    targetHighlightIndex: 5,
    sourceHighlights: [
      { text: "a", index: 1 },
      { text: "", index: 2, missingText: "b" },
    ],
    terminologyIds: [],
    termComparison: { sourceTerm: "pump", sourceCount: 2, targetCount: 1 },
    ruleKey: "number_missing",
  },
  { segmentId: "u3_1_0", origin: "languagetool", severity: "warning", category: "Grammar", message: "Größe", ltRuleId: "COMMA" },
  { segmentId: "u3_1_0", origin: "languagetool", severity: "warning", category: "Grammar", message: "Comma", suggestion: "Add one.", ltRuleId: "COMMA2" },
  { segmentId: "u4_1_0", origin: "languagetool", severity: "warning", category: "Grammar", message: "Comma", suggestion: "Add one.", ltRuleId: "COMMA" },
];

/** `text` cut at the given UTF-16 offsets, as the slices of a shared body come. */
function cutAt(text: string, offsets: number[]): string[] {
  const pieces: string[] = [];
  let from = 0;
  for (const to of [...offsets, text.length]) {
    pieces.push(text.slice(from, to));
    from = to;
  }
  return pieces;
}

describe("decodeFindingsReply", () => {
  const at = (needle: string) => REPLY.indexOf(needle);
  const cases: { label: string; reply: string | string[] }[] = [
    { label: "one string", reply: REPLY },
    { label: "one piece", reply: [REPLY] },
    { label: "cut inside the header", reply: cutAt(REPLY, [10]) },
    { label: "cut right after a line end", reply: cutAt(REPLY, [at("[\"u1_1_0\"")]) },
    { label: "cut right before a line end", reply: cutAt(REPLY, [at("[\"u2_1_0\"") - 1]) },
    { label: "cut inside a text and inside the other fields", reply: cutAt(REPLY, [at("Quote") + 3, at("sourceTerm"), at("COMMA")]) },
    { label: "cut before a line that names the segment before it", reply: cutAt(REPLY, [at("[0,1,")]) },
    { label: "cut between the halves of a surrogate pair", reply: cutAt(REPLY, [at("😀") + 1]) },
    { label: "a line over several pieces, with empty pieces", reply: cutAt(REPLY, [at("u2_1_0"), at("u2_1_0"), at("u2_1_0") + 4, at("Größe")]) },
    { label: "every character its own piece", reply: cutAt(REPLY, Array.from({ length: REPLY.length - 1 }, (_, i) => i + 1)) },
  ];
  it.each(cases)("reads the findings in the record's own key order: $label", ({ reply }) => {
    const decoded = decodeFindingsReply(reply);
    expect(decoded.documentVersion).toBe(7);
    expect(decoded.issues).toEqual(EXPECTED);
    // Same members in the same order, no member more (toEqual would let an undefined one pass).
    expect(JSON.stringify(decoded.issues)).toBe(JSON.stringify(EXPECTED));
  });

  it("reads a reply without findings", () => {
    expect(decodeFindingsReply(`{"documentVersion":3,"count":0,"kinds":[],"fields":${FIELDS},"texts":[]}\n`)).toEqual({ documentVersion: 3, issues: [] });
  });

  it("gives back what the core's writer was given, for the test encoder too", () => {
    const text = findingsReplyText(EXPECTED, 9);
    expect(text).toBe(REPLY.replace('"documentVersion":7', '"documentVersion":9'));
    expect(JSON.stringify(decodeFindingsReply(cutAt(text, [50, 51, 200])).issues)).toBe(JSON.stringify(EXPECTED));
  });

  const header = `{"documentVersion":1,"count":1,"kinds":[["local","major","C",null]],"fields":["suggestion","targetHighlight"],"texts":["t"]}\n`;
  const headerOf = (count: number, fields = `["suggestion"]`) =>
    `{"documentVersion":1,"count":${count},"kinds":[["local","major","C",null]],"fields":${fields},"texts":[]}\n`;
  const refused: { label: string; reply: unknown }[] = [
    { label: "not a text", reply: { issues: [] } },
    { label: "pieces that are not texts", reply: [header, 5] },
    { label: "empty", reply: "" },
    { label: "no line end after the last finding", reply: `${header}["s",0,"m"]` },
    { label: "fewer findings than counted", reply: header },
    { label: "more findings than counted", reply: `${header}["s",0,"m"]\n["t",0,"m"]\n` },
    { label: "a kind that does not exist", reply: `${header}["s",1,"m"]\n` },
    { label: "a kind index that is a text", reply: `${header}["s","0","m"]\n` },
    { label: "a finding of two members", reply: `${header}["s",0]\n` },
    { label: "the first finding naming the segment before it", reply: `${header}[0,0,"m"]\n` },
    { label: "a segment that is another number", reply: `${headerOf(2)}["s",0,"m"]\n[1,0,"m"]\n` },
    { label: "a field number that is an object", reply: `${header}["s",0,"m",{"suggestion":"x"}]\n` },
    { label: "a field number of no field", reply: `${header}["s",0,"m",0]\n` },
    { label: "a field number beyond the fields", reply: `${header}["s",0,"m",4,"x"]\n` },
    { label: "a field number that is not whole", reply: `${header}["s",0,"m",1.5,"x"]\n` },
    { label: "fewer values than fields", reply: `${header}["s",0,"m",3,"x"]\n` },
    { label: "more values than fields", reply: `${header}["s",0,"m",1,"x","y"]\n` },
    { label: "fields naming a fixed field", reply: `${headerOf(1, `["severity"]`)}["s",0,"m",1,"info"]\n` },
    { label: "fields naming the prototype", reply: `${headerOf(1, `["__proto__"]`)}["s",0,"m",1,{"x":1}]\n` },
    { label: "a field named twice", reply: `${headerOf(1, `["a","a"]`)}["s",0,"m",1,"x"]\n` },
    { label: "a field name that is not a text", reply: `${headerOf(1, `[7]`)}["s",0,"m",1,"x"]\n` },
    { label: "a header without fields", reply: `{"documentVersion":1,"count":0,"kinds":[],"texts":[]}\n` },
    { label: "a header without texts", reply: `{"documentVersion":1,"count":0,"kinds":[],"fields":[]}\n` },
    { label: "a shared text that is not a text", reply: `{"documentVersion":1,"count":0,"kinds":[],"fields":[],"texts":[1]}\n` },
    { label: "a message naming no shared text", reply: `${header}["s",0,1]\n` },
    { label: "a message that is neither", reply: `${header}["s",0,null]\n` },
    { label: "a suggestion naming no shared text", reply: `${header}["s",0,"m",1,2]\n` },
    { label: "a line that is not JSON", reply: `${header}["s",0,"m"\n` },
    { label: "two findings on one line", reply: `${headerOf(3)}["s",0,"m"],["t",0,"m"]\n["u",0,"m"]\n` },
    { label: "an empty line", reply: `${headerOf(2)}["s",0,"m"]\n\n["u",0,"m"]\n` },
    { label: "a header without kinds", reply: `{"documentVersion":1,"count":0,"fields":[],"texts":[]}\n` },
    { label: "a kind of three members", reply: `{"documentVersion":1,"count":0,"kinds":[["local","major","C"]],"fields":[],"texts":[]}\n` },
    { label: "a negative count", reply: `{"documentVersion":1,"count":-1,"kinds":[],"fields":[],"texts":[]}\n` },
  ];
  it.each(refused)("refuses a reply that is not the core's shape: $label", ({ reply }) => {
    expect(() => decodeFindingsReply(reply)).toThrow(UnreadableFindingsReply);
  });
});
