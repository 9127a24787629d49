// Categories of the local engine that the workspace treats specially. The engine
// writes categories in the interface language; the titles come from the engine's own
// text table, so a finding is recognised whatever language it was produced in.
import { spacingIssueTexts, titlesOf } from "../local-qa/localQATexts";

export type SpecialLocalCategory =
  | "inconsistentSource"
  | "inconsistentTranslation"
  | "spaceBeforePunctuation"
  | "term"
  | "tags"
  | "uppercase"
  | "camelCase";

const titleSets = new Map<SpecialLocalCategory, Set<string>>();

function titles(which: SpecialLocalCategory): Set<string> {
  let set = titleSets.get(which);
  if (!set) {
    set = new Set(titlesOf(which));
    titleSets.set(which, set);
  }
  return set;
}

// The folded spacing category in the seven interface languages.
const spacingIssueTitles = new Set(Object.values(spacingIssueTexts).map(([category]) => category));

export function isLocalCategory(category: string | undefined, which: SpecialLocalCategory): boolean {
  if (!category) return false;
  return titles(which).has(category.trim());
}

export function isInconsistencyCategory(category: string | undefined): boolean {
  return isLocalCategory(category, "inconsistentSource") || isLocalCategory(category, "inconsistentTranslation");
}

export function isSpacingCategory(category: string | undefined): boolean {
  if (!category) return false;
  return isLocalCategory(category, "spaceBeforePunctuation") || spacingIssueTitles.has(category.trim());
}

const tagCategoryNames = new Set(["tags", "Tag", "标签", "标签错误"]);

export function isTagCategory(category: string | undefined): boolean {
  if (!category) return false;
  return tagCategoryNames.has(category) || isLocalCategory(category, "tags");
}
