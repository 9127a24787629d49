// Where finding highlights land in a piece of text. Positions are UTF-16 offsets;
// when a highlight's recorded offset does not hold its text any more, the text is
// searched for, and numbers are never placed inside longer numbers.
import { severityWeight } from "../issues";

export interface TextHighlight {
  text: string;
  index?: number;
  missingText?: string;
  severity?: string;
  highlightColorIndex?: number;
  dimmed?: boolean;
}

export interface PlacedRange<H> {
  start: number;
  end: number;
  highlight: H;
}

export interface MissingMarker<H> {
  position: number;
  missingText: string;
  highlight: H;
}

export interface Placement<H> {
  ranges: PlacedRange<H>[];
  markers: MissingMarker<H>[];
}

const NUMBER_TEXT = /^[+−-]?\d+(?:[.,]\d+)*$/;

export function isNumberText(text: string): boolean {
  return NUMBER_TEXT.test(text.trim());
}

const isDigit = (ch: string | undefined) => ch !== undefined && ch >= "0" && ch <= "9";
const isDigitOrSeparator = (ch: string | undefined) => isDigit(ch) || ch === "," || ch === ".";

function overlapsAny(start: number, end: number, ranges: { start: number; end: number }[]): boolean {
  return ranges.some((range) => start < range.end && range.start < end);
}

function occurrences(text: string, needle: string): number[] {
  const found: number[] = [];
  if (!needle) return found;
  for (let at = text.indexOf(needle); at !== -1; at = text.indexOf(needle, at + 1)) found.push(at);
  return found;
}

/** Finds a number not glued to other digits (first not touching separators either). */
function findNumber(text: string, needle: string, placed: { start: number; end: number }[]): number {
  const all = occurrences(text, needle).filter((at) => !overlapsAny(at, at + needle.length, placed));
  const strict = all.find((at) => !isDigitOrSeparator(text[at - 1]) && !isDigitOrSeparator(text[at + needle.length]));
  if (strict !== undefined) return strict;
  const loose = all.find((at) => !isDigit(text[at - 1]) && !isDigit(text[at + needle.length]));
  return loose ?? -1;
}

function numberFitsAt(text: string, needle: string, at: number): boolean {
  return !isDigit(text[at - 1]) && !isDigit(text[at + needle.length]);
}

/** A missing text becomes one zero-width marker per position and text. */
function addMissingMarker<H extends TextHighlight>(text: string, highlight: H, markers: MissingMarker<H>[], seen: Set<string>) {
  const position = highlight.index;
  if (!highlight.missingText || typeof position !== "number" || position < 0 || position > text.length) return;
  const key = `${position}\u0000${highlight.missingText}`;
  if (seen.has(key)) return;
  seen.add(key);
  markers.push({ position, missingText: highlight.missingText, highlight });
}

/**
 * Placement inside one text piece of a segment. `index` of each highlight is already
 * local to the piece. Undimmed highlights are placed first; one that would overlap a
 * placed one is dropped.
 */
export function placeInPiece<H extends TextHighlight>(text: string, highlights: H[]): Placement<H> {
  const ordered = [...highlights.filter((h) => !h.dimmed), ...highlights.filter((h) => h.dimmed)];
  const ranges: PlacedRange<H>[] = [];
  const markers: MissingMarker<H>[] = [];
  const markerKeys = new Set<string>();
  for (const highlight of ordered) {
    if (highlight.missingText) {
      addMissingMarker(text, highlight, markers, markerKeys);
      continue;
    }
    const needle = highlight.text;
    if (!needle) continue;
    const number = isNumberText(needle);
    let at = -1;
    if (typeof highlight.index === "number" && text.startsWith(needle, highlight.index)) {
      if (!number || numberFitsAt(text, needle, highlight.index)) at = highlight.index;
    }
    if (at === -1) {
      at = number
        ? findNumber(text, needle, ranges)
        : occurrences(text, needle).find((pos) => !overlapsAny(pos, pos + needle.length, ranges)) ?? -1;
    }
    if (at === -1 || overlapsAny(at, at + needle.length, ranges)) continue;
    ranges.push({ start: at, end: at + needle.length, highlight });
  }
  ranges.sort((a, b) => a.start - b.start);
  markers.sort((a, b) => a.position - b.position);
  return { ranges, markers };
}

/**
 * Placement over a whole plain text (tags off), in finding order. Later ranges that
 * start inside a kept one win only when they are undimmed against a dimmed one, or
 * alike and more severe.
 */
export function placeInPlainText<H extends TextHighlight>(text: string, highlights: H[]): Placement<H> {
  const candidates: PlacedRange<H>[] = [];
  const markers: MissingMarker<H>[] = [];
  const markerKeys = new Set<string>();
  for (const highlight of highlights) {
    if (highlight.missingText) {
      addMissingMarker(text, highlight, markers, markerKeys);
      continue;
    }
    const needle = highlight.text;
    if (!needle) continue;
    let at = -1;
    if (typeof highlight.index === "number" && text.startsWith(needle, highlight.index)) {
      at = highlight.index;
    } else if (isNumberText(needle)) {
      at = findNumber(text, needle, candidates);
    } else {
      const free = occurrences(text, needle).filter((pos) => !overlapsAny(pos, pos + needle.length, candidates));
      if (typeof highlight.index === "number" && free.length > 0) {
        const target = highlight.index;
        at = free.reduce((best, pos) => (Math.abs(pos - target) < Math.abs(best - target) ? pos : best));
      } else {
        at = free[0] ?? -1;
      }
    }
    if (at !== -1) candidates.push({ start: at, end: at + needle.length, highlight });
  }

  const sorted = candidates.map((range, order) => ({ range, order })).sort((a, b) => a.range.start - b.range.start || a.order - b.order);
  const kept: PlacedRange<H>[] = [];
  for (const { range } of sorted) {
    const last = kept[kept.length - 1];
    if (!last || range.start >= last.end) {
      kept.push(range);
      continue;
    }
    const lastDimmed = Boolean(last.highlight.dimmed);
    const rangeDimmed = Boolean(range.highlight.dimmed);
    const wins =
      (!rangeDimmed && lastDimmed) ||
      (rangeDimmed === lastDimmed && severityWeight(range.highlight.severity) > severityWeight(last.highlight.severity));
    if (wins) kept[kept.length - 1] = range;
  }
  markers.sort((a, b) => a.position - b.position);
  return { ranges: kept, markers };
}
