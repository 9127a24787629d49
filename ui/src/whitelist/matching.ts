// Whether the whitelist hides an issue. An entry hides the issues that make the same
// entry, and also those whose highlight lies inside an occurrence of a longer entry
// expression standing at word boundaries in the segment's text ("SmartLink Pro" hides
// "SmartLink" in "Use SmartLink Pro now").
//
// The whitelist is indexed once per list: entries by rule and language, and for each of
// those groups a multi-pattern automaton that finds every expression occurring in a
// text in one pass. Occurrences are kept per text, so a long list of issues over the
// same segments reads each text once per group.
import type { QAIssue } from "../results/model";
import { whitelistEntryFromIssue } from "./fromIssue";
import type { WhitelistEntry } from "./model";

/** Code points that count as part of a word: letters, marks, digits, "_" and "-", outside the CJK scripts. */
const WORD = /^[\p{L}\p{M}\p{Nd}_-]$/u;
const CJK = /^[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}]$/u;

function isWordCharacter(character: string | undefined): boolean {
  return character !== undefined && WORD.test(character) && !CJK.test(character);
}

function codePointBefore(text: string, end: number): string | undefined {
  if (end <= 0) return undefined;
  const low = text.charCodeAt(end - 1);
  if (low >= 0xdc00 && low <= 0xdfff && end >= 2) {
    const high = text.charCodeAt(end - 2);
    if (high >= 0xd800 && high <= 0xdbff) return text.slice(end - 2, end);
  }
  return text[end - 1];
}

function codePointAt(text: string, start: number): string | undefined {
  const code = text.codePointAt(start);
  return code === undefined ? undefined : String.fromCodePoint(code);
}

/** Whether `expression` at `start` in `text` is cut out at word boundaries on both ends. */
function standsAtWordBoundaries(text: string, start: number, expression: string): boolean {
  const end = start + expression.length;
  const startOk = !isWordCharacter(codePointAt(expression, 0)) || !isWordCharacter(codePointBefore(text, start));
  const endOk =
    !isWordCharacter(codePointBefore(expression, expression.length)) || !isWordCharacter(codePointAt(text, end));
  return startOk && endOk;
}

/** Where the highlight stands: at its index when that holds it, else its only occurrence. */
export function locateHighlight(text: string, highlight: string, index: unknown): number | null {
  if (!highlight) return null;
  if (index !== undefined && index !== null) {
    return typeof index === "number" && Number.isInteger(index) && index >= 0 && text.startsWith(highlight, index)
      ? index
      : null;
  }
  const first = text.indexOf(highlight);
  if (first < 0 || text.indexOf(highlight, first + 1) >= 0) return null;
  return first;
}

/** Occurrences of a text as flat pairs: start, pattern id, start, pattern id, … */
type Occurrences = number[];

/** Aho–Corasick over UTF-16 code units: every occurrence of every pattern in one pass. */
class PatternAutomaton {
  private readonly next: Map<number, number>[] = [new Map()];
  private readonly fail: number[] = [0];
  private readonly own: number[][] = [[]];
  private readonly dictionary: number[] = [0];

  constructor(private readonly patterns: readonly string[]) {
    patterns.forEach((pattern, id) => {
      let node = 0;
      for (let i = 0; i < pattern.length; i++) {
        const unit = pattern.charCodeAt(i);
        let child = this.next[node].get(unit);
        if (child === undefined) {
          child = this.next.length;
          this.next.push(new Map());
          this.fail.push(0);
          this.own.push([]);
          this.dictionary.push(0);
          this.next[node].set(unit, child);
        }
        node = child;
      }
      this.own[node].push(id);
    });
    const queue: number[] = [...this.next[0].values()];
    for (let head = 0; head < queue.length; head++) {
      const node = queue[head];
      for (const [unit, child] of this.next[node]) {
        let fallback = this.fail[node];
        while (fallback !== 0 && !this.next[fallback].has(unit)) fallback = this.fail[fallback];
        const target = this.next[fallback].get(unit);
        this.fail[child] = target !== undefined && target !== child ? target : 0;
        const failed = this.fail[child];
        this.dictionary[child] = this.own[failed].length > 0 ? failed : this.dictionary[failed];
        queue.push(child);
      }
    }
  }

  find(text: string): Occurrences {
    const found: Occurrences = [];
    let node = 0;
    for (let i = 0; i < text.length; i++) {
      const unit = text.charCodeAt(i);
      while (node !== 0 && !this.next[node].has(unit)) node = this.fail[node];
      node = this.next[node].get(unit) ?? 0;
      for (let hit = this.own[node].length > 0 ? node : this.dictionary[node]; hit !== 0; hit = this.dictionary[hit]) {
        for (const pattern of this.own[hit]) found.push(i + 1 - this.patterns[pattern].length, pattern);
      }
    }
    return found;
  }
}

class EntryGroup {
  readonly expressions = new Set<string>();
  private automaton: PatternAutomaton | null = null;
  private patterns: string[] = [];
  private readonly occurrences = new Map<string, Occurrences>();

  /** Whether an expression longer than the highlight covers it at word boundaries. */
  coversHighlight(text: string, start: number, highlight: string): boolean {
    if (!this.automaton) {
      this.patterns = [...this.expressions];
      this.automaton = new PatternAutomaton(this.patterns);
    }
    let found = this.occurrences.get(text);
    if (!found) {
      found = this.automaton.find(text);
      this.occurrences.set(text, found);
    }
    const end = start + highlight.length;
    for (let i = 0; i < found.length; i += 2) {
      const at = found[i];
      const expression = this.patterns[found[i + 1]];
      if (
        expression.length > highlight.length &&
        at <= start &&
        at + expression.length >= end &&
        standsAtWordBoundaries(text, at, expression)
      ) {
        return true;
      }
    }
    return false;
  }
}

export type WhitelistMatcher = (
  issue: QAIssue,
  targetLanguage: string | null | undefined,
  targetText: string,
  sourceText: string,
  sourceLanguage: string | null | undefined,
) => boolean;

/** Indexes `whitelist` once; the matcher answers like `isIssueWhitelisted`. */
export function createWhitelistMatcher(whitelist: readonly WhitelistEntry[]): WhitelistMatcher {
  const groups = new Map<string, Map<string, EntryGroup>>(); // by rule, then language
  for (const entry of whitelist) {
    if (!entry.language) continue; // an entry without a language hides nothing
    let byLanguage = groups.get(entry.rule);
    if (!byLanguage) groups.set(entry.rule, (byLanguage = new Map()));
    let group = byLanguage.get(entry.language);
    if (!group) byLanguage.set(entry.language, (group = new EntryGroup()));
    group.expressions.add(entry.expression);
  }
  return (issue, targetLanguage, targetText, sourceText, sourceLanguage) => {
    const entry = whitelistEntryFromIssue(issue, targetLanguage, sourceLanguage);
    if (!entry?.language) return false;
    const group = groups.get(entry.rule)?.get(entry.language);
    if (!group) return false;
    if (group.expressions.has(entry.expression)) return true;
    if (entry.rule === "untranslated") return false;
    const inSource = entry.rule === "uppercase-missing" || entry.rule === "camelcase-missing";
    const highlight = (inSource ? issue.sourceHighlight : issue.targetHighlight) ?? "";
    const index = inSource ? issue.sourceHighlightIndex : issue.targetHighlightIndex;
    if (issue.origin === "languagetool" && (index === undefined || index === null)) return false;
    const text = inSource ? sourceText : targetText;
    const start = locateHighlight(text, highlight, index);
    return start !== null && group.coversHighlight(text, start, highlight);
  };
}

const matchers = new WeakMap<readonly WhitelistEntry[], WhitelistMatcher>();

/** The matcher of a list, built once per list object. */
export function whitelistMatcher(whitelist: readonly WhitelistEntry[]): WhitelistMatcher {
  let matcher = matchers.get(whitelist);
  if (!matcher) {
    matcher = createWhitelistMatcher(whitelist);
    matchers.set(whitelist, matcher);
  }
  return matcher;
}

export function isIssueWhitelisted(
  issue: QAIssue,
  whitelist: readonly WhitelistEntry[],
  targetLanguage: string | null | undefined,
  targetText: string,
  sourceText: string,
  sourceLanguage: string | null | undefined,
): boolean {
  return whitelistMatcher(whitelist)(issue, targetLanguage, targetText, sourceText, sourceLanguage);
}
