// Splits a segment's raw mark-up into text and tag tokens, with the formatting each
// text piece carries and its position in the segment's plain text.
import type { SegmentComment, TagDefinition } from "../model";
import { decodeBasicEntities, detectFormula, formulaAttribute, type FormulaInfo } from "./formula";
import { tagLabel, type TagFacts } from "./tagLabels";

export interface TextFormat {
  isBold: boolean;
  isItalic: boolean;
  isSup: boolean;
  isSub: boolean;
  isUnderline: boolean;
  isStrike: boolean;
  isComment: boolean;
  commentInfo?: SegmentComment;
}

export interface TextToken {
  type: "text";
  value: string;
  plainStart: number;
  plainEnd: number;
  format?: TextFormat;
}

export type TagDirection = "open" | "close" | "standalone";

export interface TagToken {
  type: "tag";
  id: string;
  raw: string;
  rawDef?: string;
  label: string;
  direction: TagDirection;
  isComment?: boolean;
  commentInfo?: SegmentComment;
  formulaInfo?: FormulaInfo;
}

export type SegmentToken = TextToken | TagToken;

export interface TokenizeOptions {
  ignoreCfStyle?: boolean;
  decodeXmlTextEntities?: boolean;
  tagFormulas?: Record<string, string>;
  comments?: Record<string, SegmentComment>;
  tagDefs?: Record<string, TagDefinition>;
}

const TAG_PATTERN = /<(\/?)([A-Za-z_][\w:.-]*)((?:\s+[^\s=/>]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>"']+))?)*)\s*(\/?)>/g;
const ATTRIBUTE_PATTERN = /([^\s=/>]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>"']+)))?/g;
const REFERENCE_ATTRIBUTES = new Set(["id", "mid", "rid", "xid", "cid"]);

interface ParsedTag {
  raw: string;
  name: string;
  closing: boolean;
  selfClosing: boolean;
  attributes: [string, string][];
  reference: string;
  number: string;
}

function parseTag(match: RegExpExecArray): ParsedTag {
  const attributes: [string, string][] = [];
  for (const attr of match[3].matchAll(ATTRIBUTE_PATTERN)) {
    attributes.push([attr[1], attr[2] ?? attr[3] ?? attr[4] ?? ""]);
  }
  const reference = attributes.find(([name]) => REFERENCE_ATTRIBUTES.has(name.toLowerCase()))?.[1] ?? "";
  return {
    raw: match[0],
    name: match[2],
    closing: match[1] === "/",
    selfClosing: match[4] === "/",
    attributes,
    reference,
    number: /\d+/.exec(reference)?.[0] ?? "",
  };
}

function attr(tag: ParsedTag, ...names: string[]): string | undefined {
  for (const wanted of names) {
    const found = tag.attributes.find(([name]) => name.toLowerCase() === wanted);
    if (found) return found[1];
  }
  return undefined;
}

function definitionOf(tag: ParsedTag, defs: Record<string, TagDefinition> | undefined): TagDefinition | undefined {
  if (!defs) return undefined;
  return defs[tag.reference] ?? (tag.number ? defs[tag.number] : undefined);
}

export function isCommentTag(tag: ParsedTag): boolean {
  const lower = tag.raw.toLowerCase();
  if (lower.includes("x-sdl-comment") || lower.includes("cid=")) return true;
  if (/(?:mtype|ctype)=(?:"comment"|'comment')/.test(lower)) return true;
  const name = tag.name.toLowerCase();
  return name === "comment" || name === "cmt";
}

const FORMATTING_MARKERS = [
  "bold=true", "b=true", "bold =", 'bold="', "<w:b/>", "&lt;w:b/&gt;",
  "italic=true", "i=true", "italic =", 'italic="', "<w:i/>", "&lt;w:i/&gt;",
  "subscript", "superscript", "underline", "strike", "del", "equation", "formula", "math",
];
const CF_MARKERS = ["standardschrift", "default paragraph font", "cf", "font", "size", "style", "color=auto", "nfa=true"];
const KEEP_MARKERS = [
  "equation", "formula", "math", "link", "image", "subscript", "superscript",
  "bold=true", "italic=true", 'bold="true"', 'italic="true"',
];

/** Character-style tags that carry no visible formatting are left out when asked. */
function isHiddenCfTag(tag: ParsedTag, definition: TagDefinition | undefined): boolean {
  const defText = definition ? `${definition.bpt ?? ""}${definition.ph ?? ""}`.toLowerCase() : "";
  const hasFormatting = FORMATTING_MARKERS.some((marker) => defText.includes(marker));
  const hasCf = CF_MARKERS.some((marker) => defText.includes(marker));
  if (definition && !hasFormatting && hasCf) return true;
  if (definition && (hasFormatting || hasCf)) return false;
  const lower = tag.raw.toLowerCase();
  if (KEEP_MARKERS.some((marker) => lower.includes(marker))) return false;
  const ctype = (attr(tag, "ctype") ?? "").toLowerCase();
  return (
    (!tag.selfClosing && /^<\/?cf(?:style|[\s>/=])/.test(lower)) ||
    ["cf", "x-cf", "cf-style", "x-cf-style"].includes(ctype) ||
    ["standardschrift", "default paragraph font", "cfstyle", "cf style"].some((marker) => lower.includes(marker)) ||
    /\bcf\b.*style=/.test(lower) ||
    (lower.includes("style=") && lower.includes("color=auto"))
  );
}

export function isChineseInterface(uiLang: string | undefined): boolean {
  if (uiLang) return uiLang === "zh" || uiLang.startsWith("zh-") || uiLang.startsWith("zh_");
  if (typeof document !== "undefined") {
    const lang = document.documentElement.getAttribute("lang");
    if (lang) return lang.toLowerCase().startsWith("zh");
  }
  try {
    const stored = localStorage.getItem("vantaproof_ui_language") || localStorage.getItem("sorvantide_ui_language") || "";
    return stored.toLowerCase().startsWith("zh");
  } catch {
    return false;
  }
}

function labelFor(tag: ParsedTag, definitionText: string, chinese: boolean): string {
  if (isCommentTag(tag)) return chinese ? "备注" : "comment";
  const idTail = (attr(tag, "id", "mid", "xid") ?? "").match(/(\d+)$/)?.[1] ?? "";
  const facts: TagFacts = {
    ctype: (attr(tag, "ctype") ?? "").toLowerCase(),
    reference: tag.reference.toLowerCase(),
    name: tag.name.toLowerCase(),
    raw: tag.raw.toLowerCase(),
    definition: definitionText.toLowerCase(),
    kindAttributes: [attr(tag, "name"), attr(tag, "type")].filter((v): v is string => Boolean(v)).map((v) => v.toLowerCase()),
    number: tag.number || idTail,
  };
  return tagLabel(facts, chinese, tag.reference || tag.name);
}

function formatOf(tag: ParsedTag, label: string, definitionText: string, commentInfo?: SegmentComment): TextFormat {
  const ctype = (attr(tag, "ctype") ?? "").toLowerCase();
  const name = tag.name.toLowerCase();
  const raw = tag.raw.toLowerCase();
  const def = definitionText.toLowerCase();
  const lowerLabel = label.toLowerCase();
  const format: TextFormat = {
    isBold: false, isItalic: false, isSup: false, isSub: false, isUnderline: false, isStrike: false, isComment: false,
  };
  if (isCommentTag(tag) || ctype === "comment" || ctype === "remark" || lowerLabel.startsWith("备注") || lowerLabel.startsWith("comment")) {
    format.isComment = true;
    format.commentInfo = commentInfo;
    return format;
  }
  const either = (text: string) => raw.includes(text) || def.includes(text);
  format.isBold = label.startsWith("粗") || lowerLabel.startsWith("bold") || ["bold", "b"].includes(ctype) ||
    ["b", "strong"].includes(name) || either("bold") || raw.includes("font-weight:bold");
  format.isItalic = label.startsWith("斜") || lowerLabel.startsWith("italic") || lowerLabel.startsWith("bold italic") ||
    label.startsWith("粗斜") || ["italic", "i", "em"].includes(ctype) || ["i", "em"].includes(name) || either("italic") ||
    raw.includes("font-style:italic");
  format.isSup = label.startsWith("上标") || lowerLabel.startsWith("sup") || ["superscript", "sup"].includes(ctype) ||
    name === "sup" || either("superscript");
  format.isSub = label.startsWith("下标") || lowerLabel.startsWith("sub") || ["subscript", "sub"].includes(ctype) ||
    name === "sub" || either("subscript");
  format.isUnderline = label.startsWith("下划线") || lowerLabel.startsWith("underline") ||
    ["underlined", "underline", "u"].includes(ctype) || name === "u" || raw.includes("underline") || def.includes("underline=true");
  format.isStrike = label.startsWith("删除线") || lowerLabel.startsWith("strike") ||
    ["strikethrough", "strike", "del"].includes(ctype) || ["strike", "del", "s"].includes(name);
  return format;
}

function commentData(tag: ParsedTag, comments: Record<string, SegmentComment> | undefined): SegmentComment | undefined {
  const cid = attr(tag, "cid");
  const fromTable = (cid !== undefined ? comments?.[cid] : undefined) ?? (tag.reference ? comments?.[tag.reference] : undefined);
  if (fromTable) return fromTable;
  const text = attr(tag, "comment-text", "comment", "note", "title");
  if (text === undefined) return undefined;
  const decode = (value: string | undefined) => (value === undefined ? undefined : decodeBasicEntities(value));
  return {
    text: decode(text),
    user: decode(attr(tag, "comment-user", "user", "author")),
    date: decode(attr(tag, "comment-date", "date", "time")),
    severity: decode(attr(tag, "comment-severity", "severity")),
  };
}

function formulaFor(tag: ParsedTag, formulas: Record<string, string> | undefined): FormulaInfo | undefined {
  let info = detectFormula(tag.raw);
  const fromTable = formulas?.[tag.reference] ?? (tag.number ? formulas?.[tag.number] : undefined);
  if (fromTable) {
    const type = info.formulaType === "" || info.formulaType === "text"
      ? fromTable.includes("<math") ? "mathml" : fromTable.includes("\\") ? "latex" : "text"
      : info.formulaType;
    info = { isFormula: true, formulaContent: fromTable, formulaType: type, displayTitle: info.displayTitle || "Formula" };
  }
  if (info.isFormula && !info.formulaContent) info = { ...info, formulaContent: formulaAttribute(tag.raw) ?? "" };
  return info.isFormula ? info : undefined;
}

const legalCode = (code: number) =>
  code === 0x9 || code === 0xa || code === 0xd || (code >= 0x20 && code <= 0xd7ff) ||
  (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);

/** Decodes text the way the reader does: five named references and legal numeric ones. */
export function decodeXmlText(text: string): string {
  return text.replace(/&(amp|lt|gt|quot|apos|#(\d+)|#x([0-9A-Fa-f]+));/g, (whole, name: string, dec?: string, hex?: string) => {
    switch (name) {
      case "amp": return "&";
      case "lt": return "<";
      case "gt": return ">";
      case "quot": return '"';
      case "apos": return "'";
    }
    const code = dec !== undefined ? parseInt(dec, 10) : parseInt(hex ?? "", 16);
    return Number.isFinite(code) && legalCode(code) ? String.fromCodePoint(code) : whole;
  });
}

interface OpenTag {
  name: string;
  reference: string;
  label: string;
  hidden: boolean;
  rawDef?: string;
  isComment: boolean;
  commentInfo?: SegmentComment;
  format?: TextFormat;
}

function mergedFormat(stack: OpenTag[]): TextFormat | undefined {
  const merged: TextFormat = {
    isBold: false, isItalic: false, isSup: false, isSub: false, isUnderline: false, isStrike: false, isComment: false,
  };
  let any = false;
  for (const open of stack) {
    const f = open.format;
    if (!f || open.hidden) continue;
    for (const key of ["isBold", "isItalic", "isSup", "isSub", "isUnderline", "isStrike", "isComment"] as const) {
      if (f[key]) {
        merged[key] = true;
        any = true;
      }
    }
    if (f.commentInfo) merged.commentInfo = f.commentInfo;
  }
  return any ? merged : undefined;
}

export function tokenizeSegmentText(raw: string, uiLang: string | undefined, options: TokenizeOptions = {}): SegmentToken[] {
  const chinese = isChineseInterface(uiLang);
  const ignoreCf = options.ignoreCfStyle ?? true;
  const decode = options.decodeXmlTextEntities ?? false;
  const tokens: SegmentToken[] = [];
  const stack: OpenTag[] = [];

  let counter = 0;
  if (decode) {
    const plain = decodeXmlText(raw.replace(new RegExp(TAG_PATTERN.source, "g"), ""));
    counter = -(plain.length - plain.trimStart().length);
  }

  const pushText = (text: string) => {
    if (!text) return;
    const value = decode ? decodeXmlText(text) : text;
    const start = counter;
    counter += value.length;
    const format = mergedFormat(stack);
    tokens.push(format ? { type: "text", value, plainStart: start, plainEnd: counter, format } : { type: "text", value, plainStart: start, plainEnd: counter });
  };

  const pattern = new RegExp(TAG_PATTERN.source, "g");
  let last = 0;
  for (let match = pattern.exec(raw); match; match = pattern.exec(raw)) {
    pushText(raw.slice(last, match.index));
    last = pattern.lastIndex;
    const tag = parseTag(match);
    const definition = definitionOf(tag, options.tagDefs);
    // A standalone placeholder stands for content (a footnote reference) even when its
    // definition names a style: only paired formatting tags are hidden.
    const placeholder = tag.selfClosing && ["x", "ph"].includes(tag.name.toLowerCase());
    const hidden = ignoreCf && !placeholder && isHiddenCfTag(tag, definition);
    const comment = isCommentTag(tag);

    if (tag.selfClosing) {
      if (hidden) continue;
      const defText = definition?.ph ?? definition?.bpt ?? "";
      const commentInfo = comment ? commentData(tag, options.comments) : undefined;
      tokens.push(withOptional({
        type: "tag", id: tag.reference || tag.name, raw: tag.raw, rawDef: definition?.ph ?? definition?.bpt,
        label: labelFor(tag, defText, chinese), direction: "standalone",
      }, comment, commentInfo, formulaFor(tag, options.tagFormulas)));
    } else if (!tag.closing) {
      const defText = definition?.bpt ?? definition?.ph ?? "";
      const label = labelFor(tag, defText, chinese);
      const commentInfo = comment ? commentData(tag, options.comments) : undefined;
      const rawDef = definition?.bpt ?? definition?.ph;
      if (!hidden) {
        tokens.push(withOptional({ type: "tag", id: tag.reference || tag.name, raw: tag.raw, rawDef, label, direction: "open" },
          comment, commentInfo, formulaFor(tag, options.tagFormulas)));
      }
      stack.push({
        name: tag.name, reference: tag.reference, label, hidden, rawDef, isComment: comment, commentInfo,
        format: hidden ? undefined : formatOf(tag, label, defText, commentInfo),
      });
    } else {
      const lowerName = tag.name.toLowerCase();
      let openerIndex = -1;
      for (let k = stack.length - 1; k >= 0; k--) {
        const openName = stack[k].name.toLowerCase();
        if (openName === lowerName || (openName.startsWith("cf") && lowerName.startsWith("cf"))) {
          openerIndex = k;
          break;
        }
      }
      const opener = openerIndex >= 0 ? stack.splice(openerIndex, 1)[0] : undefined;
      if (opener?.hidden || hidden) continue;
      const reference = opener?.reference || tag.reference;
      const closeDefinition = definitionOf({ ...tag, reference, number: /\d+/.exec(reference)?.[0] ?? "" }, options.tagDefs);
      const openerName = /^<\/?([A-Za-z_][\w:.-]*)/.exec(opener?.rawDef ?? "")?.[1];
      const rawDef = closeDefinition?.ept ?? (openerName ? `</${openerName}>` : undefined);
      const label = opener?.label || labelFor(tag, closeDefinition?.ept ?? closeDefinition?.bpt ?? "", chinese);
      const isComment = opener?.isComment || comment;
      let commentInfo = opener?.commentInfo;
      if (!commentInfo && isComment) commentInfo = commentData(tag, options.comments);
      tokens.push(withOptional({ type: "tag", id: reference || tag.name, raw: tag.raw, rawDef, label, direction: "close" },
        Boolean(isComment), commentInfo, formulaFor(tag, options.tagFormulas)));
    }
  }
  pushText(raw.slice(last));
  return tokens;
}

function withOptional(token: TagToken, isComment: boolean, commentInfo: SegmentComment | undefined, formulaInfo: FormulaInfo | undefined): TagToken {
  if (isComment) token.isComment = true;
  if (commentInfo) token.commentInfo = commentInfo;
  if (formulaInfo) token.formulaInfo = formulaInfo;
  return token;
}
