import { describe, expect, it } from "vitest";
import {
  PATTERN_PREFIX,
  PATTERN_SUFFIX,
  REASON_ADJECTIVE_ENDING,
  REASON_ALREADY_INFLECTED,
  REASON_ALREADY_PATTERN,
  REASON_LANGUAGE_MARKER,
  REASON_NO_CHANGE,
  REASON_NO_HEAD_NOUN,
  REASON_READY,
  REASON_SINGLE_WORD,
  applyGermanPatterns,
  generateGermanTermPattern,
  hasInflectedEnding,
  nounClassOf,
  patternDisplayText,
  rederiveGermanPattern,
  wrapTermPattern,
} from "./germanVariants";
import type { TermEntry } from "./model";

describe("generateGermanTermPattern", () => {
  const cases: Array<{ text: string; options?: Partial<{ genitive: boolean; adjectives: boolean; articles: boolean }>; body: string; status: string; reason: string; noun?: string; rule?: string | null }> = [
    {
      text: "Verfahren zur Herstellung einer Platte",
      body: "Verfahren(?:s|e[sn]?)? zur Herstellung (?:einer|der) Platte",
      status: "ready",
      reason: REASON_READY,
      noun: "Verfahren",
      rule: "s",
    },
    { text: "elektrische Leitung", body: "elektrische[rnms]? Leitung", status: "ready", reason: REASON_READY, noun: "" },
    { text: "elektrischen Leitung", body: "elektrische[rnms]? Leitung", status: "review", reason: REASON_ADJECTIVE_ENDING },
    { text: "Drucksensor Gehäuse", body: "Drucksensor(?:s|e[sn]?)? Gehäuse", status: "ready", reason: REASON_READY, rule: "s" },
    { text: "Verfahrens zur Herstellung", body: "Verfahrens zur Herstellung", status: "skipped", reason: REASON_ALREADY_INFLECTED },
    { text: "Gehäuse der Pumpe", body: "Gehäuse (?:der|einer) Pumpe", status: "review", reason: "需确认“Gehäuse”的词形", noun: "Gehäuse", rule: null },
    { text: "Pumpe", body: "Pumpe", status: "skipped", reason: REASON_SINGLE_WORD },
    { text: "Platte (oben)", body: "Platte (oben)", status: "skipped", reason: REASON_ALREADY_PATTERN },
    { text: " >>de<< Platte Welle", body: ">>de<< Platte Welle", status: "skipped", reason: REASON_LANGUAGE_MARKER },
    { text: "Welle Achse", body: "Welle Achse", status: "skipped", reason: REASON_NO_CHANGE, noun: "Welle", rule: "none" },
    { text: "mit großer Kraft", body: "mit große[rnms]? Kraft", status: "review", reason: REASON_ADJECTIVE_ENDING, noun: "" },
    { text: "für die Welle", body: "für die Welle", status: "skipped", reason: REASON_NO_CHANGE },
    { text: "rote blaue", body: "rote[rnms]? blaue[rnms]?", status: "review", reason: REASON_NO_HEAD_NOUN },
    { text: "U-förmige Platte", body: "U-förmige[rnms]? Platte", status: "ready", reason: REASON_READY },
    { text: "Name des Teils", body: "Name(?:n|ns)? (?:des|eines) Teils", status: "ready", reason: REASON_READY, rule: "name" },
    { text: "Konstante der Welle", body: "Konstant(?:s|e[sn]?)? (?:der|einer) Welle", status: "ready", reason: REASON_READY },
    { text: "Teil des Rahmens", options: { articles: false }, body: "Teil(?:s|e[sn]?)? des Rahmens", status: "ready", reason: REASON_READY },
    { text: "Verfahren zur Herstellung", options: { genitive: false }, body: "Verfahren zur Herstellung", status: "skipped", reason: REASON_NO_CHANGE },
    { text: "Patient mit Fieber", body: "Patient(?:en)? mit Fieber", status: "ready", reason: REASON_READY, rule: "en" },
    { text: "Ordnung der Werte", body: "Ordnung (?:der|einer) Werte", status: "ready", reason: REASON_READY, rule: "none" },
  ];
  for (const c of cases) {
    it(c.text, () => {
      const proposal = generateGermanTermPattern(c.text, { genitive: true, adjectives: true, articles: true, ...c.options });
      expect({ body: proposal.body, status: proposal.status, reason: proposal.reason }).toEqual({
        body: c.body,
        status: c.status,
        reason: c.reason,
      });
      if (c.noun !== undefined) expect(proposal.noun).toBe(c.noun);
      if (c.rule !== undefined) expect(proposal.rule).toBe(c.rule);
      if (proposal.status !== "skipped") {
        expect(proposal.pattern).toBe(PATTERN_PREFIX + c.body.replace(/\s+/g, "\\s+") + PATTERN_SUFFIX);
        expect(proposal.previewParts.map((p) => p.text).join("")).toBe(proposal.body);
      }
    });
  }

  it("marks the inserted pieces of the preview as added", () => {
    const proposal = generateGermanTermPattern("Verfahren zur Herstellung einer Platte");
    expect(proposal.previewParts.filter((p) => p.added).map((p) => p.text)).toEqual(["(?:s|e[sn]?)?", "(?:", "|der)"]);
    expect(proposal.words).toEqual(["Verfahren", "einer"]);
  });

  it("the generated pattern matches the inflected forms in running text", () => {
    const pattern = new RegExp(generateGermanTermPattern("Verfahren zur Herstellung einer Platte").pattern, "u");
    expect(pattern.test("des Verfahrens zur  Herstellung der Platte")).toBe(true);
    expect(pattern.test("Verfahrenszur Herstellung der Platte")).toBe(false);
    expect(new RegExp(generateGermanTermPattern("elektrische Leitung").pattern, "u").test("der elektrischen Leitung")).toBe(true);
  });
});

describe("noun classes", () => {
  it("looks words up whole, by their longest ending, then by suffix", () => {
    const table: Array<[string, string | null]> = [
      ["Verfahren", "s"], ["Drucksensor", "s"], ["Messwerte", "plural-n"], ["Messwerten", "none"], ["Koordinaten", "none"],
      ["Zeuge", "n"], ["Lösung", "none"], ["Realität", "none"], ["Gehäuse", null], ["Pumpe", null],
    ];
    for (const [word, expected] of table) expect([word, nounClassOf(word)]).toEqual([word, expected]);
  });
  it("tells an inflected ending from a noun of its own", () => {
    const table: Array<[string, boolean]> = [
      ["Verfahrens", true], ["Teiles", true], ["Teils", true], ["Patienten", true], ["Namens", true], ["Zeugen", true],
      ["Verfahren", false], ["Werten", false], ["Platten", false], ["Gehäuses", false],
    ];
    for (const [word, expected] of table) expect([word, hasInflectedEnding(word)]).toEqual([word, expected]);
  });
});

describe("pattern text helpers", () => {
  it("wraps, shows and re-derives patterns", () => {
    const wrapped = wrapTermPattern("Teil(?:s|e[sn]?)?  des Rahmens")!;
    expect(wrapped).toBe(PATTERN_PREFIX + "Teil(?:s|e[sn]?)?\\s+des\\s+Rahmens" + PATTERN_SUFFIX);
    expect(patternDisplayText(wrapped, "x")).toBe("Teil(?:s|e[sn]?)? des Rahmens");
    expect(patternDisplayText(undefined, "plain")).toBe("plain");
    expect(patternDisplayText("a\\s+b", "x")).toBe("a b");
    expect(wrapTermPattern("   ")).toBeUndefined();
    expect(wrapTermPattern("Teil(")).toBeUndefined();

    expect(rederiveGermanPattern(wrapped, "Teil(?:s|e[sn]?)? des Rahmens")).toBe(wrapped);
    expect(rederiveGermanPattern(wrapped, "Teil des Rahmens")).toBeUndefined();
    expect(rederiveGermanPattern(wrapped, "Teile? des Rahmens")).toBe(PATTERN_PREFIX + "Teile?\\s+des\\s+Rahmens" + PATTERN_SUFFIX);
    expect(rederiveGermanPattern(undefined, "Teile?")).toBeUndefined();
  });
});

describe("applyGermanPatterns", () => {
  const term = (id: string, source: string, target: string, extra: Partial<TermEntry> = {}): TermEntry => ({
    id,
    source,
    target,
    fileId: "file_1",
    fileName: "g.xlsx",
    ...extra,
  });

  it("replaces the converted side and merges entries the conversion made identical", () => {
    const terms = [
      term("a", "pump", "elektrische Pumpe", { note: "first" }),
      term("b", "valve", "Ventil"),
      term("c", "pump", "elektrischen Pumpe", { note: "second" }),
      term("d", "pump", "elektrische Pumpe", { note: "first" }),
    ];
    const pattern = wrapTermPattern("elektrische[rnms]? Pumpe")!;
    const result = applyGermanPatterns(terms, [
      { id: "a", text: "elektrische Pumpe", replacementText: "elektrische[rnms]? Pumpe", side: "target", pattern },
      { id: "c", text: "elektrischen Pumpe", replacementText: "elektrische[rnms]? Pumpe", side: "target", pattern },
    ]);
    // "d" was not converted: its key differs (plain target), so it stays as it is.
    expect(result).toEqual([
      term("a", "pump", "elektrische[rnms]? Pumpe", { note: "first\nsecond", germanTargetPattern: pattern }),
      term("b", "valve", "Ventil"),
      term("d", "pump", "elektrische Pumpe", { note: "first" }),
    ]);
  });

  it("keeps a term whose text changed since the preview, and names unnamed entries by their source", () => {
    const pattern = wrapTermPattern("Teil(?:s|e[sn]?)? des Rahmens")!;
    const result = applyGermanPatterns(
      [term("", "Teil des Rahmens", "frame part"), term("x", "y", "changed meanwhile")],
      [
        { id: "Teil des Rahmens", text: "Teil des Rahmens", replacementText: "Teil(?:s|e[sn]?)? des Rahmens", side: "source", pattern },
        { id: "x", text: "original", replacementText: "z", side: "target", pattern },
      ],
    );
    expect(result[0]).toEqual(term("Teil des Rahmens", "Teil(?:s|e[sn]?)? des Rahmens", "frame part", { germanSourcePattern: pattern }));
    expect(result[1]).toEqual(term("x", "y", "changed meanwhile"));
  });

  it("a replaced term merging into an unconverted identical one takes the converted fields", () => {
    const pattern = wrapTermPattern("rote[rnms]? Welle")!;
    const converted = term("k", "shaft", "rote[rnms]? Welle", { germanTargetPattern: pattern, note: "kept" });
    const result = applyGermanPatterns(
      [converted, term("n", "shaft", "rote Welle", { note: "new" })],
      [{ id: "n", text: "rote Welle", replacementText: "rote[rnms]? Welle", side: "target", pattern }],
    );
    expect(result).toEqual([term("n", "shaft", "rote[rnms]? Welle", { germanTargetPattern: pattern, note: "kept\nnew" })]);
  });
});
