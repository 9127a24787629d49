// Text comparison for conflict groups, suggestion views and the report. The diff
// algorithm is bounded (length, edit count and time); past those bounds the texts
// are compared by their common prefix and suffix only.
import { diffArrays } from "diff";

export interface DiffPart {
  value: string;
  added: boolean;
  removed: boolean;
  count: number;
}

export interface SegmentDiffPart {
  text: string;
  isDifferent: boolean;
}

const MAX_DIFF_INPUT = 8000;
const MAX_EDIT_LENGTH = 256;
const DIFF_TIMEOUT_MS = 20;

export const CJK_PATTERN = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}]/u;

const wordChars = "A-Za-z0-9_\\u00AD\\u00C0-\\u00D6\\u00D8-\\u00F6\\u00F8-\\u02C6\\u02C8-\\u02D7\\u02DE-\\u02FF\\u1E00-\\u1EFF";
const wordTokenPattern = new RegExp(`\\r\\n|\\n|[${wordChars}]+|[^\\S\\r\\n]+|[\\s\\S]`, "gu");

export function tokenizeForDiff(text: string): string[] {
  return text.match(wordTokenPattern) ?? [];
}

function codePoints(text: string): string[] {
  return Array.from(text);
}

/** Parts that turn `a` into `b`. */
export function diffText(a: string, b: string, forceCharacters = false): DiffPart[] {
  if (a.length + b.length <= MAX_DIFF_INPUT) {
    const byCharacters = forceCharacters || CJK_PATTERN.test(a) || CJK_PATTERN.test(b);
    const split = byCharacters ? codePoints : tokenizeForDiff;
    const changes = diffArrays(split(a), split(b), { maxEditLength: MAX_EDIT_LENGTH, timeout: DIFF_TIMEOUT_MS } as never);
    if (changes) {
      return (changes as { value: string[]; added: boolean; removed: boolean; count: number }[]).map((change) => ({
        value: change.value.join(""),
        added: change.added,
        removed: change.removed,
        count: change.count,
      }));
    }
  }
  return prefixSuffixDiff(a, b);
}

function isLowSurrogate(code: number): boolean {
  return code >= 0xdc00 && code <= 0xdfff;
}

/** Compares by common prefix and suffix without splitting a surrogate pair. */
export function prefixSuffixDiff(a: string, b: string): DiffPart[] {
  const limit = Math.min(a.length, b.length);
  let prefix = 0;
  while (prefix < limit && a.charCodeAt(prefix) === b.charCodeAt(prefix)) prefix++;
  if (prefix > 0 && prefix < b.length && isLowSurrogate(b.charCodeAt(prefix))) prefix--;

  let suffix = 0;
  while (
    suffix < limit - prefix &&
    a.charCodeAt(a.length - 1 - suffix) === b.charCodeAt(b.length - 1 - suffix)
  ) {
    suffix++;
  }
  if (suffix > 0 && isLowSurrogate(b.charCodeAt(b.length - suffix))) suffix--;

  const parts: DiffPart[] = [];
  const push = (value: string, added: boolean, removed: boolean) => {
    if (value) parts.push({ value, added, removed, count: value.length });
  };
  push(b.slice(0, prefix), false, false);
  push(a.slice(prefix, a.length - suffix), false, true);
  push(b.slice(prefix, b.length - suffix), true, false);
  push(b.slice(b.length - suffix), false, false);
  return parts;
}

/** The pieces of `a`, marked where `a` differs from `b`. */
export function diffSegments(a: string, b: string): SegmentDiffPart[] {
  if (a === b) return [{ text: a, isDifferent: false }];
  const parts: SegmentDiffPart[] = [];
  for (const part of diffText(b, a)) {
    if (part.removed) continue;
    parts.push({ text: part.value, isDifferent: part.added });
  }
  return parts;
}
