// The pages' side of the grammar check: which engine language a target language maps
// to, how segments are packed into paragraph blocks for the server, and how the
// server's matches become findings of the segments they touch. All lengths and offsets
// count UTF-16 code units, as the server's do.
import { callCommand, isDesktopShell } from "../bridge";
import { decodeXmlText } from "../results/text/tokenize";
import type { QAIssue, Segment } from "../results/model";

export const DEFAULT_DISABLED_CATEGORIES = "STYLE,REPETITIONS_STYLE";
export const GRAMMAR_PORT = 23580;
export const BLOCK_WEIGHT_LIMIT = 12_000;
const MAX_CANDIDATES = 5;
const DIRECT_REQUEST_TIMEOUT_MS = 45_000;
export const INVALID_RESULT_MESSAGE = "LanguageTool returned an invalid or incomplete check result";

export interface LanguageToolMatch {
  offset?: unknown;
  length?: unknown;
  message?: string;
  replacements?: { value?: string }[];
  rule?: { id?: string; issueType?: string; category?: { id?: string; name?: string } };
}

// ---------------------------------------------------------------------------
// Mark-up

const MARKUP_TAG = /<\/?[A-Za-z_][\w:.-]*(?:\s+(?:[^"'<>]|"[^"]*"|'[^']*')*)?\s*\/?>/g;

/** Every mark-up tag replaced by as many blanks as it has characters. */
export function stripMarkupTags(text: string | null | undefined): string {
  if (!text) return "";
  return text.replace(MARKUP_TAG, (tag) => " ".repeat(tag.length));
}

// ---------------------------------------------------------------------------
// Languages

function normalizeLanguage(language: string): string {
  return language.toLowerCase().trim().replace(/_/g, "-");
}

const prefixOf = (code: string) => code.split("-")[0].toLowerCase();

function familyOf(value: string): "de" | "en" | null {
  if (value.includes("german") || value.includes("德") || value.startsWith("de")) return "de";
  if (value.includes("english") || value.includes("英") || value.startsWith("en")) return "en";
  return null;
}

function preferredVariant(value: string, family: "de" | "en"): string | null {
  if (family === "de") {
    if (value.includes("austrian") || value === "de-at") return "de-at";
    if (value.includes("swiss") || value === "de-ch") return "de-ch";
    return null;
  }
  if (value.includes("british") || value === "en-gb") return "en-gb";
  if (value.includes("canadian") || value === "en-ca") return "en-ca";
  if (value.includes("australian") || value === "en-au") return "en-au";
  return null;
}

function fixedCode(value: string): string | null {
  if (value === "de-at" || value.includes("austrian")) return "de-AT";
  if (value === "de-ch" || value.includes("swiss")) return "de-CH";
  if (value.startsWith("de") || value.includes("german") || value.includes("德")) return "de-DE";
  if (value === "en-gb" || value.includes("british")) return "en-GB";
  if (value === "en-ca" || value.includes("canadian")) return "en-CA";
  if (value === "en-au" || value.includes("australian")) return "en-AU";
  if (value.startsWith("en") || value.includes("english") || value.includes("英")) return "en-US";
  return null;
}

/** The engine language code for a language name or code, or null. */
export function resolveLanguageToolLanguage(language: string | null | undefined, codes?: string[]): string | null {
  if (!language || !language.trim()) return null;
  const value = normalizeLanguage(language);
  if (!codes) return fixedCode(value);
  const exact = codes.find((code) => code.toLowerCase() === value);
  if (exact) return exact;
  const prefix = value.split("-")[0];
  if (/^[a-z]{2,3}$/.test(prefix)) {
    const sameLanguage = codes.find((code) => prefixOf(code) === prefix);
    if (sameLanguage) return sameLanguage;
  }
  const family = familyOf(value);
  if (!family) return null;
  const variant = preferredVariant(value, family);
  if (variant) {
    const preferred = codes.find((code) => code.toLowerCase() === variant);
    if (preferred) return preferred;
  }
  return codes.find((code) => prefixOf(code) === family) ?? null;
}

/** The language pack ("de") of the resolved engine code, or null. */
export function resolveLanguageToolPackCode(language: string | null | undefined, codes?: string[]): string | null {
  const resolved = resolveLanguageToolLanguage(language, codes);
  return resolved ? resolved.split(/[-_]/)[0].toLowerCase() : null;
}

export function isLanguageToolSupported(language: string | null | undefined, codes?: string[]): boolean {
  if (!language || !language.trim()) return false;
  if (codes) return resolveLanguageToolLanguage(language, codes) !== null;
  const value = language.toLowerCase().trim();
  return (
    value.startsWith("de") || value.startsWith("en") ||
    ["german", "德", "english", "英"].some((word) => value.includes(word))
  );
}

// ---------------------------------------------------------------------------
// Matches

const MAJOR_CATEGORIES = new Set(["GRAMMAR", "SORVANTIDE_GRAMMAR", "CONFUSED_WORDS", "SYNTAX", "AGREEMENT", "CASE"]);
const MINOR_CATEGORIES = new Set(["PUNCTUATION", "CASING", "TYPOGRAPHY", "WHITESPACE", "MISC"]);

export function languageToolSeverity(match: LanguageToolMatch): "major" | "minor" | "info" {
  const category = (match.rule?.category?.id ?? "").toUpperCase();
  const type = (match.rule?.issueType ?? "").toLowerCase();
  const rule = (match.rule?.id ?? "").toUpperCase();
  if (MAJOR_CATEGORIES.has(category) || type === "grammar" || type === "inconsistency" ||
      ["AGREEMENT", "VERB", "SUBORDINATE"].some((part) => rule.includes(part))) {
    return "major";
  }
  if (MINOR_CATEGORIES.has(category) || type === "whitespace") return "minor";
  if (category === "TYPOS" || type === "misspelling" || rule.includes("SPELL")) return "info";
  return "minor";
}

export function languageToolCategoryLabel(match: LanguageToolMatch): string {
  const label = match.rule?.category?.name || match.rule?.category?.id;
  return label ? `LanguageTool Offline · ${label}` : "LanguageTool";
}

function validSpan(match: LanguageToolMatch, textLength: number): { offset: number; length: number } | null {
  const { offset, length } = match;
  if (!Number.isInteger(offset) || !Number.isInteger(length)) return null;
  const start = offset as number;
  const size = length as number;
  if (start < 0 || size <= 0 || start + size > textLength) return null;
  return { offset: start, length: size };
}

const EXEMPT_NOUNS =
  "Richtung|Bewegungsrichtung|Orientierung|Achse|Ebene|Seite|Wand|Fläche|Oberfläche|Membran|Steuerung|Einheit|" +
  "Vorrichtung|Öffnung|Platte|Stützplatte|Baugruppe|Tastenbaugruppe|Schnittstelle|Leitung";
const EXEMPT_PARTICIPLES =
  "entgegengesetzten|abgewandten|zugewandten|zugeordneten|gegenüberliegenden|entsprechenden|benachbarten|" +
  "nachgeordneten|übergeordneten";
const EXEMPT_PHRASE = new RegExp(
  `^der\\s+der\\s+(?:[a-zäöüß]*(?:en|er)\\s+){0,2}(?:${EXEMPT_NOUNS})\\s+(?:(?:[A-Z]|\\d+)[\\p{L}\\p{N}]*\\s+)?` +
    `(?:${EXEMPT_PARTICIPLES})\\s+(?:${EXEMPT_NOUNS})(?![\\p{L}\\p{N}_])`,
  "u",
);

/** The repeated-word rule's "der der" where German patent text needs it. */
export function isGermanArticleRepeatExempt(match: LanguageToolMatch, text: string, languageCode?: string | null): boolean {
  if (match.rule?.id !== "GERMAN_WORD_REPEAT_RULE") return false;
  if (languageCode && !/^de(?:-|$)/i.test(languageCode)) return false;
  const span = validSpan(match, text.length);
  if (!span) return false;
  const matched = text.slice(span.offset, span.offset + span.length);
  if (!/^der\s+der$/i.test(matched)) return false;
  const before = text.slice(0, span.offset);
  const after = text.slice(span.offset + span.length);
  if (/(?:^|[^\p{L}\p{N}_])der\s+$/iu.test(before)) return false;
  if (/^\s+der(?![\p{L}\p{N}_])/iu.test(after)) return false;
  return EXEMPT_PHRASE.test(text.slice(span.offset));
}

/** The finding for one match in one segment's plain target, or null. */
export function languageToolMatchToIssue(
  match: LanguageToolMatch,
  segmentId: string,
  text: string,
  languageCode: string,
): QAIssue | null {
  const span = validSpan(match, text.length);
  if (!span || isGermanArticleRepeatExempt(match, text, languageCode)) return null;
  const highlight = text.slice(span.offset, span.offset + span.length);
  if (/[<>]/.test(highlight) && stripMarkupTags(highlight).trim() === "") return null;
  const candidates = (match.replacements ?? [])
    .map((replacement) => replacement?.value ?? "")
    .filter((value) => value !== "")
    .slice(0, MAX_CANDIDATES);
  const issue: QAIssue = {
    segmentId,
    origin: "languagetool",
    ltCategoryId: match.rule?.category?.id,
    ltRuleId: match.rule?.id,
    ltLanguage: languageCode,
    severity: languageToolSeverity(match),
    category: languageToolCategoryLabel(match),
    message: match.message ?? "",
    targetHighlight: highlight,
    targetHighlightIndex: span.offset,
  };
  if (candidates.length > 0) {
    issue.suggestion = candidates.join(", ");
    issue.candidates = candidates;
  }
  return issue;
}

// ---------------------------------------------------------------------------
// Segment texts and blocks

export interface SegmentEngineText {
  text: string;
  /** Per character of `text`: its position in the plain target, or null for a placeholder letter. */
  targetOffsets: (number | null)[];
}

const RAW_TAG = /<(\/?)([A-Za-z_][\w:.-]*)((?:\s+(?:[^"'<>]|"[^"]*"|'[^']*')*)?)\s*\/?>/g;
const FORMATTING_CTYPES = new Set(["bold", "italic", "superscript", "subscript", "underline", "strikethrough"]);
const PLACEHOLDER_NAMES = new Set(["x", "ph", "it", "equation", "math", "object"]);

function ctypeOf(attributes: string): string | null {
  const found = /(?:^|\s)ctype\s*=\s*(?:"([^"]*)"|'([^']*)')/.exec(attributes);
  return found ? (found[1] ?? found[2] ?? "") : null;
}

function isPlaceholderTag(name: string, attributes: string, selfClosing: boolean): boolean {
  if (!selfClosing) return false;
  const ctype = ctypeOf(attributes);
  if (ctype !== null && (FORMATTING_CTYPES.has(ctype) || ctype.startsWith("x-cf"))) return false;
  const local = name.slice(name.lastIndexOf(":") + 1).toLowerCase();
  return PLACEHOLDER_NAMES.has(local) || ctype === "x-equation";
}

/** The text sent for one segment: stand-alone placeholders read as the letter "X". */
export function buildLanguageToolSegmentText(target: string, rawTarget?: string | null): SegmentEngineText {
  const fallback = (): SegmentEngineText => {
    const text = stripMarkupTags(target);
    return { text, targetOffsets: Array.from({ length: text.length }, (_, i) => i) };
  };
  if (rawTarget === undefined || rawTarget === null) return fallback();
  let decoded = "";
  const placeholders: number[] = [];
  let last = 0;
  for (const tag of rawTarget.matchAll(RAW_TAG)) {
    decoded += decodeXmlText(rawTarget.slice(last, tag.index));
    last = (tag.index ?? 0) + tag[0].length;
    if (tag[1] === "" && isPlaceholderTag(tag[2], tag[3], /\/\s*>$/.test(tag[0]))) placeholders.push(decoded.length);
  }
  decoded += decodeXmlText(rawTarget.slice(last));
  if (decoded.trim() !== target) return fallback();

  const leading = decoded.length - decoded.trimStart().length;
  const end = leading + target.length;
  let text = "";
  const targetOffsets: (number | null)[] = [];
  for (let m = 0; m <= decoded.length; m++) {
    if (m >= leading && m <= end) {
      for (const position of placeholders) {
        if (position === m) {
          text += "X";
          targetOffsets.push(null);
        }
      }
    }
    if (m >= leading && m < end) {
      text += decoded[m];
      targetOffsets.push(m - leading);
    }
  }
  return { text, targetOffsets };
}

interface ParagraphGroup {
  key: string;
  fileName: string;
  members: { segment: Segment; position: number }[];
}

export interface SegmentRange {
  id: string;
  start: number;
  end: number;
  rawText: string;
  targetOffsets: (number | null)[];
}

export interface LanguageToolBlock {
  text: string;
  ranges: SegmentRange[];
}

const SENTENCE_END = /[.!?。！？]["'”’）)\]]*$/;
const CONNECTING_END =
  /(?:^|[^\p{L}\p{N}_])(?:und|oder|sowie|wobei|dass|ist|sind|wird|werden|kann|können|muss|müssen|soll|sollen|mit|von|für|auf|an|zu|über|durch|and|or|with|which|that|is|are|can|to|of)$/iu;

function paragraphKey(segment: Segment): string {
  if (segment.paragraphId) return segment.paragraphId;
  return segment.id.includes("_") ? segment.id.split("_")[0] : segment.id;
}

const isWholeNumber = (value: string) => /^\d+$/.test(value);

/** Whether S carries on the sentence that P left open. */
function continuesSentence(previous: { segment: Segment; position: number }, next: { segment: Segment; position: number }): boolean {
  const p = previous.segment;
  const s = next.segment;
  if (p.fileName !== s.fileName || next.position !== previous.position + 1) return false;
  if (isWholeNumber(p.displayId) && isWholeNumber(s.displayId) && Number(s.displayId) !== Number(p.displayId) + 1) return false;
  const f = stripMarkupTags(p.target).trim();
  const g = stripMarkupTags(s.target).trim();
  const source = p.source.trim();
  if (!/^\p{Ll}/u.test(g) || SENTENCE_END.test(f) || SENTENCE_END.test(source)) return false;
  if (/[:,;]$/.test(f) || CONNECTING_END.test(f)) return true;
  return /\p{Script=Han}/u.test(p.source) && source.length >= 12 && f.length >= 35;
}

export function groupParagraphs(segments: Segment[]): ParagraphGroup[] {
  const groups: ParagraphGroup[] = [];
  segments.forEach((segment, position) => {
    if (!segment.target.trim()) return;
    const member = { segment, position };
    const key = paragraphKey(segment);
    const current = groups[groups.length - 1];
    const opensGroup =
      !current ||
      segment.fileName !== current.fileName ||
      (key !== current.key && !continuesSentence(current.members[current.members.length - 1], member));
    if (opensGroup) {
      groups.push({ key, fileName: segment.fileName, members: [member] });
    } else {
      current.members.push(member);
      current.key = key;
    }
  });
  return groups;
}

/** Paragraph groups packed into blocks of at most 12,000 (a single heavier group stays whole). */
export function buildLanguageToolBlocks(segments: Segment[]): LanguageToolBlock[] {
  const checked = groupParagraphs(segments).filter((group) =>
    group.members.some(({ segment }) => /\p{L}/u.test(stripMarkupTags(segment.target))),
  );
  const packs: ParagraphGroup[][] = [];
  let weight = 0;
  for (const group of checked) {
    const groupWeight = group.members.reduce((sum, { segment }) => sum + segment.target.length + 1, 0);
    if (packs.length === 0 || (packs[packs.length - 1].length > 0 && weight + groupWeight > BLOCK_WEIGHT_LIMIT)) {
      packs.push([]);
      weight = 0;
    }
    packs[packs.length - 1].push(group);
    weight += groupWeight;
  }
  return packs.map((pack) => {
    let text = "";
    const ranges: SegmentRange[] = [];
    pack.forEach((group, index) => {
      if (index > 0) text += "\n\n";
      group.members.forEach(({ segment }, memberIndex) => {
        const engine = buildLanguageToolSegmentText(segment.target, segment.rawTarget);
        if (memberIndex > 0 && !/[ \n]$/.test(text) && !/^[ ,.;:!?]/.test(engine.text)) text += " ";
        ranges.push({ id: segment.id, start: text.length, end: text.length + engine.text.length, rawText: segment.target, targetOffsets: engine.targetOffsets });
        text += engine.text;
      });
    });
    return { text, ranges };
  });
}

/** The findings of one block's matches, in the server's order, spread over the segments they touch. */
export function distributeMatches(block: LanguageToolBlock, matches: LanguageToolMatch[], languageCode: string): QAIssue[] {
  const issues: QAIssue[] = [];
  for (const match of matches) {
    const span = validSpan(match, block.text.length);
    if (!span) continue;
    const matchEnd = span.offset + span.length;
    const touched = block.ranges
      .map((range) => ({ range, from: Math.max(range.start, span.offset), to: Math.min(range.end, matchEnd) }))
      .filter(({ from, to }) => from < to);
    const overlapOffsets = touched.map(({ range, from, to }) => range.targetOffsets.slice(from - range.start, to - range.start));
    const coversPlaceholder = overlapOffsets.some((offsets) => offsets.includes(null));
    const usable = coversPlaceholder ? { ...match, replacements: [] } : match;
    touched.forEach(({ range }, index) => {
      const offsets = overlapOffsets[index].filter((offset): offset is number => offset !== null);
      if (offsets.length === 0) return;
      const first = offsets[0];
      const last = offsets[offsets.length - 1];
      const issue = languageToolMatchToIssue({ ...usable, offset: first, length: last - first + 1 }, range.id, range.rawText, languageCode);
      if (issue) issues.push(issue);
    });
  }
  return issues;
}

// ---------------------------------------------------------------------------
// Requests

function abortError(): DOMException {
  return new DOMException("The grammar check was cancelled", "AbortError");
}

async function directCheck(text: string, languageCode: string, disabledCategories: string, signal?: AbortSignal): Promise<unknown> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), DIRECT_REQUEST_TIMEOUT_MS);
  const forward = () => controller.abort();
  signal?.addEventListener("abort", forward, { once: true });
  try {
    const response = await fetch(`http://127.0.0.1:${GRAMMAR_PORT}/v2/check`, {
      method: "POST",
      headers: { "Content-Type": "application/x-www-form-urlencoded" },
      body: new URLSearchParams({ text, language: languageCode, disabledCategories }).toString(),
      signal: controller.signal,
    });
    if (!response.ok) throw new Error(`LanguageTool returned HTTP ${response.status}`);
    return await response.json();
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener("abort", forward);
  }
}

/** The server's matches for one text, without the exempt German article repeats. */
export async function checkLanguageToolText(
  text: string,
  languageCode: string,
  disabledCategories: string = DEFAULT_DISABLED_CATEGORIES,
  signal?: AbortSignal,
): Promise<LanguageToolMatch[]> {
  if (signal?.aborted) throw abortError();
  let answer: unknown;
  if (isDesktopShell()) {
    const body = await callCommand("check_lt_text", { text, lang: languageCode, disabledCategories });
    if (signal?.aborted) throw abortError();
    answer = JSON.parse(body);
  } else {
    answer = await directCheck(text, languageCode, disabledCategories, signal);
  }
  if (signal?.aborted) throw abortError();
  const record = answer as { matches?: unknown; warnings?: { incompleteResults?: unknown } } | null;
  if (!record || !Array.isArray(record.matches) || record.warnings?.incompleteResults === true) {
    throw new Error(INVALID_RESULT_MESSAGE);
  }
  return (record.matches as LanguageToolMatch[]).filter((match) => !isGermanArticleRepeatExempt(match, text, languageCode));
}

export interface LanguageToolRunOptions {
  languageCode?: string;
  signal?: AbortSignal;
}

/** Checks the segments block by block, reporting (done, total) segments after each block. */
export async function runLanguageToolChecks(
  segments: Segment[],
  targetLanguage: string,
  onProgress?: (done: number, total: number) => void,
  options: LanguageToolRunOptions = {},
): Promise<QAIssue[]> {
  if (options.signal?.aborted) throw abortError();
  const languageCode = options.languageCode ?? resolveLanguageToolLanguage(targetLanguage);
  if (!languageCode || segments.length === 0) return [];
  const blocks = buildLanguageToolBlocks(segments);
  const total = blocks.reduce((sum, block) => sum + block.ranges.length, 0);
  const issues: QAIssue[] = [];
  let done = 0;
  for (const block of blocks) {
    const matches = await checkLanguageToolText(block.text, languageCode, DEFAULT_DISABLED_CATEGORIES, options.signal);
    issues.push(...distributeMatches(block, matches, languageCode));
    done += block.ranges.length;
    onProgress?.(done, total);
  }
  return issues;
}
