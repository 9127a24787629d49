import { describe, expect, it, vi } from "vitest";
import { callCommand } from "../bridge";
import { segment } from "../results/testFixtures";
import {
  buildLanguageToolBlocks,
  checkLanguageToolText,
  runLanguageToolChecks,
  buildLanguageToolSegmentText,
  distributeMatches,
  groupParagraphs,
  isGermanArticleRepeatExempt,
  isLanguageToolSupported,
  languageToolCategoryLabel,
  languageToolMatchToIssue,
  languageToolSeverity,
  resolveLanguageToolLanguage,
  resolveLanguageToolPackCode,
  stripMarkupTags,
  type LanguageToolMatch,
} from "./languageTool";

vi.mock("../bridge", () => ({ isDesktopShell: () => true, callCommand: vi.fn() }));

const rule = (id: string, categoryId: string, issueType = "", categoryName?: string) => ({
  id,
  issueType,
  category: { id: categoryId, name: categoryName },
});

describe("language resolution", () => {
  const withList: [string, string[] | undefined, string | null, string | null][] = [
    ["de_CH", ["de-DE", "de-CH"], "de-CH", "de"],
    ["de-LI", ["de-DE", "de-CH"], "de-DE", "de"],
    ["Swiss German", ["de-DE", "de-CH"], "de-CH", "de"],
    ["German (Switzerland)", ["de-DE", "de-CH"], "de-DE", "de"],
    ["EN-gb", ["en-US", "en-GB"], "en-GB", "en"],
    ["British English", ["en-US", "en-GB"], "en-GB", "en"],
    ["英语", ["en-US"], "en-US", "en"],
    ["pt-BR", ["de-DE", "en-US"], null, null],
    ["", ["de-DE"], null, null],
    ["de-AT", undefined, "de-AT", "de"],
    ["Swiss German", undefined, "de-CH", "de"],
    ["德语", undefined, "de-DE", "de"],
    ["en_CA", undefined, "en-CA", "en"],
    ["Australian English", undefined, "en-AU", "en"],
    ["en", undefined, "en-US", "en"],
    ["zh-CN", undefined, null, null],
  ];
  it.each(withList)("%s with %j resolves to %s (pack %s)", (language, codes, code, pack) => {
    expect(resolveLanguageToolLanguage(language, codes)).toBe(code);
    expect(resolveLanguageToolPackCode(language, codes)).toBe(pack);
  });

  it.each([
    ["de-DE", undefined, true],
    [" English ", undefined, true],
    ["fr", undefined, false],
    ["", undefined, false],
    ["fr-FR", ["fr-FR"], true],
    ["de", ["en-US"], false],
  ] as [string, string[] | undefined, boolean][])("support of %s with %j is %s", (language, codes, supported) => {
    expect(isLanguageToolSupported(language, codes)).toBe(supported);
  });
});

describe("severity and category", () => {
  it.each([
    [rule("X", "GRAMMAR"), "major"],
    [rule("X", "sorvantide_grammar"), "major"],
    [rule("X", "STYLE", "inconsistency"), "major"],
    [rule("DE_SUBJECT_VERB_AGREEMENT", "OTHER"), "major"],
    [rule("X", "PUNCTUATION"), "minor"],
    [rule("X", "OTHER", "whitespace"), "minor"],
    [rule("X", "TYPOS"), "info"],
    [rule("X", "OTHER", "misspelling"), "info"],
    [rule("HUNSPELL_RULE", "OTHER"), "info"],
    [rule("X", "OTHER", "style"), "minor"],
    [undefined, "minor"],
  ] as [LanguageToolMatch["rule"], string][])("%j is %s", (matchRule, severity) => {
    expect(languageToolSeverity({ rule: matchRule })).toBe(severity);
  });

  it("labels with the category name, else its id, else the engine", () => {
    expect(languageToolCategoryLabel({ rule: rule("X", "TYPOS", "", "Mögliche Tippfehler") })).toBe("LanguageTool Offline · Mögliche Tippfehler");
    expect(languageToolCategoryLabel({ rule: rule("X", "TYPOS") })).toBe("LanguageTool Offline · TYPOS");
    expect(languageToolCategoryLabel({})).toBe("LanguageTool");
  });
});

describe("matches to findings", () => {
  const text = "an der der ersten Fläche gegenüberliegenden Fläche";
  const repeat = { offset: 3, length: 7, message: "Wiederholung", rule: { id: "GERMAN_WORD_REPEAT_RULE" } };

  it.each([
    [repeat, text, "de-DE", true],
    [repeat, text, undefined, true],
    [repeat, text, "en-US", false],
    [repeat, "an der der ersten Fläche gegenüberliegenden Platte", "de-DE", true],
    [repeat, "an der der ersten Fläche liegenden Fläche", "de-DE", false],
    [{ ...repeat, offset: 0 }, "Der der Fläche gegenüberliegenden Fläche", "de-DE", false],
    [{ ...repeat, offset: 7 }, "an der der der Fläche gegenüberliegenden Fläche", "de-DE", false],
    [{ ...repeat, rule: { id: "OTHER" } }, text, "de-DE", false],
  ] as [LanguageToolMatch, string, string | undefined, boolean][])("repeat exemption %#", (match, sample, code, exempt) => {
    expect(isGermanArticleRepeatExempt(match, sample, code)).toBe(exempt);
  });

  it("keeps five candidates and joins them as the suggestion", () => {
    const issue = languageToolMatchToIssue(
      {
        offset: 4,
        length: 3,
        message: "Typo",
        replacements: ["the", "", "tea", "ten", "teh", "tee", "toe", "tie"].map((value) => ({ value })),
        rule: rule("MORFOLOGIK_RULE_EN_US", "TYPOS", "misspelling", "Possible Typo"),
      },
      "s1",
      "Say teh word",
      "en-US",
    );
    expect(issue).toEqual({
      segmentId: "s1",
      origin: "languagetool",
      ltCategoryId: "TYPOS",
      ltRuleId: "MORFOLOGIK_RULE_EN_US",
      ltLanguage: "en-US",
      severity: "info",
      category: "LanguageTool Offline · Possible Typo",
      message: "Typo",
      suggestion: "the, tea, ten, teh, tee",
      candidates: ["the", "tea", "ten", "teh", "tee"],
      targetHighlight: "teh",
      targetHighlightIndex: 4,
    });
  });

  it.each([
    [{ offset: 1.5, length: 2 }],
    [{ offset: -1, length: 2 }],
    [{ offset: 0, length: 0 }],
    [{ offset: 10, length: 5 }],
    [{ offset: 2, length: 4 }],
  ] as [LanguageToolMatch][])("drops %j in 'a <b/> text' (bad span or only mark-up)", (match) => {
    expect(languageToolMatchToIssue({ ...match, message: "m" }, "s", "a <b/> text", "en-US")).toBeNull();
  });

  it("replaces mark-up by blanks of the same length", () => {
    expect(stripMarkupTags('a<g id="1" x=\'>\'>b</g><x id="2"/>')).toBe("a" + " ".repeat(16) + "b" + " ".repeat(4) + " ".repeat(11));
    expect(stripMarkupTags(undefined)).toBe("");
  });
});

describe("segment texts", () => {
  it("reads stand-alone placeholders as X and maps every other character to the target", () => {
    const built = buildLanguageToolSegmentText("Siehe  oben.", 'Siehe <x id="1"/> oben.');
    expect(built.text).toBe("Siehe X oben.");
    expect(built.targetOffsets).toEqual([0, 1, 2, 3, 4, 5, null, 6, 7, 8, 9, 10, 11]);
  });

  it.each([
    ["formatting and paired tags add nothing", "AB", '<g id="1">A</g><x id="2" ctype="bold"/>B', "AB"],
    ["an equation by its ctype", "a  b", 'a <bx id="1" ctype="x-equation"/> b', "a X b"],
    ["entities are decoded before comparing", "a & b", "a &amp; <ph/>b", "a & Xb"],
    ["leading and trailing blanks go", "A", '  <ph id="1"/>A<ph id="2"/>  ', "XAX"],
    ["a raw text that does not match falls back", "plain", "other <x/>", "plain"],
  ])("%s", (_name, target, raw, expected) => {
    expect(buildLanguageToolSegmentText(target, raw).text).toBe(expected);
  });
});

describe("paragraph groups and blocks", () => {
  const s = (id: string, target: string, fields = {}) => segment(id, `source ${id}`, target, fields);

  it("joins a sentence that runs on across paragraphs and splits at a finished one", () => {
    const segments = [
      s("1", "Das Gerät umfasst eine Membran und", { paragraphId: "p1" }),
      s("2", "eine Spule.", { paragraphId: "p2" }),
      s("3", "weiter geht es.", { paragraphId: "p3" }),
    ];
    const groups = groupParagraphs(segments);
    expect(groups.map((group) => group.members.map((m) => m.segment.id))).toEqual([["1", "2"], ["3"]]);
    expect(groups[0].key).toBe("p2");
    expect(groupParagraphs([s("1", "Das Gerät", { paragraphId: "p1" }), s("2", "ist neu.", { paragraphId: "p2" })])).toHaveLength(2);
  });

  it.each([
    ["a Han source long enough with a long target", "这是一个很长的中文句子没有结束标点符号", "The device comprises a housing made of metal", true],
    ["a short Han source", "这是中文", "The device comprises a housing made of metal", false],
    ["a source that ends a sentence", "A sentence that ends here.", "The device comprises and", false],
  ])("continuation after %s: %s", (_name, source, target, joined) => {
    const segments = [
      segment("1", source, target, { paragraphId: "p1" }),
      segment("2", "next", "continues in lower case", { paragraphId: "p2" }),
    ];
    expect(groupParagraphs(segments)).toHaveLength(joined ? 1 : 2);
  });

  it("joins the segments of a group with single blanks, none before punctuation", () => {
    const blocks = buildLanguageToolBlocks([s("a_1", "Das Gerät"), s("a_2", "ist neu"), s("a_3", ", sagt er.")].map((x) => ({ ...x, paragraphId: "" })));
    expect(blocks).toHaveLength(1);
    expect(blocks[0].text).toBe("Das Gerät ist neu, sagt er.");
    expect(blocks[0].ranges.map(({ id, start, end }) => [id, start, end])).toEqual([["a_1", 0, 9], ["a_2", 10, 17], ["a_3", 17, 27]]);
  });

  it("packs groups into blocks of at most 12,000, keeps a heavy group whole and skips groups without letters", () => {
    const blocks = buildLanguageToolBlocks([
      s("1", "a".repeat(7000)),
      s("2", "123 456"),
      s("3", "b".repeat(4998)),
      s("4", "c".repeat(15000)),
      s("5", "d"),
      s("6", "   "),
    ]);
    expect(blocks.map((block) => block.ranges.map((range) => range.id))).toEqual([["1", "3"], ["4"], ["5"]]);
    expect(blocks[0].text).toBe("a".repeat(7000) + "\n\n" + "b".repeat(4998));
  });
});

describe("spreading matches over segments", () => {
  const block = buildLanguageToolBlocks([
    segment("1", "s", "Das Gerät", { paragraphId: "" , id: "p_1" }),
    segment("2", "s", "ist neu.", { paragraphId: "", id: "p_2" }),
  ].map((x, i) => ({ ...x, id: `p_${i + 1}` })))[0];
  const match = (offset: number, length: number): LanguageToolMatch => ({
    offset,
    length,
    message: "m",
    replacements: [{ value: "r" }],
    rule: rule("R", "GRAMMAR"),
  });

  it.each([
    ["inside one segment", match(4, 5), [["p_1", "Gerät", 4]]],
    ["across the joining blank", match(4, 9), [["p_1", "Gerät", 4], ["p_2", "ist", 0]]],
    ["only the joining blank", match(9, 1), []],
    ["past the block", match(15, 5), []],
    ["a fractional offset", match(0.5, 2), []],
  ] as [string, LanguageToolMatch, [string, string, number][]][])("%s", (_name, m, expected) => {
    const issues = distributeMatches(block, [m], "de-DE");
    expect(issues.map((issue) => [issue.segmentId, issue.targetHighlight, issue.targetHighlightIndex])).toEqual(expected);
  });

  it("a match over a placeholder loses its suggestions; the letter itself gives no finding", () => {
    const [withPlaceholder] = buildLanguageToolBlocks([segment("x", "s", "Siehe  oben.", { rawTarget: 'Siehe <x id="1"/> oben.' })]);
    expect(distributeMatches(withPlaceholder, [match(6, 1)], "de-DE")).toEqual([]);
    const [issue] = distributeMatches(withPlaceholder, [match(0, 9)], "de-DE");
    expect(issue.targetHighlight).toBe("Siehe  o");
    expect(issue.suggestion).toBeUndefined();
    expect(issue.candidates).toBeUndefined();
  });
});

describe("check requests", () => {
  const answer = (value: unknown) => vi.mocked(callCommand).mockResolvedValueOnce(JSON.stringify(value));

  it.each([
    ["no matches list", { warnings: {} }],
    ["incomplete results", { matches: [], warnings: { incompleteResults: true } }],
    ["no answer", null],
  ])("rejects %s", async (_name, body) => {
    answer(body);
    await expect(checkLanguageToolText("text", "de-DE")).rejects.toThrow("LanguageTool returned an invalid or incomplete check result");
  });

  it("sends the block to the core and drops the exempt article repeat", async () => {
    const text = "an der der ersten Fläche gegenüberliegenden Fläche";
    answer({ matches: [{ offset: 3, length: 7, rule: { id: "GERMAN_WORD_REPEAT_RULE" } }, { offset: 0, length: 2, rule: { id: "OTHER" } }] });
    const matches = await checkLanguageToolText(text, "de-DE");
    expect(matches.map((m) => m.rule?.id)).toEqual(["OTHER"]);
    expect(callCommand).toHaveBeenLastCalledWith("check_lt_text", { text, lang: "de-DE", disabledCategories: "STYLE,REPETITIONS_STYLE" });
  });

  it("runs block by block and reports segments done after each", async () => {
    const segments = [segment("1", "s", "a".repeat(11998)), segment("2", "s", "teh b"), segment("3", "s", "c")];
    answer({ matches: [] });
    answer({ matches: [{ offset: 0, length: 3, message: "typo", rule: rule("T", "TYPOS") }] });
    const progress: [number, number][] = [];
    const issues = await runLanguageToolChecks(segments, "German", (done, total) => progress.push([done, total]));
    expect(progress).toEqual([[1, 3], [3, 3]]);
    expect(issues.map((i) => [i.segmentId, i.targetHighlight, i.ltLanguage])).toEqual([["2", "teh", "de-DE"]]);
    expect(await runLanguageToolChecks(segments, "Portuguese")).toEqual([]);
  });
});
