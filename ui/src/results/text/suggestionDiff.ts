// How an AI suggestion differs from the segment's target, merged into readable
// changes and shortened around long unchanged stretches.
import { CJK_PATTERN, diffText } from "./diff";

export interface SuggestionPart {
  text: string;
  changed: boolean;
  removed?: boolean;
}

const SMALL_CJK_GAP = /^[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}]{1,2}$/u;
const LONG_SUGGESTION = 120;

/** Returns null when the suggestion is best shown as it is. */
export function suggestionDiffParts(target: string, suggestion: string): SuggestionPart[] | null {
  const a = target.trim();
  const b = suggestion.trim();
  if (!a || !b || a === b) return null;
  const parts = diffText(a, b);
  const unchanged = parts.filter((p) => !p.added && !p.removed).map((p) => p.value).join("");
  if (unchanged.trim().length < 4 || unchanged.length < 0.4 * Math.max(a.length, b.length)) return null;

  const merged: SuggestionPart[] = [];
  let pendingAdded = "";
  let pendingRemoved = "";
  const hasPending = () => pendingAdded !== "" || pendingRemoved !== "";
  const closePending = () => {
    if (!hasPending()) return;
    if (pendingAdded) merged.push({ text: pendingAdded, changed: true });
    else merged.push({ text: pendingRemoved, changed: false, removed: true });
    pendingAdded = "";
    pendingRemoved = "";
  };
  parts.forEach((part, i) => {
    if (part.added) pendingAdded += part.value;
    else if (part.removed) pendingRemoved += part.value;
    else {
      const next = parts[i + 1];
      const bridges = hasPending() && next && (next.added || next.removed) &&
        (part.value.trim() === "" || SMALL_CJK_GAP.test(part.value));
      if (bridges) {
        pendingAdded += part.value;
        pendingRemoved += part.value;
        return;
      }
      closePending();
      merged.push({ text: part.value, changed: false });
    }
  });
  closePending();
  return b.length > LONG_SUGGESTION ? shortenUnchanged(merged) : merged;
}

function tokensOf(text: string): string[] {
  if (CJK_PATTERN.test(text)) return Array.from(text);
  return text.match(/\s*\S+|\s+$/g) ?? [text];
}

function shortenUnchanged(parts: SuggestionPart[]): SuggestionPart[] {
  return parts.map((part, i) => {
    if (part.changed || part.removed) return part;
    const cjk = CJK_PATTERN.test(part.text);
    const keep = cjk ? 6 : 3;
    const tokens = tokensOf(part.text);
    const hasBefore = i > 0;
    const hasAfter = i < parts.length - 1;
    const ends = (hasBefore ? 1 : 0) + (hasAfter ? 1 : 0);
    if (ends === 0 || tokens.length <= keep * ends) return part;
    const trailingBlank = /\s$/.test(part.text) ? " " : "";
    const head = tokens.slice(0, keep).join("");
    const tail = tokens.slice(tokens.length - keep).join("");
    let text: string;
    if (hasBefore && hasAfter) text = `${head.trimEnd()} … ${tail.trimStart()}`;
    else if (hasAfter) text = `… ${tail.trimStart()}`;
    else text = `${head.trimEnd()} …`;
    if (trailingBlank && !text.endsWith(" ")) text += trailingBlank;
    return { ...part, text };
  });
}
