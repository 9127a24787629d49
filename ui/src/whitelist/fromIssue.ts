// Which whitelist entry an issue would make: its rule, expression and language. Local
// categories are display texts in the interface language the run used, so they are
// recognised in all seven languages (and through the engine's rule key when present).
import { ruleCategories, titlesOf } from "../local-qa/localQATexts";
import type { QAIssue } from "../results/model";
import { normalizeWhitelistLanguage, type WhitelistEntry, type WhitelistRule } from "./model";

/** The local rules an entry can be made for, by the text key of their category. */
const RULE_BY_TEXT_KEY: Record<string, WhitelistRule> = {
  uppercase: "uppercase-missing",
  camelCase: "camelcase-missing",
  untranslated: "untranslated",
  repeatedWord: "repeated-word",
};

/** The category of the Chinese-text rule for foreign words, in the seven languages. */
export const FOREIGN_WORD_CATEGORIES: readonly string[] = [
  "疑似外语残留",
  "Possible untranslated foreign word",
  "Möglicherweise unübersetztes Wort",
  "未翻訳の外国語の疑い",
  "번역되지 않은 외국어 의심",
  "Mot étranger potentiellement non traduit",
  "Posible palabra extranjera sin traducir",
];

const TYPO_CATEGORIES = new Set(["Mögliche Tippfehler", "Possible Typo", "Possible Typos"]);
const SPELLING_CATEGORIES = new Set([
  "Empfohlene/Modernere Rechtschreibung",
  "Empfohlene/Moderne Rechtschreibung",
  "Recommended/More modern spelling",
]);

let ruleByCategory: Map<string, WhitelistRule> | null = null;

function localRuleOf(issue: QAIssue): WhitelistRule | null {
  if (issue.ruleKey) {
    const textKey = ruleCategories[issue.ruleKey];
    if (textKey && RULE_BY_TEXT_KEY[textKey]) return RULE_BY_TEXT_KEY[textKey];
  }
  if (!ruleByCategory) {
    ruleByCategory = new Map();
    for (const [textKey, rule] of Object.entries(RULE_BY_TEXT_KEY)) {
      for (const title of titlesOf(textKey)) ruleByCategory.set(title, rule);
    }
  }
  return ruleByCategory.get((issue.category ?? "").trim()) ?? null;
}

function entryOf(rule: WhitelistRule, expression: string, language: string | undefined): WhitelistEntry {
  return language ? { rule, expression, language } : { rule, expression };
}

/** The category as the grammar engine named it, without the engine's display prefix. */
export function grammarCategoryName(category: string | undefined): string {
  return (category ?? "")
    .replace(/^LanguageTool Offline/, "")
    .replace(/^\s*·\s*/, "")
    .trim();
}

export function whitelistEntryFromIssue(
  issue: QAIssue,
  targetLanguage?: string | null,
  sourceLanguage?: string | null,
): WhitelistEntry | null {
  const origin = issue.origin;
  const local = !origin || origin === "local";
  if (local) {
    const rule = localRuleOf(issue);
    if (rule) {
      const raw =
        rule === "untranslated"
          ? (issue.whitelistExpression ?? issue.sourceHighlight)
          : rule === "repeated-word"
            ? issue.targetHighlight
            : issue.sourceHighlight;
      const expression = (raw ?? "").trim();
      if (!expression) return null;
      return entryOf(rule, expression, normalizeWhitelistLanguage(rule === "repeated-word" ? targetLanguage : sourceLanguage));
    }
  }
  const expression = (issue.targetHighlight ?? "").trim();
  if (!expression) return null;
  if (origin === "languagetool") {
    const language = normalizeWhitelistLanguage(issue.ltLanguage) ?? normalizeWhitelistLanguage(targetLanguage);
    if (!language) return null;
    const categoryName = grammarCategoryName(issue.category);
    const kind = issue.ltCategoryId
      ? issue.ltCategoryId.toUpperCase()
      : TYPO_CATEGORIES.has(categoryName)
        ? "TYPOS"
        : SPELLING_CATEGORIES.has(categoryName)
          ? "EMPFOHLENE_RECHTSCHREIBUNG"
          : "";
    const rule: WhitelistRule | null =
      kind === "TYPOS" ? "lt-typos" : kind === "EMPFOHLENE_RECHTSCHREIBUNG" ? "lt-recommended-spelling" : null;
    if (!rule) return null;
    const entry: WhitelistEntry = { rule, expression, language };
    if (categoryName) entry.categoryName = categoryName;
    return entry;
  }
  if (local && FOREIGN_WORD_CATEGORIES.includes((issue.category ?? "").trim())) {
    return entryOf("foreign-residual", expression, normalizeWhitelistLanguage(sourceLanguage));
  }
  return null;
}
