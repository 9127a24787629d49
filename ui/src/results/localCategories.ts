// Titles of the local engine's categories that the workspace treats specially.
// The engine writes categories in the interface language; these lists hold every
// language the pages know the title in, so a finding is recognised whatever the
// language it was produced in.

export type SpecialLocalCategory =
  | "inconsistentSource"
  | "inconsistentTranslation"
  | "spaceBeforePunctuation"
  | "term"
  | "tags"
  | "uppercase"
  | "camelCase";

const titles: Record<SpecialLocalCategory, string[]> = {
  inconsistentSource: ["Inconsistent Source"],
  inconsistentTranslation: ["Inconsistent Translation"],
  spaceBeforePunctuation: ["Space Before Punctuation"],
  term: ["Terminology Consistency"],
  tags: ["Tag Mismatch"],
  uppercase: ["Uppercase Token"],
  camelCase: ["CamelCase Token"],
};

// Folded spacing category in the seven interface languages.
const spacingIssueTitles = [
  "Spacing issue",
  "空格异常",
  "Leerzeichenfehler",
  "スペースの問題",
  "공백 이상",
  "Anomalie d’espacement",
  "Espaciado incorrecto",
];

export function isLocalCategory(category: string | undefined, which: SpecialLocalCategory): boolean {
  if (!category) return false;
  return titles[which].includes(category.trim());
}

export function isInconsistencyCategory(category: string | undefined): boolean {
  return isLocalCategory(category, "inconsistentSource") || isLocalCategory(category, "inconsistentTranslation");
}

export function isSpacingCategory(category: string | undefined): boolean {
  if (!category) return false;
  return isLocalCategory(category, "spaceBeforePunctuation") || spacingIssueTitles.includes(category.trim());
}

const tagCategoryNames = ["tags", "Tag", "标签", "标签错误"];

export function isTagCategory(category: string | undefined): boolean {
  if (!category) return false;
  return tagCategoryNames.includes(category) || isLocalCategory(category, "tags");
}
