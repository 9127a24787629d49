import { describe, expect, it } from "vitest";
import { parseWithRepair, repairAiJson } from "./repair";
import { localizeAiIssue, sanitizeAiIssue, type AiIssueCandidate } from "./sanitize";
import { batchTerms, termMatchers } from "./terms";
import { buildReviewPrompt, checkCategoryLines, type PromptInput } from "./prompts";

describe("repairing an AI answer", () => {
  const cases: { name: string; text: string; expected: unknown }[] = [
    { name: "empty text", text: "   ", expected: { issues: [], summary: "" } },
    { name: "no object at all", text: "sorry, I cannot", expected: { issues: [], summary: "" } },
    {
      name: "fenced, cut inside the first issue's message",
      text: '```json\n{"issues":[{"segmentId":"S1","message":"The unit is mis',
      expected: { issues: [{ segmentId: "S1", message: "The unit is mis" }] },
    },
    {
      name: "cut inside a member name after the issues list",
      text: '{"issues":[],"summ',
      expected: { issues: [], summ: "" },
    },
    {
      name: "cut after a colon",
      text: '{"issues":[{"segmentId":"S2","message":',
      expected: { issues: [{ segmentId: "S2", message: "" }] },
    },
    {
      name: "cut after a complete member and its comma",
      text: '{"issues":[{"segmentId":"S2","message":"x"},',
      expected: { issues: [{ segmentId: "S2", message: "x" }] },
    },
    {
      name: "raw line break inside a string",
      text: '{"summary":"line one\nline two"}',
      expected: { summary: "line one\nline two" },
    },
    {
      name: "pending escape at the cut",
      text: '{"summary":"ends with \\',
      expected: { summary: "ends with " },
    },
    {
      name: "trailing comma before a closing bracket",
      text: '{"issues":[1,2,],"summary":"s",}',
      expected: { issues: [1, 2], summary: "s" },
    },
    {
      name: "broken unicode escape",
      text: '{"summary":"a\\u12"}',
      expected: { summary: "a" },
    },
    {
      name: "escaped backslashes before a u stay (a Windows path)",
      text: '{"summary":"C:\\\\users\\\\x", "issues":[',
      expected: { summary: "C:\\users\\x", issues: [] },
    },
    {
      name: "a broken escape after an escaped backslash goes, the backslash stays",
      text: '{"summary":"C:\\\\\\u12x",',
      expected: { summary: "C:\\x" },
    },
    {
      name: "a complete escape and an escaped quote before a broken one",
      text: '{"summary":"\\u00e9\\"\\u1"',
      expected: { summary: "é\"" },
    },
  ];
  for (const row of cases) {
    it(row.name, () => {
      expect(JSON.parse(repairAiJson(row.text))).toEqual(row.expected);
    });
  }

  it("detoxes runaway repetition", () => {
    const repaired = repairAiJson(`{"summary":"${"a".repeat(40)}"}`);
    expect(repaired).toContain("aaa...[REPETITION_DETOXED]");
    expect(repairAiJson(`{"summary":"${"ab".repeat(20)}"}`)).toContain("ababab...[SEQUENCE_REPETITION_DETOXED]");
  });

  it("parses the first-to-last brace stretch after a repair", () => {
    expect(parseWithRepair('Here you go: {"issues":[{"segmentId":"S1","message":"m"}],"summary":"ok"} thanks')).toEqual({
      value: { issues: [{ segmentId: "S1", message: "m" }], summary: "ok" },
    });
    expect(parseWithRepair("")).toEqual({ value: { issues: [], summary: "" } });
  });
});

const segment = { source: "The screw is fixed to the plate.", target: "螺钉固定在板上。" };
const terms = termMatchers([{ source: "screw", target: "螺钉" }], false);

function issue(partial: Partial<AiIssueCandidate>): AiIssueCandidate {
  return { segmentId: "s1", severity: "major", category: "Accuracy", message: "The meaning of the plate is changed.", ...partial };
}

describe("the false-positive filter", () => {
  const dropped: { name: string; issue: AiIssueCandidate; seg?: typeof segment }[] = [
    { name: "terminology without a supplied term", issue: issue({ category: "Terminology", message: "Plate should be 板材", sourceHighlight: "plate" }) },
    { name: "too short", issue: issue({ message: "ok!" }) },
    { name: "no-issue message with a full stop", issue: issue({ message: "No issues." }) },
    { name: "Chinese no-issue message", issue: issue({ message: "翻译正确。" }) },
    { name: "generic fluency", issue: issue({ category: "Fluency", message: "The sentence structure is complex and may affect readability." }) },
    { name: "generic Chinese fluency", issue: issue({ category: "流畅度", message: "句子结构复杂，可能影响理解" }) },
    { name: "self-contradiction", issue: issue({ message: 'Should be translated as "螺钉" instead of "螺钉".' }) },
    {
      name: "terminology already met",
      issue: issue({ category: "Terminology", message: 'Source term "screw" should be translated as "螺钉".', sourceHighlight: "screw" }),
    },
    { name: "invented omission", issue: issue({ category: "Omission", message: "译文缺少“螺栓”" }) },
    { name: "suggestion equal to the target", issue: issue({ suggestion: " 螺钉固定在板上。" }) },
    { name: "equal highlights", issue: issue({ sourceHighlight: "plate", targetHighlight: "plate" }) },
    { name: "suggestion equal to the source highlight", issue: issue({ suggestion: "plate", sourceHighlight: "plate" }) },
  ];
  for (const row of dropped) {
    it(`drops: ${row.name}`, () => {
      expect(sanitizeAiIssue(row.issue, row.seg ?? segment, terms)).toBeNull();
    });
  }

  it("keeps a terminology issue when the source term occurs twice", () => {
    const twice = { source: "The screw holds the screw cap.", target: "螺钉固定螺钉帽。" };
    const kept = sanitizeAiIssue(
      issue({ category: "Terminology", message: 'Source term "screw" should be translated as "螺钉".', sourceHighlight: "screw" }),
      twice,
      terms,
    );
    expect(kept).not.toBeNull();
  });

  it("matches regular-expression glossary terms as patterns", () => {
    const regexTerms = termMatchers([{ source: "screws?", target: "螺钉" }], true);
    const plural = { source: "Two screws are fixed.", target: "两个螺丝被固定。" };
    const kept = sanitizeAiIssue(
      issue({ category: "Terminology", message: "screws should map to 螺钉", sourceHighlight: "screws" }),
      plural,
      regexTerms,
    );
    expect(kept).not.toBeNull();
    expect(batchTerms(regexTerms, [plural])).toEqual([{ source: "screws?", target: "螺钉" }]);
    // As plain text the pattern matches nothing.
    expect(batchTerms(termMatchers([{ source: "screws?", target: "螺钉" }], false), [plural])).toEqual([]);
    // A pattern that does not compile is read as plain text.
    expect(batchTerms(termMatchers([{ source: "(screw", target: "x" }], true), [{ source: "a (screw", target: "" }])).toHaveLength(1);
  });

  it("cleans what it keeps", () => {
    const long = { source: "The screw is fixed to the plate.", target: "螺".repeat(120) };
    const kept = sanitizeAiIssue(
      issue({ message: "  Wrong part.  ", suggestion: "螺".repeat(10) + "x", sourceHighlight: "not there", targetHighlight: "螺螺" }),
      long,
      terms,
    );
    expect(kept).toMatchObject({ message: "Wrong part.", suggestion: "", sourceHighlight: "", targetHighlight: "螺螺" });
    const sourceError = sanitizeAiIssue(issue({ category: "Source  Error", suggestion: "fixed text here" }), segment, terms);
    expect(sourceError?.suggestion).toBe("");
  });
});

describe("localising an AI finding", () => {
  const rows: { lang: string; category: string; expected: string }[] = [
    { lang: "de", category: "Grammar", expected: "Grammatik und Rechtschreibung" },
    { lang: "de", category: "Layout", expected: "Layout" },
    { lang: "en", category: " terminology ", expected: "Terminology" },
    { lang: "zh", category: "Source Error", expected: "原文错误" },
    { lang: "fr", category: "Mistranslation", expected: "Exactitude" },
  ];
  for (const row of rows) {
    it(`${row.lang}: ${row.category}`, () => {
      expect(localizeAiIssue(issue({ category: row.category }), row.lang).category).toBe(row.expected);
    });
  }

  it("rewrites the glossary message shapes", () => {
    const used = localizeAiIssue(issue({ message: "Source term 'Schraube' should map to '螺钉', but '螺丝' was used." }), "ja");
    expect(used.message).toBe("原文の用語「Schraube」は「螺钉」と訳す必要がありますが、「螺丝」が使用されています。");
    const missing = localizeAiIssue(issue({ message: "source term “A” should map to “B”, but “B” is missing" }), "zh");
    expect(missing.message).toBe("源术语“A”应译为“B”，但译文中未找到该术语。");
    const english = localizeAiIssue(issue({ message: "Source term 'A' should map to 'B', but 'C' was used." }), "en");
    expect(english.message).toBe("Source term 'A' should map to 'B', but 'C' was used.");
  });
});

describe("the review prompt", () => {
  const input: PromptInput = {
    filePrompt: "Expert in {domain}. {sourceLang}->{targetLang}.{terminology}{customInstructions} Respond in {language}. Keep {unknown}.",
    translationDomain: "domain_it",
    sourceLang: "de",
    targetLang: "zh",
    customPrompt: "Use $& literally",
    qaSettings: { accuracy: true, grammar: false, sourceErrors: true },
    regexTerminology: false,
    uiLang: "de",
  };

  it("fills each placeholder with replacer functions and leaves unknown braces", () => {
    const prompt = buildReviewPrompt(input, [{ source: "$1 Schraube", target: "螺钉" }]);
    expect(prompt).toContain("Expert in IT / Software / Localization. German->Chinese");
    expect(prompt).toContain('- "$1 Schraube" maps to "螺钉"');
    expect(prompt).toContain("Use $& literally");
    expect(prompt).toContain("Respond in German (Deutsch).");
    expect(prompt).toContain("Keep {unknown}.");
  });

  it("fills only the template's own placeholders: braces inside a term or the instructions stay as written", () => {
    const prompt = buildReviewPrompt(
      { ...input, customPrompt: "Check {domain} words and {terminology} lists" },
      [{ source: "{language} key", target: "{customInstructions}" }],
    );
    expect(prompt).toContain('- "{language} key" maps to "{customInstructions}"');
    expect(prompt).toContain("Check {domain} words and {terminology} lists");
    expect(prompt).toContain("Respond in German (Deutsch).");
    expect(prompt.match(/Additional User Instructions/g)).toHaveLength(1);
  });

  it("fills the first occurrence of a placeholder and leaves a repeat as written", () => {
    const prompt = buildReviewPrompt({ ...input, filePrompt: "{language} then {language}" }, []);
    expect(prompt).toBe("German (Deutsch) then {language}");
  });

  it("uses the built-in prompt with its numbered category lines when there is no template", () => {
    const prompt = buildReviewPrompt({ ...input, filePrompt: null, regexTerminology: true }, [{ source: "a+", target: "b" }]);
    expect(checkCategoryLines(input.qaSettings).map((line) => line.slice(0, 2))).toEqual(["1.", "8."]);
    expect(prompt).toContain('- "a+" must be translated as "b"');
    expect(prompt).toContain("4. REGEX TERMINOLOGY:");
    expect(prompt).toContain("6c. MANDATORY OUTPUT LANGUAGE: Write every category, message, and summary value in German (Deutsch).");
    expect(buildReviewPrompt({ ...input, filePrompt: null }, [])).toContain("6. MANDATORY OUTPUT LANGUAGE");
  });
});
