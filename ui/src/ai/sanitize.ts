// The false-positive filter every AI finding passes, and the localisation of its category
// and of the two glossary message shapes into the interface language.
import { resultsTexts, isUiLanguage, type AiCategoryNames } from "../i18n";
import type { TermMatcher } from "./terms";

export interface AiIssueCandidate {
  segmentId: string;
  severity: string;
  category: string;
  message: string;
  suggestion?: string;
  sourceHighlight?: string;
  targetHighlight?: string;
  [key: string]: unknown;
}

export interface SegmentTexts {
  source: string;
  target: string;
}

const QUOTES = "“”‘’'\"`";
const LEADING_MARKS = new RegExp(`^[\\s${QUOTES}]+`);
const TRAILING_MARKS = new RegExp(`[\\s${QUOTES}。.,，:：;；]+$`);

/** Comparison form of a quoted term: trimmed, lower-cased, outer quotes and stops removed. */
export function normalizeForCompare(text: string): string {
  return text.trim().toLowerCase().replace(LEADING_MARKS, "").replace(TRAILING_MARKS, "").replace(/\s+/g, " ");
}

const TERMINOLOGY_CATEGORY = /terminolog|术语|用語|용어|terminología/i;
const FLUENCY_CATEGORY = /fluency|流畅|流利|可读|lesbarkeit|flüssigkeit/i;
const SOURCE_ERROR_CATEGORY = /source\s*error|原文错误|原文の問題|원문 오류|ausgangstextfehler|erreur dans le texte source|error en el texto de origen/i;
const MESSAGE_NOISE = /[\s“”‘’'"`。.,，:：;；!?！？()（）[\]{}<>《》【】_-]/gu;
const NO_ISSUE_MESSAGES = new Set([
  "符合要求",
  "翻译正确",
  "译文正确",
  "没有问题",
  "未发现问题",
  "无问题",
  "meets requirements",
  "is correct",
  "no issue",
  "no issues",
  "without error",
]);
const GENERIC_FLUENCY = [
  /句子结构.{0,8}(?:复杂|较长).{0,16}(?:理解|可读|流畅)/u,
  /(?:target\s*)?sentence structure.{0,12}complex.{0,24}(?:readability|understand)/u,
  /satzstruktur.{0,16}komplex.{0,24}(?:verständ|lesbar)/u,
];
const Q = `[${QUOTES}]?`;
const SELF_CONTRADICTION = [
  new RegExp(`应翻译为\\s*${Q}(.+?)${Q}\\s*[，,]?\\s*而不是\\s*${Q}(.+?)${Q}\\s*(?:[。.]|$)`, "u"),
  new RegExp(`should be translated as\\s*${Q}(.+?)${Q}\\s*,?\\s*(?:instead of|rather than)\\s*${Q}(.+?)${Q}\\s*(?:\\.|$)`, "iu"),
];
const QUOTED = `[${QUOTES}「『«„]([^${QUOTES}」』»“]+)[${QUOTES}」』»“]`;
const REQUIRED_TARGET = new RegExp(`(?:应翻译为|应译为|应翻译成|应译成|映射|should map to|should be translated as)[:：]?\\s*${QUOTED}`, "iu");
const NAMED_SOURCE_TERM = new RegExp(`(?:源术语|术语|source term|term)[:：]?\\s*${QUOTED}`, "giu");
const INVENTED_OMISSION = new RegExp(`(?:缺少术语|缺少|遗漏了|遗漏|target omits)[:：]?\\s*${QUOTED}`, "iu");
const CJK = /[\u3400-\u9fff]/u;
const MARKUP_TAG = /<[^>]+>/g;

function countOccurrences(haystack: string, needle: string): number {
  if (needle === "") return 0;
  let count = 0;
  for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) count += 1;
  return count;
}

function terminologyUnsupported(issue: AiIssueCandidate, segment: SegmentTexts, terms: readonly TermMatcher[]): boolean {
  const highlight = issue.sourceHighlight ?? "";
  return !terms.some((matcher) => {
    const source = matcher.term.source;
    if (!matcher.inSource(segment.source)) return false;
    // A regular-expression term is also matched as a pattern against the message.
    if (issue.message.includes(source) || matcher.inSource(issue.message)) return true;
    if (highlight === "") return false;
    return highlight.includes(source) || source.includes(highlight) || matcher.inSource(highlight);
  });
}

function isGenericFluency(issue: AiIssueCandidate, suggestion: string): boolean {
  if (suggestion !== "" || !FLUENCY_CATEGORY.test(issue.category)) return false;
  const message = issue.message.toLowerCase();
  return GENERIC_FLUENCY.some((pattern) => pattern.test(message));
}

function contradictsItself(message: string): boolean {
  for (const pattern of SELF_CONTRADICTION) {
    const match = pattern.exec(message);
    if (match && normalizeForCompare(match[1]) === normalizeForCompare(match[2])) return true;
  }
  return false;
}

function terminologyAlreadyMet(issue: AiIssueCandidate, segment: SegmentTexts, terms: readonly TermMatcher[]): boolean {
  if (!/terminolog|术语/i.test(issue.category)) return false;
  const required = REQUIRED_TARGET.exec(issue.message);
  if (!required) return false;
  const highlight = issue.sourceHighlight ?? "";
  const candidates = [highlight];
  for (const match of issue.message.matchAll(NAMED_SOURCE_TERM)) candidates.push(match[1]);
  for (const matcher of terms) {
    const term = matcher.term;
    if (issue.message.includes(term.source) || (highlight !== "" && highlight.includes(term.source))) {
      candidates.push(term.source, ...(term.sourceVariants ?? []));
    }
  }
  const normalized = candidates.map(normalizeForCompare).filter((text) => text !== "");
  const source = normalizeForCompare(segment.source.replace(MARKUP_TAG, ""));
  let found = 0;
  for (const candidate of normalized) {
    const count = countOccurrences(source, candidate);
    if (count > 1) return false;
    found += count;
  }
  if (found === 0) return false;
  const target = normalizeForCompare(required[1]);
  return target.length >= 2 && normalizeForCompare(segment.target).includes(target);
}

function inventsOmission(message: string, segment: SegmentTexts): boolean {
  const match = INVENTED_OMISSION.exec(message);
  if (!match) return false;
  const quoted = match[1].trim();
  return CJK.test(quoted) && !segment.source.includes(quoted);
}

/**
 * The finding as shown, or null when it is a known kind of false positive. Highlights
 * that are not exact substrings of the segment are emptied; a source error keeps no
 * suggestion; a suggestion that is a fragment of a long target is dropped.
 */
export function sanitizeAiIssue(issue: AiIssueCandidate, segment: SegmentTexts, terms: readonly TermMatcher[]): AiIssueCandidate | null {
  const message = (issue.message ?? "").trim();
  const suggestion = (issue.suggestion ?? "").trim();
  const sourceHighlight = (issue.sourceHighlight ?? "").trim();
  const targetHighlight = (issue.targetHighlight ?? "").trim();
  const category = issue.category ?? "";
  const trimmed = { ...issue, message, suggestion, sourceHighlight, targetHighlight, category };

  if (TERMINOLOGY_CATEGORY.test(category) && terminologyUnsupported(trimmed, segment, terms)) return null;
  if (message.replace(MESSAGE_NOISE, "").length < 4) return null;
  const bare = message.toLowerCase().replace(/[。.!！]+$/u, "").trim();
  if (NO_ISSUE_MESSAGES.has(bare)) return null;
  if (isGenericFluency(trimmed, suggestion)) return null;
  if (contradictsItself(message)) return null;
  if (terminologyAlreadyMet(trimmed, segment, terms)) return null;
  if (inventsOmission(message, segment)) return null;
  const target = segment.target.trim();
  if (suggestion !== "" && suggestion === target) return null;
  if (sourceHighlight !== "" && sourceHighlight === targetHighlight) return null;
  if (suggestion !== "" && suggestion === sourceHighlight) return null;

  const fragment = target.length >= 80 && suggestion.length < 40 && suggestion.length < target.length * 0.3;
  return {
    ...trimmed,
    suggestion: SOURCE_ERROR_CATEGORY.test(category) || fragment ? "" : suggestion,
    sourceHighlight: sourceHighlight !== "" && segment.source.includes(sourceHighlight) ? sourceHighlight : "",
    targetHighlight: targetHighlight !== "" && segment.target.includes(targetHighlight) ? targetHighlight : "",
  };
}

const CATEGORY_CLASSES: readonly [keyof AiCategoryNames, (text: string) => boolean][] = [
  ["terminology", (t) => /terminolog|术语/.test(t)],
  ["grammar", (t) => /grammar|spelling|语法|拼写/.test(t)],
  ["omission", (t) => /omission|addition|遗漏|增译/.test(t)],
  ["fluency", (t) => /fluency|readability|流畅|可读/.test(t)],
  ["source", (t) => (t.includes("source") && t.includes("error")) || t.includes("原文错误")],
  ["punctuation", (t) => /punctuation|spacing|标点|空格/.test(t)],
  ["style", (t) => /tone|style|语气|风格/.test(t)],
  ["accuracy", (t) => /accuracy|mistranslation|准确|误译/.test(t)],
];

const QM = `['“”"]`;
const TERM_USED = new RegExp(`^source term ${QM}(.+?)${QM} should map to ${QM}(.+?)${QM}, but (?:${QM}(.+?)${QM} was used|translated as ${QM}(.+?)${QM})\\.?$`, "i");
const TERM_MISSING = new RegExp(`^source term ${QM}(.+?)${QM} should map to ${QM}(.+?)${QM}, but ${QM}(.+?)${QM} is missing\\.?$`, "i");

type Shapes = { used: (a: string, b: string, c: string) => string; missing: (a: string, b: string) => string };
const TERM_MESSAGES: Partial<Record<string, Shapes>> = {
  zh: { used: (a, b, c) => `源术语“${a}”应译为“${b}”，当前使用了“${c}”。`, missing: (a, b) => `源术语“${a}”应译为“${b}”，但译文中未找到该术语。` },
  de: {
    used: (a, b, c) => `Der Ausgangsbegriff „${a}“ ist mit „${b}“ vorgegeben; verwendet wurde „${c}“.`,
    missing: (a, b) => `Der Ausgangsbegriff „${a}“ ist mit „${b}“ vorgegeben, fehlt aber im Zieltext.`,
  },
  ja: {
    used: (a, b, c) => `原文の用語「${a}」は「${b}」と訳す必要がありますが、「${c}」が使用されています。`,
    missing: (a, b) => `原文の用語「${a}」は「${b}」と訳す必要がありますが、訳文に見当たりません。`,
  },
  ko: {
    used: (a, b, c) => `원문 용어 “${a}”은(는) “${b}”(으)로 번역해야 하지만 “${c}”이(가) 사용되었습니다.`,
    missing: (a, b) => `원문 용어 “${a}”은(는) “${b}”(으)로 번역해야 하지만 번역문에 없습니다.`,
  },
  fr: {
    used: (a, b, c) => `Le terme source « ${a} » doit être traduit par « ${b} », mais « ${c} » a été utilisé.`,
    missing: (a, b) => `Le terme source « ${a} » doit être traduit par « ${b} », mais ce terme est absent du texte cible.`,
  },
  es: {
    used: (a, b, c) => `El término de origen «${a}» debe traducirse como «${b}», pero se ha utilizado «${c}».`,
    missing: (a, b) => `El término de origen «${a}» debe traducirse como «${b}», pero no aparece en el texto de destino.`,
  },
};

export function localizeAiIssue<T extends AiIssueCandidate>(issue: T, uiLang: string): T {
  const lang = isUiLanguage(uiLang) ? uiLang : "en";
  const categoryText = (issue.category ?? "").trim();
  const lowered = categoryText.toLowerCase();
  const cls = CATEGORY_CLASSES.find(([, test]) => test(lowered))?.[0];
  const category = cls ? resultsTexts[lang].categories[cls] : categoryText;
  let message = issue.message;
  const shapes = TERM_MESSAGES[lang];
  if (shapes) {
    const missing = TERM_MISSING.exec(message.trim());
    const used = missing ? null : TERM_USED.exec(message.trim());
    if (missing) message = shapes.missing(missing[1], missing[2]);
    else if (used) message = shapes.used(used[1], used[2], used[3] ?? used[4]);
  }
  return { ...issue, category, message };
}
