// German term variants: a multiword term turned into a pattern that accepts the forms it
// takes in running text (genitive and plural of the head noun, adjective endings,
// definite/indefinite article swaps). The pattern's body replaces the term's text; the
// full pattern (with its word-boundary wrapper) goes into germanSourcePattern or
// germanTargetPattern, which the rule engine uses when that side is German.
import { termKey, type TermEntry } from "./model";

export interface GermanVariantOptions {
  genitive: boolean;
  adjectives: boolean;
  articles: boolean;
}

export const DEFAULT_GERMAN_OPTIONS: GermanVariantOptions = { genitive: true, adjectives: true, articles: true };

export type NounClass = "s" | "s-es" | "none" | "en" | "n" | "name" | "plural-n";
export type ProposalStatus = "ready" | "review" | "skipped";

export interface PreviewPart {
  text: string;
  added: boolean;
}

export interface GermanPatternProposal {
  pattern: string;
  body: string;
  status: ProposalStatus;
  reason: string;
  noun: string;
  rule: NounClass | null;
  words: string[];
  previewParts: PreviewPart[];
  adjectiveChanges: string[];
  needsNounReview: boolean;
}

export type PatternSide = "source" | "target";

export interface GermanPatternChange {
  id: string;
  text: string;
  replacementText: string;
  side: PatternSide;
  pattern: string;
}

// Reasons, compared by the preview panel.
export const REASON_LANGUAGE_MARKER = "术语表语言标记不处理";
export const REASON_SINGLE_WORD = "单词术语不处理";
export const REASON_ALREADY_PATTERN = "已有正则或特殊表达式，保留原样";
export const REASON_ALREADY_INFLECTED = "主体名词已有变化词尾，保留原样";
export const REASON_NO_CHANGE = "无需添加规则";
export const REASON_HAS_PATTERN = "已有词形规则，保留原样";
export const REASON_NO_HEAD_NOUN = "未能确定主体名词";
export const REASON_ADJECTIVE_ENDING = "需确认已有形容词词尾";
export const REASON_INVALID_REGEX = "正则无效";
export const REASON_READY = "可应用";
export const nounReviewReason = (noun: string) => `需确认“${noun}”的词形`;

export const PATTERN_PREFIX = "(?<![\\p{L}\\p{M}\\p{N}_])(?:";
export const PATTERN_SUFFIX = ")(?![\\p{L}\\p{M}\\p{N}_])";

const FUNCTION_WORDS = new Set<string>([
  "der", "des", "dem", "den", "die", "das", "ein", "einer", "eines", "einem", "einen", "es", "er", "wer", "wen",
  "wem", "deren", "dessen", "derer", "ferner", "aber", "oder", "weder", "sondern", "immer", "wiederum", "gestern",
  "morgen", "oben", "unten", "innen", "außen", "neben", "gegen", "wegen", "ohne", "während", "seit", "binnen", "bis",
  "als", "wie",
]);
for (const stem of ["ein", "kein", "mein", "dein", "sein", "ihr", "unser", "euer", "eur", "jed", "welch", "solch", "dies", "jen"]) {
  for (const ending of ["", "e", "er", "en", "em", "es"]) FUNCTION_WORDS.add(stem + ending);
}

const STOP_WORDS = new Set<string>([
  "zur", "zum", "zu", "für", "mit", "von", "vom", "aus", "im", "in", "am", "an", "auf", "durch", "bei", "beim", "über",
  "unter", "nach", "vor", "zwischen", "einer", "eines", "der", "des", "dem", "den", "ein", "eine",
]);

const NOUN_CLASSES: Record<string, NounClass> = {
  verfahren: "s", rahmen: "s", körper: "s", träger: "s", motor: "s", sensor: "s", system: "s", intervall: "s",
  teil: "s-es", abschnitt: "s-es", stab: "s-es", sprung: "s-es", wert: "s-es",
  platte: "none", lehne: "none", struktur: "none", achse: "none", welle: "none", fläche: "none", feder: "none",
  mutter: "none", mechanismus: "none", modus: "none", kasus: "none", werten: "none", konstante: "none",
  koordinaten: "none", koordinate: "none", länge: "none",
  patient: "en", automat: "en",
  zeuge: "n",
  name: "name",
  werte: "plural-n",
};

// Ties in length go to the earlier key of this order.
const NOUN_KEY_ORDER = [
  "verfahren", "rahmen", "körper", "träger", "motor", "sensor", "system", "teil", "abschnitt", "stab", "sprung",
  "platte", "lehne", "struktur", "achse", "welle", "fläche", "feder", "mutter", "mechanismus", "modus", "kasus",
  "patient", "automat", "zeuge", "name", "wert", "werte", "werten", "intervall", "konstante", "koordinaten",
  "koordinate", "länge",
];

const NONE_SUFFIXES = ["ismus", "ung", "heit", "keit", "schaft", "tion", "sion", "ität"];

const NOUN_ENDINGS: Record<NounClass, string> = {
  s: "(?:s|e[sn]?)?",
  "s-es": "(?:s|e[sn]?)?",
  n: "n?",
  "plural-n": "n?",
  en: "(?:en)?",
  name: "(?:n|ns)?",
  none: "",
};

const CLASS_TAKES: Record<NounClass, readonly string[]> = {
  s: ["s"],
  "s-es": ["s", "es"],
  n: ["n"],
  en: ["en"],
  name: ["n", "ns"],
  "plural-n": ["n"],
  none: [],
};

const ARTICLE_SWAPS: Record<string, string> = { einer: "der", der: "einer", eines: "des", des: "eines" };

const WORD_PATTERN = /[\p{L}\p{M}]+(?:-[\p{L}\p{M}]+)*/gu;
const SPECIAL_CHARACTERS = /[\\[\]{}()?*+|^$]/;
const REGEX_CHARACTERS = /[\\^$.*+?()[\]{}|]/;
const HYPHENATED_ADJECTIVE = /^\p{Lu}-\p{Ll}[\p{Ll}\p{M}]*e[rnms]?$/u;
const PLAIN_ADJECTIVE = /^[a-zäöü][\p{L}\p{M}-]*e[rnms]?$/u;

const germanLower = (text: string) => text.toLocaleLowerCase("de");

/** The text with the characters a pattern treats specially escaped ("-" stays: Unicode mode refuses "\-"). */
export function escapeRegexText(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, "\\$&");
}

/** The class of a noun: the whole word, else its longest known ending, else a known suffix. */
export function nounClassOf(word: string): NounClass | null {
  const lower = germanLower(word);
  if (Object.hasOwn(NOUN_CLASSES, lower)) return NOUN_CLASSES[lower];
  let best: string | null = null;
  for (const key of NOUN_KEY_ORDER) {
    if (lower.endsWith(key) && (best === null || key.length > best.length)) best = key;
  }
  if (best !== null) return NOUN_CLASSES[best];
  if (NONE_SUFFIXES.some((suffix) => lower.endsWith(suffix))) return "none";
  return null;
}

/** Whether a word already carries an ending its stem's class takes (Verfahrens, Teiles). */
export function hasInflectedEnding(word: string): boolean {
  if (nounClassOf(word) !== null) return false;
  const lower = germanLower(word);
  for (const ending of ["es", "s", "en", "n", "ns"]) {
    if (!lower.endsWith(ending) || lower.length <= ending.length) continue;
    const stemClass = nounClassOf(word.slice(0, word.length - ending.length));
    if (stemClass !== null && CLASS_TAKES[stemClass].includes(ending)) return true;
  }
  return false;
}

export function looksLikeRegex(text: string): boolean {
  return REGEX_CHARACTERS.test(text);
}

function compiles(pattern: string): boolean {
  try {
    new RegExp(pattern, "u");
    return true;
  } catch {
    return false;
  }
}

/** The wrapped pattern of a body, or nothing when the body is blank or does not compile. */
export function wrapTermPattern(body: string): string | undefined {
  if (!body.trim()) return undefined;
  const wrapped = PATTERN_PREFIX + body.replace(/\s+/g, "\\s+") + PATTERN_SUFFIX;
  return compiles(body) && compiles(wrapped) ? wrapped : undefined;
}

/** How a pattern is shown and searched: its body, with "\s+" as one space. */
export function patternDisplayText(pattern: string | undefined, fallback: string): string {
  if (!pattern) return fallback;
  const inner =
    pattern.startsWith(PATTERN_PREFIX) && pattern.endsWith(PATTERN_SUFFIX) && pattern.length >= PATTERN_PREFIX.length + PATTERN_SUFFIX.length
      ? pattern.slice(PATTERN_PREFIX.length, pattern.length - PATTERN_SUFFIX.length)
      : pattern;
  return inner.replace(/\\s\+/g, " ");
}

/** The pattern a term keeps after its text was edited: the old one, a new one, or none. */
export function rederiveGermanPattern(oldPattern: string | undefined, newText: string): string | undefined {
  if (!oldPattern) return undefined;
  if (patternDisplayText(oldPattern, "") === newText) return oldPattern;
  if (SPECIAL_CHARACTERS.test(newText)) return wrapTermPattern(newText);
  return undefined;
}

interface WordSpan {
  text: string;
  start: number;
  end: number;
}

function isAdjective(word: string): boolean {
  if (FUNCTION_WORDS.has(word) || STOP_WORDS.has(word)) return false;
  return PLAIN_ADJECTIVE.test(word) || HYPHENATED_ADJECTIVE.test(word);
}

function skipped(text: string, reason: string, noun = "", rule: NounClass | null = null): GermanPatternProposal {
  return {
    pattern: "",
    body: text,
    status: "skipped",
    reason,
    noun,
    rule,
    words: [],
    previewParts: [{ text, added: false }],
    adjectiveChanges: [],
    needsNounReview: false,
  };
}

export function generateGermanTermPattern(
  input: string,
  options: GermanVariantOptions = DEFAULT_GERMAN_OPTIONS,
): GermanPatternProposal {
  const text = input.trim();
  if (/^\s*>>/.test(text) && text.indexOf("<<", text.indexOf(">>") + 2) >= 0) return skipped(text, REASON_LANGUAGE_MARKER);
  const words: WordSpan[] = [...text.matchAll(WORD_PATTERN)].map((m) => ({
    text: m[0],
    start: m.index ?? 0,
    end: (m.index ?? 0) + m[0].length,
  }));
  if (words.length < 2) return skipped(text, REASON_SINGLE_WORD);
  if (SPECIAL_CHARACTERS.test(text)) return skipped(text, REASON_ALREADY_PATTERN);

  // The head noun: the first capitalised word before any stop word.
  let headIndex = -1;
  let stopMet = false;
  for (let i = 0; i < words.length; i += 1) {
    const word = words[i].text;
    if (STOP_WORDS.has(germanLower(word))) {
      stopMet = true;
      break;
    }
    if (/^[A-ZÄÖÜ]/.test(word) && germanLower(word) !== "ferner" && !HYPHENATED_ADJECTIVE.test(word)) {
      headIndex = i;
      break;
    }
  }
  const headWasLast = headIndex === words.length - 1;
  if (headWasLast) headIndex = -1;
  const head = headIndex >= 0 ? words[headIndex].text : "";

  if (options.genitive && head && hasInflectedEnding(head)) return skipped(text, REASON_ALREADY_INFLECTED, head);
  const rule = head ? nounClassOf(head) : null;
  const teCase = options.genitive && !!head && /te$/i.test(head);
  const needsNounReview = options.genitive && !headWasLast && !stopMet && !teCase && (!head || rule === null);

  const parts: PreviewPart[] = [];
  const push = (piece: string, added: boolean) => {
    if (!piece) return;
    const last = parts[parts.length - 1];
    if (last && last.added === added) last.text += piece;
    else parts.push({ text: piece, added });
  };
  let body = "";
  const changedWords: string[] = [];
  const adjectiveChanges: string[] = [];
  let cursor = 0;
  words.forEach((span, index) => {
    const between = escapeRegexText(text.slice(cursor, span.start));
    push(between, false);
    body += between;
    cursor = span.end;
    const word = span.text;
    const escaped = escapeRegexText(word);
    let pieces: PreviewPart[];
    if (options.articles && Object.hasOwn(ARTICLE_SWAPS, word)) {
      pieces = [
        { text: "(?:", added: true },
        { text: escaped, added: false },
        { text: `|${ARTICLE_SWAPS[word]})`, added: true },
      ];
    } else if (options.adjectives && isAdjective(word)) {
      const stem = /e[rnms]$/.test(word) ? word.slice(0, -1) : word;
      if (stem.length < word.length) adjectiveChanges.push(word);
      pieces = [
        { text: escapeRegexText(stem), added: false },
        { text: "[rnms]?", added: true },
      ];
    } else if (index === headIndex && teCase) {
      pieces = [
        { text: escapeRegexText(word.slice(0, -1)), added: false },
        { text: "(?:s|e[sn]?)?", added: true },
      ];
    } else if (index === headIndex && options.genitive && rule !== null) {
      pieces = [
        { text: escaped, added: false },
        { text: NOUN_ENDINGS[rule], added: true },
      ];
    } else {
      pieces = [{ text: escaped, added: false }];
    }
    const piece = pieces.map((p) => p.text).join("");
    if (piece !== escaped) changedWords.push(word);
    for (const p of pieces) push(p.text, p.added);
    body += piece;
  });
  const tail = escapeRegexText(text.slice(cursor));
  push(tail, false);
  body += tail;

  if (body === escapeRegexText(text)) return skipped(text, REASON_NO_CHANGE, head, rule);

  const pattern = wrapTermPattern(body) ?? "";
  let status: ProposalStatus = "ready";
  let reason = REASON_READY;
  if (needsNounReview) {
    status = "review";
    reason = head ? nounReviewReason(head) : REASON_NO_HEAD_NOUN;
  } else if (adjectiveChanges.length > 0) {
    status = "review";
    reason = REASON_ADJECTIVE_ENDING;
  }
  return { pattern, body, status, reason, noun: head, rule, words: changedWords, previewParts: parts, adjectiveChanges, needsNounReview };
}

/** Whether a language code names German ("de" or "de-…", any letter case). */
export function isGermanLanguage(code: string | null | undefined): boolean {
  const lower = (code ?? "").toLowerCase();
  return lower === "de" || lower.startsWith("de-");
}

function sortedUnique(list: readonly string[] | undefined): string[] {
  return [...new Set(list ?? [])].sort();
}

function dedupeKey(term: TermEntry): string {
  return JSON.stringify([
    term.source,
    term.target,
    term.germanSourcePattern ?? "",
    term.germanTargetPattern ?? "",
    term.fileId ?? "",
    term.fileName ?? "",
    term.caseSensitive ?? false,
    term.occurrencePolicy ?? "every",
    term.checkTargetWithoutSource ?? false,
    sortedUnique(term.sourceVariants),
    sortedUnique(term.targetVariants),
    sortedUnique(term.forbiddenTargets),
  ]);
}

/** The term list with the changes applied; entries the change made identical are merged. */
export function applyGermanPatterns(terms: readonly TermEntry[], changes: readonly GermanPatternChange[]): TermEntry[] {
  const byKey = new Map(changes.map((change) => [change.id, change]));
  const replacedKeys = new Set<string>();
  const updated = terms.map((term) => {
    const key = termKey(term);
    const change = byKey.get(key);
    const current = change?.side === "source" ? term.source : term.target;
    if (!change || current !== change.text) return { term, replaced: false };
    const next: TermEntry =
      change.side === "source"
        ? { ...term, id: key, source: change.replacementText, germanSourcePattern: change.pattern }
        : { ...term, id: key, target: change.replacementText, germanTargetPattern: change.pattern };
    replacedKeys.add(dedupeKey(next));
    return { term: next, replaced: true };
  });

  interface Kept {
    term: TermEntry;
    replaced: boolean;
    notes: string[];
  }
  const kept: Kept[] = [];
  const keptByKey = new Map<string, Kept>();
  for (const { term, replaced } of updated) {
    const key = dedupeKey(term);
    const earlier = keptByKey.get(key);
    if (earlier && replacedKeys.has(key)) {
      if (replaced && !earlier.replaced) earlier.term = term;
      earlier.replaced = earlier.replaced || replaced;
      earlier.notes.push(term.note ?? "");
      continue;
    }
    const entry: Kept = { term, replaced, notes: [term.note ?? ""] };
    kept.push(entry);
    if (!earlier) keptByKey.set(key, entry);
  }
  return kept.map(({ term, notes }) => {
    if (notes.length < 2) return term;
    const distinct = [...new Set(notes.filter((note) => note !== ""))];
    const merged: TermEntry = { ...term };
    if (distinct.length) merged.note = distinct.join("\n");
    else delete merged.note;
    return merged;
  });
}
