// Finds the white space a translator cannot see: no-break and full-width spaces,
// tabs, zero-width characters, doubled blanks, blanks at the segment's edges and
// blanks before punctuation.
import { fillArgs, zhEn } from "../texts";

export type WhitespaceMark = "nbsp" | "fullwidth" | "tab" | "zerowidth" | "dot" | "boundary";

export interface WhitespacePiece {
  text: string;
  mark?: WhitespaceMark;
  title?: string;
}

export interface WhitespaceOptions {
  uiLang?: string;
  contextText?: string;
  contextOffset?: number;
  isSegmentStart?: boolean;
  isSegmentEnd?: boolean;
  /** Ranges in context coordinates whose blanks are always marked. */
  forceMarkWhitespaceRanges?: { start: number; end: number }[];
}

const PUNCTUATION_AFTER_BLANK = new Set([..."，。、；！？）】》”’,;!?)}]"]);
const ZERO_WIDTH = new Set(["\u200B", "\u200C", "\u200D", "\uFEFF"]);
const SPECIAL_SPACES = /[\u00A0\u3000\t\u200B\u200C\u200D\uFEFF]/;
const ANY_SPACE = /[ \t\u00A0\u3000\u200B\u200C\u200D\uFEFF]/;
const NUMBER = "[+−-]?\\d+(?:[.,]\\d+)?";
const RANGE_JOINERS = "(?:-|−|–|—|~|～|to|bis|至|到)";
const RATIO_BEFORE = new RegExp(
  `(?:^|[^A-Za-z0-9_.,])[(（\\[]?${NUMBER}(?:\\s*${RANGE_JOINERS}\\s*${NUMBER})?[)）\\]]?\\s*$`,
  "u",
);
const RATIO_AFTER = new RegExp(`^\\s*[(（\\[]?${NUMBER}(?![A-Za-z0-9_])`, "u");

function isSingleDotAt(context: string, i: number): boolean {
  return context[i] === "." && context[i + 1] !== "." && context[i - 1] !== ".";
}

function isRatioColon(context: string, blankStart: number, colon: number): boolean {
  return RATIO_BEFORE.test(context.slice(0, blankStart)) && RATIO_AFTER.test(context.slice(colon + 1));
}

function needsAnalysis(text: string, context: string, options: WhitespaceOptions): boolean {
  if (!ANY_SPACE.test(text)) return false;
  if (/[ \t]{2,}/.test(context) || SPECIAL_SPACES.test(text)) return true;
  if (options.isSegmentStart && context.startsWith(" ")) return true;
  if (options.isSegmentEnd && context.endsWith(" ")) return true;
  for (let i = 0; i + 1 < context.length; i++) {
    if (context[i] !== " ") continue;
    const next = context[i + 1];
    if (PUNCTUATION_AFTER_BLANK.has(next) || next === ":" || next === "：") return true;
    if (isSingleDotAt(context, i + 1)) return true;
  }
  return (options.forceMarkWhitespaceRanges?.length ?? 0) > 0;
}

export function analyzeWhitespace(text: string, options: WhitespaceOptions = {}): WhitespacePiece[] {
  const { uiLang } = options;
  let context = text;
  let offset = 0;
  if (
    options.contextText !== undefined &&
    options.contextOffset !== undefined &&
    options.contextText.slice(options.contextOffset, options.contextOffset + text.length) === text
  ) {
    context = options.contextText;
    offset = options.contextOffset;
  }
  if (!needsAnalysis(text, context, options)) return [{ text }];

  const pieces: WhitespacePiece[] = [];
  let plain = "";
  const flush = () => {
    if (plain) pieces.push({ text: plain });
    plain = "";
  };
  const mark = (ch: string, kind: WhitespaceMark, title: string) => {
    flush();
    pieces.push({ text: ch, mark: kind, title });
  };

  for (let i = 0; i < text.length; ) {
    const ch = text[i];
    if (ch === "\u00A0") {
      mark(ch, "nbsp", zhEn(uiLang, "不间断空格 (NBSP, U+00A0)", "Non-breaking space (NBSP, U+00A0)"));
      i++;
    } else if (ch === "\u3000") {
      mark(ch, "fullwidth", zhEn(uiLang, "全角空格 (Full-width, U+3000)", "Full-width space (U+3000)"));
      i++;
    } else if (ch === "\t") {
      mark(ch, "tab", zhEn(uiLang, "制表符 (Tab, \t)", "Tab (\t)"));
      i++;
    } else if (ZERO_WIDTH.has(ch)) {
      mark(ch, "zerowidth", zhEn(uiLang, "零宽字符 (Zero-width character)", "Zero-width character"));
      i++;
    } else if (ch === " ") {
      let end = i;
      while (end < text.length && text[end] === " ") end++;
      const classified = classifyBlankRun(context, offset + i, offset + end, options);
      if (classified) {
        for (let k = i; k < end; k++) mark(" ", classified.mark, classified.title);
      } else {
        plain += text.slice(i, end);
      }
      i = end;
    } else {
      plain += ch;
      i++;
    }
  }
  flush();
  return pieces;
}

function classifyBlankRun(
  context: string,
  start: number,
  end: number,
  options: WhitespaceOptions,
): { mark: WhitespaceMark; title: string } | null {
  const { uiLang } = options;
  // Measure the run in the whole context, not just in this piece of it.
  let runStart = start;
  let runEnd = end;
  while (runStart > 0 && context[runStart - 1] === " ") runStart--;
  while (runEnd < context.length && context[runEnd] === " ") runEnd++;

  if (options.isSegmentStart && runStart === 0) {
    return { mark: "boundary", title: zhEn(uiLang, "句首多余空格", "Extra leading space") };
  }
  if (options.isSegmentEnd && runEnd === context.length) {
    return { mark: "boundary", title: zhEn(uiLang, "句尾多余空格", "Extra trailing space") };
  }
  const length = runEnd - runStart;
  if (length >= 2) {
    return { mark: "dot", title: fillArgs(zhEn(uiLang, "多重连续空格 ({0}个空格)", "Consecutive spaces ({0})"), length) };
  }
  const next = context[runEnd];
  const forced = options.forceMarkWhitespaceRanges?.some((range) => range.start < runEnd && runStart < range.end);
  const beforePunctuation =
    next !== undefined &&
    (PUNCTUATION_AFTER_BLANK.has(next) ||
      isSingleDotAt(context, runEnd) ||
      ((next === ":" || next === "：") && !isRatioColon(context, runStart, runEnd)));
  const forcedBeforePunctuation = forced && next !== undefined && (PUNCTUATION_AFTER_BLANK.has(next) || next === ":" || next === "：");
  if (forcedBeforePunctuation || beforePunctuation) {
    const shown = next ?? "";
    return {
      mark: "dot",
      title: fillArgs(zhEn(uiLang, "标点“{0}”前多余空格", "Extra space before punctuation “{0}”"), shown),
    };
  }
  return null;
}
