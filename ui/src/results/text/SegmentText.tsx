// A segment's raw text drawn for review: inline tags as labelled chips (or as their
// native code), formulas as formula chips, comments and character formats, and the
// findings' highlights. Pure: equal properties draw the same output.
import { memo, useMemo, type ReactNode } from "react";
import type { SegmentComment, TagDefinition } from "../model";
import { isChineseUi } from "../texts";
import { FormulaChip } from "./FormulaChip";
import { placeInPiece, type TextHighlight } from "./highlights";
import { renderPlacement } from "./HighlightedPiece";
import { tokenizeSegmentText, type TagToken, type TextToken } from "./tokenize";

export type TagDisplayMode = "compact" | "full";

export interface SegmentTextProps {
  value: string;
  uiLang?: string;
  textHighlights?: TextHighlight[];
  ignoreCfStyle?: boolean;
  decodeXmlTextEntities?: boolean;
  displayMode?: TagDisplayMode;
  tagFormulas?: Record<string, string>;
  comments?: Record<string, SegmentComment>;
  tagDefs?: Record<string, TagDefinition>;
  dimAllTags?: boolean;
  relevantTags?: Set<string> | string[];
}

const INLINE_FORMULA = /(\s*)(<math[\s>][\s\S]*?<\/math>|&lt;math[\s\S]*?&lt;\/math&gt;|\\\([\s\S]*?\\\)|\\\[[\s\S]*?\\\])(\s*)/g;

function commentTooltip(info: SegmentComment | undefined, uiLang?: string): string {
  const word = isChineseUi(uiLang) ? "备注" : "Comment";
  if (!info?.text) return word;
  return `${word}${info.user ? ` (${info.user})` : ""}: ${info.text}`;
}

function highlightsForToken(token: TextToken, highlights: TextHighlight[]): TextHighlight[] {
  const out: TextHighlight[] = [];
  for (const highlight of highlights) {
    if (!highlight.text && !highlight.missingText) continue;
    if (typeof highlight.index === "number") {
      const index = highlight.index;
      const inside = highlight.missingText && !highlight.text
        ? (index > token.plainStart || (index === 0 && token.plainStart <= 0)) && index <= token.plainEnd
        : index < token.plainEnd && index + highlight.text.length > token.plainStart;
      if (inside) out.push({ ...highlight, index: Math.max(0, index - token.plainStart) });
    } else if (highlight.text && token.value.includes(highlight.text)) {
      out.push(highlight);
    }
  }
  return out;
}

function renderTextToken(
  token: TextToken,
  key: number,
  highlights: TextHighlight[],
  uiLang: string | undefined,
  edges: { isSegmentStart: boolean; isSegmentEnd: boolean },
): ReactNode {
  const tokenHighlights = highlightsForToken(token, highlights);
  const parts: ReactNode[] = [];
  let cursor = 0;
  const drawPiece = (from: number, to: number) => {
    if (to <= from) return;
    const piece = token.value.slice(from, to);
    const local = tokenHighlights
      .map((h) => (typeof h.index === "number" ? { ...h, index: h.index - from } : h))
      .filter((h) => typeof h.index !== "number" || (h.index >= 0 && h.index <= piece.length));
    parts.push(
      ...renderPlacement(piece, placeInPiece(piece, local), {
        uiLang,
        contextText: token.value,
        contextOffset: from,
        isSegmentStart: edges.isSegmentStart,
        isSegmentEnd: edges.isSegmentEnd,
      }, `p${from}-`),
    );
  };
  for (const match of token.value.matchAll(INLINE_FORMULA)) {
    const start = match.index ?? 0;
    drawPiece(cursor, start);
    const formula = match[2];
    const isMathml = formula.includes("math");
    const content = formula.startsWith("&lt;") ? formula.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&") : formula;
    parts.push(<FormulaChip key={`f${start}`} formula={content} type={isMathml ? "mathml" : "latex"} uiLang={uiLang} />);
    cursor = start + match[0].length;
  }
  drawPiece(cursor, token.value.length);

  let node: ReactNode = parts;
  const format = token.format;
  if (format) {
    if (format.isSup) node = <sup>{node}</sup>;
    if (format.isSub) node = <sub>{node}</sub>;
    const classes = [
      format.isBold && "font-bold",
      format.isItalic && "italic",
      format.isUnderline && "underline",
      format.isStrike && "line-through",
      format.isComment && "sorvantide-comment-text",
    ].filter(Boolean).join(" ");
    return (
      <span key={key} className={classes} title={format.isComment ? commentTooltip(format.commentInfo, uiLang) : undefined}>
        {node}
      </span>
    );
  }
  return <span key={key}>{node}</span>;
}

function isRelevant(token: TagToken, relevant: Set<string> | null): boolean {
  if (!relevant || relevant.size === 0) return false;
  const number = /\d+/.exec(token.id)?.[0];
  if (relevant.has(token.id) || (number && relevant.has(number)) || relevant.has(token.label) || relevant.has(token.raw)) return true;
  for (const entry of relevant) if (entry && (token.raw.includes(entry) || token.label.includes(entry))) return true;
  return false;
}

function nativeCode(token: TagToken): string {
  if (token.id && token.rawDef) {
    const code = token.rawDef.replace(/^<\/?/, "").replace(/\/?>$/, "");
    if (token.direction === "close") return `</${token.id}: ${code}>`;
    if (token.direction === "standalone") return `<${token.id}: ${code}/>`;
    return `<${token.id}: ${code}>`;
  }
  return token.rawDef || token.raw;
}

function tagTooltip(token: TagToken, uiLang?: string): string {
  if (token.isComment && token.commentInfo?.text) return commentTooltip(token.commentInfo, uiLang);
  return `[${token.id}] ${token.rawDef || token.raw}`;
}

function isFormulaTag(token: TagToken): boolean {
  const label = token.label.toLowerCase();
  return Boolean(token.formulaInfo) || label.startsWith("公式") || label.startsWith("equation") || token.raw.toLowerCase().includes("equation");
}

function renderTagToken(token: TagToken, key: number, mode: TagDisplayMode, dimmed: boolean, relevant: boolean, uiLang?: string): ReactNode {
  const formulaTag = isFormulaTag(token);
  const tone = token.isComment ? "comment" : dimmed ? "dimmed" : formulaTag ? "formula" : "plain";
  if (mode === "full") {
    return (
      <span key={key} className={`sorvantide-tag-code sorvantide-tag-${tone}`} title={tagTooltip(token, uiLang)}>
        {nativeCode(token)}
      </span>
    );
  }
  const info = token.formulaInfo;
  const label = token.label.toLowerCase();
  const formulaLabel = label.startsWith("公式") || label.startsWith("equation");
  const asFormula =
    formulaTag && info && info.formulaContent &&
    (info.formulaType === "mathml" || info.formulaType === "latex" || (info.formulaContent !== token.raw && !formulaLabel));
  if (asFormula && info) {
    return <FormulaChip key={key} formula={info.formulaContent} type={info.formulaType} rawTag={token.raw} uiLang={uiLang} />;
  }
  const number = /\d+/.exec(token.id)?.[0];
  const showNumber = relevant && !token.isComment && number && !token.label.includes(number);
  const tooltip = token.isComment && !token.commentInfo?.text ? (isChineseUi(uiLang) ? "备注" : "Comment") : tagTooltip(token, uiLang);
  return (
    <span
      key={key}
      className={`sorvantide-tag-chip sorvantide-tag-${token.direction} sorvantide-tag-${tone === "formula" ? "plain" : tone}`}
      title={tooltip}
      data-tag-id={token.id}
    >
      {token.label}
      {showNumber ? ` ${number}` : ""}
    </span>
  );
}

export const SegmentText = memo(function SegmentText(props: SegmentTextProps) {
  const {
    value, uiLang, textHighlights, ignoreCfStyle = true, decodeXmlTextEntities = false, displayMode = "compact",
    tagFormulas, comments, tagDefs, dimAllTags = false, relevantTags,
  } = props;
  const tokens = useMemo(
    () => tokenizeSegmentText(value, uiLang, {
      ignoreCfStyle: displayMode === "full" ? false : ignoreCfStyle,
      decodeXmlTextEntities,
      tagFormulas,
      comments,
      tagDefs,
    }),
    [value, uiLang, displayMode, ignoreCfStyle, decodeXmlTextEntities, tagFormulas, comments, tagDefs],
  );
  const relevant = useMemo(
    () => (relevantTags ? new Set(relevantTags instanceof Set ? [...relevantTags] : relevantTags) : null),
    [relevantTags],
  );
  const textTokens = tokens.filter((t): t is TextToken => t.type === "text");
  const firstText = textTokens[0];
  const lastText = textTokens[textTokens.length - 1];
  return (
    <span className="sorvantide-segment-text">
      {tokens.map((token, i) => {
        if (token.type === "text") {
          return renderTextToken(token, i, textHighlights ?? [], uiLang, {
            isSegmentStart: token === firstText && token.plainStart <= 0,
            isSegmentEnd: token === lastText,
          });
        }
        const relevantTag = isRelevant(token, relevant);
        const dimmed = !token.isComment && (dimAllTags || (relevant !== null && relevant.size > 0 && !relevantTag));
        return renderTagToken(token, i, displayMode, dimmed, relevantTag, uiLang);
      })}
    </span>
  );
});
