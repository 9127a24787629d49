// Short labels for inline tags ("bold", "公式 3", "link"), chosen from the tag's
// type, reference, name, raw text and native definition.

export interface TagFacts {
  ctype: string;
  reference: string;
  name: string;
  raw: string;
  definition: string;
  /** Values of `name` and `type` attributes. */
  kindAttributes: string[];
  /** Digits for numbered labels. */
  number: string;
}

type Rule = { zh: string; en: string; numbered?: boolean; zhTest: (f: TagFacts) => boolean; enTest: (f: TagFacts) => boolean };

const oneOf = (value: string, list: string[]) => list.includes(value);
const startsWithSuffixed = (value: string, stems: string[]) =>
  stems.some((stem) => new RegExp(`^${stem}[\\d_-]`).test(value));
const hasKey = (definition: string, key: string) => new RegExp(`key=["']${key}["']\\s*>\\s*true`).test(definition);

function styleTests(word: string, short: string, extra: string[], cssMarker: string, shortTrue: string, wordTag: string) {
  const names = [word, short, ...extra];
  return {
    zh: (f: TagFacts) =>
      oneOf(f.ctype, [word, short]) ||
      oneOf(f.reference, [word, short, ...extra]) ||
      startsWithSuffixed(f.reference, [word]) ||
      oneOf(f.name, [short, ...extra]) ||
      f.kindAttributes.some((v) => oneOf(v, [word, short])) ||
      f.raw.includes(word) ||
      f.raw.includes(cssMarker) ||
      f.definition.includes(`${word}=true`) ||
      f.definition.includes(`${word}="true"`) ||
      f.definition.includes(shortTrue) ||
      f.definition.includes(wordTag) ||
      hasKey(f.definition, word),
    en: (f: TagFacts) =>
      oneOf(f.ctype, [word, short]) ||
      oneOf(f.reference, names) ||
      f.raw.includes(word) ||
      f.definition.includes(`${word}=true`) ||
      f.definition.includes(`${word}="true"`) ||
      f.definition.includes(wordTag) ||
      hasKey(f.definition, word),
  };
}

const bold = styleTests("bold", "b", ["strong"], "font-weight:bold", "b=true", "<w:b/>");
const italic = styleTests("italic", "i", ["em"], "font-style:italic", "i=true", "<w:i/>");

function scriptTests(word: string, short: string, alt: string[]) {
  return {
    zh: (f: TagFacts) =>
      oneOf(f.ctype, [word, short]) ||
      oneOf(f.reference, [word, short, ...alt]) ||
      startsWithSuffixed(f.reference, [short, ...alt]) ||
      f.name === short ||
      f.kindAttributes.some((v) => oneOf(v, [word, short])) ||
      f.raw.includes(word) ||
      f.definition.includes(word),
    en: (f: TagFacts) =>
      oneOf(f.ctype, [word, short]) ||
      [short, ...alt].some((stem) => f.reference.includes(stem)) ||
      f.raw.includes(word) ||
      f.definition.includes(word),
  };
}

const superscript = scriptTests("superscript", "sup", ["super"]);
const subscript = scriptTests("subscript", "sub", []);

const rules: Rule[] = [
  { zh: "粗", en: "bold", zhTest: bold.zh, enTest: bold.en },
  { zh: "斜", en: "italic", zhTest: italic.zh, enTest: italic.en },
  { zh: "上标", en: "superscript", zhTest: superscript.zh, enTest: superscript.en },
  { zh: "下标", en: "subscript", zhTest: subscript.zh, enTest: subscript.en },
  {
    zh: "公式",
    en: "equation",
    numbered: true,
    zhTest: (f) =>
      [f.ctype, f.reference, f.name].some((v) => v.includes("equation") || v === "formula" || v === "math") ||
      f.raw.includes("equation") ||
      /^(formula|math|eq|equation|disp-formula|inline-formula)[\d_-]*$/.test(f.reference) ||
      f.definition.includes("equation") ||
      f.definition.includes("math"),
    enTest: (f) =>
      f.ctype.includes("equation") || f.ctype === "formula" || f.reference.includes("equation") || f.definition.includes("equation"),
  },
  {
    zh: "下划线",
    en: "underline",
    zhTest: (f) =>
      oneOf(f.ctype, ["underlined", "underline", "u"]) ||
      oneOf(f.reference, ["underlined", "underline", "u"]) ||
      f.name === "u" ||
      f.kindAttributes.some((v) => oneOf(v, ["underlined", "underline", "u"])) ||
      f.raw.includes("underline") ||
      f.definition.includes("underline=true") ||
      f.definition.includes("underline=single"),
    enTest: (f) => oneOf(f.ctype, ["underlined", "underline"]) || f.reference === "underline" || f.definition.includes("underline"),
  },
  {
    zh: "删除线",
    en: "strikethrough",
    zhTest: (f) =>
      oneOf(f.ctype, ["strikethrough", "strike", "del"]) ||
      oneOf(f.reference, ["strikethrough", "strike", "del"]) ||
      oneOf(f.name, ["strike", "del"]) ||
      f.kindAttributes.some((v) => oneOf(v, ["strikethrough", "strike", "del"])) ||
      f.raw.includes("strike") ||
      f.definition.includes("strikethrough=true") ||
      f.definition.includes("strike=true"),
    enTest: (f) => oneOf(f.ctype, ["strikethrough", "strike"]) || f.reference === "strike" || f.definition.includes("strike"),
  },
  {
    zh: "链接",
    en: "link",
    zhTest: (f) => oneOf(f.ctype, ["link", "hyperlink"]) || oneOf(f.reference, ["link", "hyperlink"]) || f.name === "a",
    enTest: (f) => oneOf(f.ctype, ["link", "hyperlink"]) || oneOf(f.reference, ["link", "hyperlink"]),
  },
  {
    zh: "图片",
    en: "image",
    zhTest: (f) =>
      oneOf(f.ctype, ["image", "img", "graphic"]) || oneOf(f.reference, ["image", "img", "graphic", "figure"]) || f.name === "img",
    enTest: (f) => oneOf(f.ctype, ["image", "img"]) || oneOf(f.reference, ["image", "img"]),
  },
  {
    zh: "换行",
    en: "break",
    zhTest: (f) => oneOf(f.ctype, ["lb", "line-break", "br"]) || oneOf(f.reference, ["br", "lb"]) || f.name === "br",
    enTest: (f) => oneOf(f.ctype, ["lb", "line-break", "br"]) || oneOf(f.reference, ["br", "lb"]),
  },
];

export function tagLabel(facts: TagFacts, chinese: boolean, fallback: string): string {
  const matches = (rule: Rule) => (chinese ? rule.zhTest(facts) : rule.enTest(facts));
  const numbered = (word: string) => (facts.number ? `${word} ${facts.number}` : word);
  if (matches(rules[0]) && matches(rules[1])) return chinese ? "粗斜" : "bold italic";
  for (const rule of rules) {
    if (!matches(rule)) continue;
    const word = chinese ? rule.zh : rule.en;
    return rule.numbered ? numbered(word) : word;
  }
  if (!chinese && [facts.raw, facts.reference, facts.name].some((v) => v.includes("equation"))) return numbered("equation");
  return fallback;
}
