// The glossary terms an AI batch carries. When the glossary's source terms are regular
// expressions they are matched as such (a plain substring test would never find a
// pattern like "screws?" in a segment); a pattern that does not compile falls back to
// the plain text.

import type { TermEntry } from "../glossary/model";

/** What the AI review reads of a glossary entry. */
export type AiTerm = Pick<TermEntry, "source" | "target" | "sourceVariants" | "targetVariants">;

export interface TermMatcher {
  term: AiTerm;
  /** Whether the segment source holds the term's source. */
  inSource: (text: string) => boolean;
  /** Whether the segment target holds the term's target. */
  inTarget: (text: string) => boolean;
}

// A user pattern runs in the page; bound the text it sees per call, so a pathological
// pattern against a huge segment cannot freeze the page for long.
const MAX_REGEX_SUBJECT = 20_000;

function compile(pattern: string): RegExp | null {
  if (pattern === "") return null;
  try {
    return new RegExp(pattern, "u");
  } catch {
    try {
      return new RegExp(pattern);
    } catch {
      return null;
    }
  }
}

export function termMatchers(terms: readonly AiTerm[], regexTerminology: boolean): TermMatcher[] {
  return terms
    .filter((term) => typeof term?.source === "string" && typeof term?.target === "string")
    .map((term) => {
      const pattern = regexTerminology ? compile(term.source) : null;
      const inSource = pattern
        ? (text: string) => pattern.test(text.length > MAX_REGEX_SUBJECT ? text.slice(0, MAX_REGEX_SUBJECT) : text)
        : (text: string) => term.source !== "" && text.includes(term.source);
      const inTarget = (text: string) => term.target !== "" && text.includes(term.target);
      return { term, inSource, inTarget };
    });
}

/** The terms whose source occurs in a segment's source, or whose target occurs in its target. */
export function batchTerms(matchers: readonly TermMatcher[], segments: readonly { source: string; target: string }[]): AiTerm[] {
  return matchers
    .filter((matcher) => segments.some((segment) => matcher.inSource(segment.source) || matcher.inTarget(segment.target)))
    .map((matcher) => matcher.term);
}
