// One segment of the list: ID cell, source and target, and its findings below.
import { memo, useMemo, useState } from "react";
import { getIssueKey } from "../issueKey";
import { severityTone, severityWeight } from "../issues";
import { isLocalCategory, isTagCategory } from "../localCategories";
import type { QAIssue, Segment } from "../model";
import { rt } from "../resultsTexts";
import { renderHighlightedText } from "../text/renderHighlightedText";
import { SegmentText, type TagDisplayMode } from "../text/SegmentText";
import { FindingItem, type FindingActions } from "./FindingItem";
import { relevantTagsOf, rowTextHighlights } from "./rowHighlights";

export interface SegmentRowProps {
  segment: Segment;
  /** Findings shown in the row (restricted to the selected category when there is one). */
  findings: QAIssue[];
  /** All of the segment's findings on the open tab (for tag relevance). */
  tabFindings: QAIssue[];
  selectedCategory: string | null;
  showTags: boolean;
  tagMode: TagDisplayMode;
  isActive: boolean;
  compact?: boolean;
  columnRatio: number;
  actions: FindingActions;
  onSelect?: (segmentId: string) => void;
  onHoverSegment?: (segmentId: string | null) => void;
  extraHighlights?: { source?: QAIssue[]; target?: QAIssue[] };
}

function termFindingsOf(findings: QAIssue[]): QAIssue[] {
  return findings.filter((f) => isLocalCategory(f.category, "term") && (f.terminologyIds?.length ?? 0) > 0);
}

function TermTable({
  findings,
  openKey,
  onToggle,
  segment,
  actions,
}: {
  findings: QAIssue[];
  openKey: string | null;
  onToggle: (key: string) => void;
  segment: Segment;
  actions: FindingActions;
}) {
  return (
    <div className="sorvantide-term-table" role="table">
      {findings.map((finding) => {
        const key = getIssueKey(finding);
        const comparison = finding.termComparison;
        const sourceCount = comparison?.sourceCount ?? finding.sourceHighlights?.length;
        const targetCount = comparison?.targetCount ?? finding.targetHighlights?.length;
        return (
          <div key={key} role="row">
            <button
              type="button"
              className={`sorvantide-term-row${openKey === key ? " is-open" : ""}`}
              onClick={(event) => {
                event.stopPropagation();
                onToggle(key);
              }}
            >
              <span className={`sorvantide-dot sorvantide-tone-${severityTone(finding.severity)}`} />
              <span>{comparison?.sourceTerm || finding.sourceHighlight || finding.category}</span>
              <span> → </span>
              <span>{finding.candidates?.length ? finding.candidates.join(" / ") : "—"}</span>
              <span className="sorvantide-term-counts">
                {sourceCount !== undefined && targetCount !== undefined ? `${sourceCount} → ${targetCount}` : "—"}
              </span>
            </button>
            {openKey === key && <FindingItem issue={finding} segment={segment} actions={actions} />}
          </div>
        );
      })}
    </div>
  );
}

export const SegmentRow = memo(function SegmentRow(props: SegmentRowProps) {
  const { segment, findings, tabFindings, selectedCategory, showTags, tagMode, isActive, compact, columnRatio, actions } = props;
  const [openTermKey, setOpenTermKey] = useState<string | null>(null);
  const termFindings = useMemo(() => (compact ? [] : termFindingsOf(findings)), [findings, compact]);
  const useTermTable = termFindings.length > 1;
  const focused = useTermTable ? termFindings.find((f) => getIssueKey(f) === openTermKey) ?? null : null;
  const otherFindings = useTermTable ? findings.filter((f) => !termFindings.includes(f)) : findings;

  const tagCategorySelected = selectedCategory !== null && isTagCategory(selectedCategory);
  const dimAllTags = selectedCategory !== null && !tagCategorySelected;
  const relevantTags = useMemo(() => (dimAllTags ? undefined : relevantTagsOf(tabFindings)), [dimAllTags, tabFindings]);
  const sourceFindings = props.extraHighlights?.source ? [...findings, ...props.extraHighlights.source] : findings;
  const targetFindings = props.extraHighlights?.target ? [...findings, ...props.extraHighlights.target] : findings;
  const sourceHighlights = useMemo(() => rowTextHighlights(sourceFindings, "source", focused), [sourceFindings, focused]);
  const targetHighlights = useMemo(() => rowTextHighlights(targetFindings, "target", focused), [targetFindings, focused]);

  const topSeverity = findings.reduce<string | null>(
    (top, f) => (top === null || severityWeight(f.severity) > severityWeight(top) ? f.severity : top),
    null,
  );
  const toneClass = topSeverity ? ` sorvantide-row-${severityTone(topSeverity)}` : "";
  const columns = compact ? "60px 1fr 1fr" : `60px ${columnRatio}fr ${1 - columnRatio}fr`;
  const guideMarks = {
    "data-guide-uppercase-issue": findings.some((f) => f.sourceHighlight === "RELATED") ? "" : undefined,
    "data-guide-camel-issue": findings.some((f) => f.sourceHighlight === "SmartLink") ? "" : undefined,
  };

  const text = (side: "source" | "target") => {
    const value = side === "source" ? segment.rawSource : segment.rawTarget;
    const plain = side === "source" ? segment.source : segment.target;
    if (!showTags) {
      return renderHighlightedText(plain, side === "source" ? sourceFindings : targetFindings, side, actions.uiLang, focused);
    }
    return (
      <SegmentText
        value={value || plain}
        uiLang={actions.uiLang}
        textHighlights={side === "source" ? sourceHighlights : targetHighlights}
        decodeXmlTextEntities
        displayMode={tagMode}
        tagDefs={segment.tagDefs}
        tagFormulas={segment.tagFormulas}
        comments={segment.comments}
        dimAllTags={dimAllTags}
        relevantTags={relevantTags}
      />
    );
  };

  return (
    <div
      className={`sorvantide-row${toneClass}${isActive ? " is-active" : ""}${compact ? " is-compact" : ""}`}
      data-segment-id={segment.id}
      onClick={() => props.onSelect?.(segment.id)}
      onMouseEnter={() => props.onHoverSegment?.(segment.id)}
      onMouseLeave={() => props.onHoverSegment?.(null)}
      {...guideMarks}
    >
      <div className="sorvantide-row-texts" style={{ gridTemplateColumns: columns }}>
        <button
          type="button"
          className="sorvantide-row-id"
          data-guide="jump-segment"
          data-jumping={actions.jumpingSegmentId === segment.id || undefined}
          title={rt(actions.uiLang, "jumpToTrados")}
          onClick={(event) => {
            event.stopPropagation();
            props.onSelect?.(segment.id);
            actions.onJumpToSegment?.(segment.displayId, segment.id);
          }}
        >
          {segment.displayId}
        </button>
        <div className="sorvantide-row-source" lang="">{text("source")}</div>
        <div className="sorvantide-row-target">{text("target")}</div>
      </div>
      {!compact && findings.length > 0 && (
        <div className="sorvantide-row-findings">
          {useTermTable && (
            <TermTable
              findings={termFindings}
              openKey={openTermKey}
              onToggle={(key) => {
                setOpenTermKey((previous) => (previous === key ? null : key));
                props.onSelect?.(segment.id);
              }}
              segment={segment}
              actions={actions}
            />
          )}
          {otherFindings.map((finding) => (
            <FindingItem key={getIssueKey(finding)} issue={finding} segment={segment} actions={actions} />
          ))}
        </div>
      )}
    </div>
  );
});
