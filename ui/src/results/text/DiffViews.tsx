import { memo, useMemo } from "react";
import { zhEn } from "../texts";
import { diffSegments, type SegmentDiffPart } from "./diff";
import { suggestionDiffParts } from "./suggestionDiff";
import { renderWhitespaceMarks } from "./WhitespaceText";

export const DiffHighlight = memo(function DiffHighlight({
  current,
  other,
  parts,
  uiLang,
}: {
  current: string;
  other: string;
  parts?: SegmentDiffPart[];
  uiLang?: string;
}) {
  const shown = useMemo(() => parts ?? diffSegments(current, other), [parts, current, other]);
  return (
    <span className="sorvantide-diff">
      {shown.map((part, i) =>
        part.isDifferent ? (
          <mark key={i} className="sorvantide-diff-changed">
            {renderWhitespaceMarks(part.text, { uiLang })}
          </mark>
        ) : (
          <span key={i}>{renderWhitespaceMarks(part.text, { uiLang })}</span>
        ),
      )}
    </span>
  );
});

export const SuggestionDiff = memo(function SuggestionDiff({
  target,
  suggestion,
  uiLang,
}: {
  target: string;
  suggestion: string;
  uiLang?: string;
}) {
  const parts = useMemo(() => suggestionDiffParts(target, suggestion), [target, suggestion]);
  return (
    <div className="sorvantide-suggestion" title={suggestion}>
      <span className="sorvantide-suggestion-label">{zhEn(uiLang, "建议：", "Suggestion:")} </span>
      {parts === null
        ? suggestion
        : parts.map((part, i) =>
            part.removed ? (
              <del key={i} className="sorvantide-suggestion-removed">{part.text}</del>
            ) : part.changed ? (
              <mark key={i} className="sorvantide-suggestion-changed">{part.text}</mark>
            ) : (
              <span key={i}>{part.text}</span>
            ),
          )}
    </div>
  );
});
