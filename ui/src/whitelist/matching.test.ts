import { describe, expect, it } from "vitest";
import { localQATexts } from "../local-qa/localQATexts";
import type { QAIssue } from "../results/model";
import { isIssueWhitelisted } from "./matching";
import type { WhitelistEntry } from "./model";

const camel = (localQATexts.en.camelCase as string);
const uppercase = (localQATexts.en.uppercase as string);
const repeated = (localQATexts.en.repeatedWord as string);
const untranslated = (localQATexts.en.untranslated as [string, string])[0];
const issue = (fields: Partial<QAIssue>): QAIssue => ({ segmentId: "1", severity: "minor", category: "", message: "", origin: "local", ...fields });

interface Case {
  name: string;
  issue: QAIssue;
  whitelist: WhitelistEntry[];
  source?: string;
  target?: string;
  hidden: boolean;
}

const cases: Case[] = [
  {
    name: "a longer expression at word boundaries hides the highlight inside it",
    issue: issue({ category: camel, sourceHighlight: "SmartLink" }),
    whitelist: [{ rule: "camelcase-missing", expression: "SmartLink Pro", language: "en" }],
    source: "Use SmartLink Pro now",
    hidden: true,
  },
  {
    name: "no word boundary after the expression",
    issue: issue({ category: camel, sourceHighlight: "SmartLink" }),
    whitelist: [{ rule: "camelcase-missing", expression: "SmartLink Pro", language: "en" }],
    source: "Use SmartLink Professional",
    hidden: false,
  },
  {
    name: "a Chinese expression hides a word inside it without blanks",
    issue: issue({ origin: "languagetool", category: "Possible Typo", targetHighlight: "蓝牙", targetHighlightIndex: 4, ltLanguage: "zh" }),
    whitelist: [{ rule: "lt-typos", expression: "启用蓝牙模块", language: "zh" }],
    target: "请先启用蓝牙模块再试",
    hidden: true,
  },
  {
    name: "a grammar issue without a highlight index never matches by containment",
    issue: issue({ origin: "languagetool", category: "Possible Typo", targetHighlight: "蓝牙", ltLanguage: "zh" }),
    whitelist: [{ rule: "lt-typos", expression: "启用蓝牙模块", language: "zh" }],
    target: "请先启用蓝牙模块再试",
    hidden: false,
  },
  {
    name: "the same entry hides the issue whatever the text",
    issue: issue({ category: uppercase, sourceHighlight: "RELATED" }),
    whitelist: [{ rule: "uppercase-missing", expression: "RELATED", language: "en" }],
    hidden: true,
  },
  {
    name: "an entry without a language hides nothing",
    issue: issue({ category: uppercase, sourceHighlight: "RELATED" }),
    whitelist: [{ rule: "uppercase-missing", expression: "RELATED" }],
    hidden: false,
  },
  {
    name: "an entry of another language hides nothing",
    issue: issue({ category: uppercase, sourceHighlight: "RELATED" }),
    whitelist: [{ rule: "uppercase-missing", expression: "RELATED", language: "de" }],
    hidden: false,
  },
  {
    name: "matching is case-sensitive",
    issue: issue({ category: uppercase, sourceHighlight: "RELATED" }),
    whitelist: [{ rule: "uppercase-missing", expression: "Related", language: "en" }],
    hidden: false,
  },
  {
    name: "untranslated issues need the same entry, not a longer one",
    issue: issue({ category: untranslated, whitelistExpression: "Hello", sourceHighlight: "Hello" }),
    whitelist: [{ rule: "untranslated", expression: "Hello world", language: "en" }],
    source: "Hello world",
    hidden: false,
  },
  {
    name: "a highlight that occurs twice without an index is not located",
    issue: issue({ category: uppercase, sourceHighlight: "API" }),
    whitelist: [{ rule: "uppercase-missing", expression: "REST API", language: "en" }],
    source: "REST API and API keys",
    hidden: false,
  },
  {
    name: "the index picks the occurrence inside the expression",
    issue: issue({ category: uppercase, sourceHighlight: "API", sourceHighlightIndex: 5 }),
    whitelist: [{ rule: "uppercase-missing", expression: "REST API", language: "en" }],
    source: "REST API and API keys",
    hidden: true,
  },
  {
    name: "an index that does not hold the highlight locates nothing",
    issue: issue({ category: uppercase, sourceHighlight: "API", sourceHighlightIndex: 4 }),
    whitelist: [{ rule: "uppercase-missing", expression: "REST API", language: "en" }],
    source: "REST API and API keys",
    hidden: false,
  },
  {
    name: "the other occurrence outside the expression is not hidden",
    issue: issue({ category: uppercase, sourceHighlight: "API", sourceHighlightIndex: 13 }),
    whitelist: [{ rule: "uppercase-missing", expression: "REST API", language: "en" }],
    source: "REST API and API keys",
    hidden: false,
  },
  {
    name: "a hyphen counts as part of a word",
    issue: issue({ category: repeated, targetHighlight: "die die" }),
    whitelist: [{ rule: "repeated-word", expression: "die die Bank", language: "de" }],
    target: "Er sagt, die die Bank-Filiale",
    hidden: false,
  },
  {
    name: "a repeated word inside an accepted phrase of the target",
    issue: issue({ category: repeated, targetHighlight: "die die" }),
    whitelist: [{ rule: "repeated-word", expression: "die die Bank", language: "de" }],
    target: "Er sagt, die die Bank ist zu",
    hidden: true,
  },
];

describe("isIssueWhitelisted", () => {
  it.each(cases)("$name", ({ issue: tested, whitelist, source = "", target = "", hidden }) => {
    expect(isIssueWhitelisted(tested, whitelist, "de", target, source, "en")).toBe(hidden);
  });

  it("keeps answering for many entries and issues over the same texts", () => {
    const whitelist: WhitelistEntry[] = Array.from({ length: 2000 }, (_, i) => ({ rule: "camelcase-missing", expression: `Product${i} Suite`, language: "en" }));
    const texts = Array.from({ length: 20 }, (_, i) => `Install Product${i * 100} Suite and Product${i * 100}X today`);
    const hidden = texts.map((text, i) => {
      const word = `Product${i * 100}`;
      return [
        isIssueWhitelisted(issue({ category: camel, sourceHighlight: word, sourceHighlightIndex: 8 }), whitelist, "de", "", text, "en"),
        isIssueWhitelisted(issue({ category: camel, sourceHighlight: `${word}X` }), whitelist, "de", "", text, "en"),
      ];
    });
    expect(hidden.every(([inside, outside]) => inside && !outside)).toBe(true);
  });
});
