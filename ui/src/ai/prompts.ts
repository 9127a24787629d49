// The texts the AI review sends: the system prompt (from the template page asset or the
// built-in prompt), the check category lines, the output-language rule and the verifier
// prompt of the Azure second pass.
import { checkPageTexts, resultsTexts, isUiLanguage } from "../i18n";
import { getLanguageName } from "../document/languages";
import type { AiTerm } from "./terms";

export const PROMPT_TEMPLATE_PATH = "check-qa-prompt.txt";

export interface AiCategoryFlags {
  accuracy?: boolean;
  grammar?: boolean;
  terminology?: boolean;
  spacing?: boolean;
  omissions?: boolean;
  fluency?: boolean;
  tone?: boolean;
  sourceErrors?: boolean;
}

export interface PromptInput {
  /** The template's text, trimmed; null uses the built-in prompt. */
  filePrompt: string | null;
  translationDomain: string;
  sourceLang: string;
  targetLang: string;
  customPrompt: string;
  qaSettings: AiCategoryFlags;
  regexTerminology: boolean;
  uiLang: string;
}

/** Fetches the template once; a failure or an empty file gives null. */
export async function loadPromptTemplate(fetchText: (path: string) => Promise<string> = defaultFetch): Promise<string | null> {
  try {
    const text = (await fetchText(PROMPT_TEMPLATE_PATH)).trim();
    return text === "" ? null : text;
  } catch {
    return null;
  }
}

async function defaultFetch(path: string): Promise<string> {
  const response = await fetch(path);
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.text();
}

export function domainEnglishName(domain: string): string {
  const texts = checkPageTexts.en as unknown as Record<string, string>;
  return Object.hasOwn(texts, domain) && domain.startsWith("domain_") ? texts[domain] : texts.domain_general;
}

export function outputLanguageName(uiLang: string): string {
  return resultsTexts[isUiLanguage(uiLang) ? uiLang : "en"].outputLanguage;
}

export function outputLanguageRule(uiLang: string): string {
  return (
    `MANDATORY OUTPUT LANGUAGE: Write every category, message, and summary value in ${outputLanguageName(uiLang)}. ` +
    "Do not choose the output language from the source language, target language, examples, or earlier messages. " +
    "Keep suggestion in the target language, and copy sourceHighlight/targetHighlight verbatim from their respective segments. " +
    "Exact quoted source or target terms may remain in their original language."
  );
}

const CATEGORY_LINES: readonly (readonly [keyof AiCategoryFlags, string])[] = [
  ["accuracy", "1. Mistranslations or inaccuracies (REPORT ONLY if the meaning is clearly wrong or key information is lost. Do NOT report stylistic variations, alternative phrasings, or equally valid choices)."],
  ["grammar", "2. Grammar and spelling (REPORT ONLY genuine spelling mistakes or grammar that is objectively wrong. Do NOT report style choices, regional variants, or alternative but acceptable grammar structures)."],
  ["terminology", "3. Terminology consistency (Report ONLY if a term from the list is translated differently. If the term is correct, do NOT report other stylistic issues in the same segment)."],
  ["spacing", "4. Spacing and punctuation (REPORT ONLY if a missing or incorrect punctuation mark changes the meaning or makes the text unreadable. Do NOT report differences in punctuation style that are both acceptable)."],
  ["omissions", "5. Omissions or additions (Report ONLY if key factual information is missing or added. Do NOT report if the same meaning is conveyed with different words)."],
  ["fluency", "6. Fluency and naturalness (REPORT ONLY if the translation is genuinely hard to understand or ungrammatical. Do NOT report alternative phrasings that are equally natural)."],
  ["tone", "7. Tone and style consistency (Report ONLY if the tone is seriously inconsistent within the same document. Do NOT report acceptable variations)."],
  ["sourceErrors", "8. Source text errors (Report ONLY if you find a clear typo or factual error in the ORIGINAL source text. Do NOT report subtle style issues in the source)."],
];

export function checkCategoryLines(flags: AiCategoryFlags): string[] {
  return CATEGORY_LINES.filter(([flag]) => flags[flag] === true).map(([, line]) => line);
}

function instructionsBlock(customPrompt: string): string {
  if (customPrompt.trim() === "") return "";
  return `\nAdditional User Instructions (Follow these strictly to avoid false positives or handle specific rules):\n${customPrompt}`;
}

function templateTerminology(terms: readonly AiTerm[]): string {
  if (terms.length === 0) return "";
  const lines = terms.map((term) => `- "${term.source}" maps to "${term.target}"`);
  return `\nTerminology List (Expected mappings; verify context and valid language variants before reporting):\n${lines.join("\n")}`;
}

function builtInTerminology(terms: readonly AiTerm[]): string {
  if (terms.length === 0) return "";
  const lines = terms.map((term) => `- "${term.source}" must be translated as "${term.target}"`);
  return `\nTerminology List (Strict Consistency Required - Replace exact source terms with target terms):\n${lines.join("\n")}`;
}

const PLACEHOLDER = /\{(domain|sourceLang|targetLang|terminology|customInstructions|language)\}/g;

/**
 * Fills the template's placeholders in one pass over the template, the first occurrence
 * of each. Filled-in text is never read again, so a term or instruction holding
 * "{language}" stays as written; a replacer function keeps "$" sequences literal.
 */
function fillTemplate(template: string, values: Readonly<Record<string, string>>): string {
  const filled = new Set<string>();
  return template.replace(PLACEHOLDER, (placeholder, name: string) => {
    if (filled.has(name)) return placeholder;
    filled.add(name);
    return values[name];
  });
}

export function buildReviewPrompt(input: PromptInput, terms: readonly AiTerm[]): string {
  const domain = domainEnglishName(input.translationDomain);
  const sourceName = getLanguageName(input.sourceLang, "en");
  const targetName = getLanguageName(input.targetLang, "en");
  if (input.filePrompt !== null) {
    return fillTemplate(input.filePrompt, {
      domain,
      sourceLang: sourceName,
      targetLang: targetName,
      terminology: templateTerminology(terms),
      customInstructions: instructionsBlock(input.customPrompt),
      language: outputLanguageName(input.uiLang),
    });
  }
  return builtInPrompt(input, terms, domain, sourceName, targetName);
}

function builtInPrompt(input: PromptInput, terms: readonly AiTerm[], domain: string, sourceName: string, targetName: string): string {
  const regex = input.regexTerminology && terms.length > 0;
  const tail: readonly [string, string][] = [
    ["HIGHLIGHTING", "Highlight the absolute minimal substring that shows the error: never whole clauses, always under 30 characters."],
    ["CONTEXT", "Segments may be split across IDs. Do NOT report errors for incomplete sentences if the segment ends with a conjunction or colon."],
    ["", outputLanguageRule(input.uiLang)],
    [
      "SEVERITY",
      "Follow the international MQM quality metric standard and use only the lowercase words critical, major, minor or info. critical: blocker defects, inverted meaning, fatal numeric errors or omissions, empty or untranslated segments. major: serious mistranslation, terminology violation, meaning-distorting grammar. minor: non-critical grammar, word order or punctuation. info: reference hints only. Never report stylistic preferences or valid alternative wordings.",
    ],
    ["CONCISENESS", "Keep messages under 200 chars."],
    ["NO REPETITION", "Do not report the same issue multiple times for the same segment."],
  ];
  // After the regular-expression rule (4) the rest read 4a to 9f, else 4 to 9.
  const numbers = regex ? ["4a", "5b", "6c", "7d", "8e", "9f"] : ["4", "5", "6", "7", "8", "9"];
  // The output-language rule starts with its own name.
  const tailLines = tail.map(([name, body], index) => (name === "" ? `${numbers[index]}. ${body}` : `${numbers[index]}. ${name}: ${body}`));
  const lines = [
    `You are a professional Translation QA expert in the ${domain} field. Your task is to find clear errors in the translation taking into account the domain's specific terminology and stylistic conventions.`,
    ...checkCategoryLines(input.qaSettings),
    "",
    `Source: ${sourceName}`,
    `Target: ${targetName}`,
    builtInTerminology(terms),
    instructionsBlock(input.customPrompt),
    "",
    "STRICT RULES:",
    "1. SUBSTANTIVE ERRORS ONLY: Report only translations that are objectively wrong or change the meaning, never a valid alternative.",
    "2. NO FALSE POSITIVES: Being overly strict is WORSE than missing a subtle issue. When in doubt, do NOT report.",
    "3. NO UNNECESSARY STYLISTIC ADVICE: Do not suggest synonyms, smoother wording or punctuation preferences for a correct translation.",
    "3a. TWO-PASS CHECK: First check factual fidelity, then check target-language grammar separately; report the visible defect.",
    "3b. GRAMMAR: Report grammar only when the violated rule can be named and a complete grammatical replacement given.",
    "3c. GERMAN TARGETS: Check word order after obwohl/wenn/dass/ohne dass, reflexive verbs, dative government and complete modal and passive forms.",
    "3d. TERMINOLOGY IN CONTEXT: Accept inflected and compounded forms; report only when the target truly uses a different term or omits it.",
    regex
      ? "4. REGEX TERMINOLOGY: The source terms in the terminology list are Regular Expressions. Match the source text using these patterns and verify if the target contains the specified translation."
      : "",
    ...tailLines,
  ];
  return lines.join("\n");
}

export interface VerifierCandidate {
  segmentId: string;
  [key: string]: unknown;
}

export function buildVerifierPrompt(
  candidates: readonly VerifierCandidate[],
  segmentsById: ReadonlyMap<string, { source: string; target: string }>,
  terms: readonly AiTerm[],
  outputLanguage: string,
): string {
  const glossary =
    terms.length === 0
      ? ["(No glossary entries apply to these candidates.)"]
      : terms.map((term) => `- ${JSON.stringify(term.source)} -> ${JSON.stringify(term.target)}`);
  const example = JSON.stringify({
    decisions: [
      {
        candidateId: "C1",
        keep: true,
        category: "...",
        message: "...",
        suggestion: "complete target or empty",
        sourceHighlight: "exact source substring",
        targetHighlight: "exact target substring",
      },
    ],
  });
  const blocks = candidates.map((candidate, index) => {
    const segment = segmentsById.get(candidate.segmentId) ?? { source: "", target: "" };
    return [
      `[Candidate C${index + 1}]`,
      `Source: ${JSON.stringify(segment.source)}`,
      `Target: ${JSON.stringify(segment.target)}`,
      `Proposed issue: ${JSON.stringify(candidate)}`,
    ].join("\n");
  });
  return [
    "You are the final precision gate for translation QA. Review candidate issues produced by another model. False positives are more harmful than missed minor issues.",
    "",
    "For every candidate, return one decision. Set keep=false if the proposed issue is unsupported, already expressed in the target, merely a synonym/style preference, an acceptable patent convention, or based on correcting the target beyond the source.",
    "",
    "STRICT VERIFICATION RULES",
    "1. Re-read the source and the target yourself; never trust the proposed diagnosis.",
    "2. Keep an omission only when the meaning is genuinely absent from the target.",
    "3. Keep a terminology issue only when the exact mapping is in the supplied glossary.",
    "4. Patent conventions are acceptable: German \"Patentansprüche\" as \"权利要求书\", \"GEBIET DER ERFINDUNG\" as \"技术领域\", \"Unteransprüche\" as \"从属权利要求\", and Chinese claims repeating a component as \"该……\" or \"所述……\".",
    "5. Do not force synonym distinctions such as 可能/可行, 作用/效果, 回路/循环, 电机/电动机器 or 机器/电机.",
    "6. A target that faithfully keeps a suspicious source number, typo or wording stays only as category \"source error\" with an empty suggestion.",
    "7. Diagnose the visible defect; when keeping a candidate for another error, rewrite its category, message, suggestion and highlights.",
    "8. A target-error suggestion is the complete corrected target segment with no unrelated changes.",
    "9. Highlights are exact substrings; the target highlight is the existing wrong text.",
    "10. If uncertain, set keep=false.",
    "",
    "Applicable glossary:",
    ...glossary,
    "",
    `Write retained category/message/suggestion in ${outputLanguage}. Respond only as JSON:`,
    example,
    "",
    "Candidates:",
    blocks.join("\n\n"),
  ].join("\n");
}
