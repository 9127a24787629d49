// One finding under a segment row: badges, message, alternatives or suggestion,
// conflicting segments and its actions.
import { memo, useEffect, useMemo, useRef, useState } from "react";
import { getIssueKey } from "../issueKey";
import { displayCategory, getIssueOrigin, isLanguageToolIssue, severityClass, severityTone, stripCategoryPrefix } from "../issues";
import type { QAIssue, Segment } from "../model";
import { rt } from "../resultsTexts";
import { diffSegments } from "../text/diff";
import { DiffHighlight, SuggestionDiff } from "../text/DiffViews";
import { fillArgs } from "../texts";
import { MessageText, prepareHighlightTexts } from "./MessageText";
import { AddToWhitelistButton } from "../../whitelist/AddToWhitelistButton";

export interface FindingActions {
  uiLang: string;
  onIgnoreIssue: (key: string) => void;
  onAddWhitelist?: (issue: QAIssue) => void;
  onEditTerm?: (issue: QAIssue, candidate: string) => void;
  onJumpToSegment?: (displayId: string, segmentId: string) => void;
  jumpingSegmentId?: string | null;
  onHoverIssue?: (key: string | null) => void;
}

/** The severity in the interface language, by its filter class; an unknown one as written. */
export function SeverityBadge({ severity, uiLang }: { severity: string; uiLang: string }) {
  const cls = severityClass(severity);
  return <span className={`sorvantide-badge sorvantide-tone-${severityTone(severity)}`}>{cls ? rt(uiLang, cls) : severity}</span>;
}

export function OriginBadge({ issue, uiLang }: { issue: QAIssue; uiLang: string }) {
  const origin = getIssueOrigin(issue);
  const label = origin === "local" ? rt(uiLang, "originLocal") : origin === "languagetool" ? rt(uiLang, "originLT") : rt(uiLang, "originAI");
  return <span className={`sorvantide-badge sorvantide-origin-${origin}`}>{label}</span>;
}

export function FindingMessage({ issue }: { issue: QAIssue }) {
  const highlights = useMemo(
    () =>
      prepareHighlightTexts([
        issue.sourceHighlight,
        issue.targetHighlight,
        ...(issue.sourceHighlights ?? []).map((h) => h.text),
        ...(issue.targetHighlights ?? []).map((h) => h.text),
      ]),
    [issue],
  );
  const category = displayCategory(issue.category);
  const tooltip = isLanguageToolIssue(issue) ? `${category}: ${issue.message}` : undefined;
  return (
    <span className="sorvantide-finding-message" title={tooltip}>
      <span className="sorvantide-finding-category">{category}</span>: {" "}
      <MessageText message={stripCategoryPrefix(issue.message, issue.category)} highlights={highlights} />
    </span>
  );
}

export function Alternatives({ issue, actions }: { issue: QAIssue; actions: FindingActions }) {
  const candidates = issue.candidates ?? [];
  const lt = isLanguageToolIssue(issue);
  const hideSuggestion = lt && issue.suggestion === candidates.join(", ");
  const editable = (issue.terminologyIds?.length ?? 0) > 0 && actions.onEditTerm;
  return (
    <div className="sorvantide-alternatives">
      {!hideSuggestion && <span>{issue.suggestion || rt(actions.uiLang, "alternatives")} </span>}
      {candidates.map((candidate) => (
        <button
          key={candidate}
          type="button"
          className="sorvantide-candidate"
          disabled={!editable}
          title={rt(actions.uiLang, "editTerm")}
          onClick={(event) => {
            event.stopPropagation();
            if (editable) actions.onEditTerm?.(issue, candidate);
          }}
        >
          {candidate}
        </button>
      ))}
    </div>
  );
}

const CHIP_BLOCK = 24;

/** Scrolls `container` (and nothing around it) just enough to show `element`. */
export function revealInside(container: HTMLElement, element: HTMLElement): void {
  const box = container.getBoundingClientRect();
  const item = element.getBoundingClientRect();
  if (item.top < box.top) container.scrollTop -= box.top - item.top;
  else if (item.bottom > box.bottom) container.scrollTop += Math.min(item.bottom - box.bottom, item.top - box.top);
}

export function ConflictChips({ issue, segment, actions }: { issue: QAIssue; segment: Segment; actions: FindingActions }) {
  const members = issue.conflictingSegments ?? [];
  const currentIndex = members.findIndex((m) => m.segmentId === segment.id);
  const currentBlock = Math.max(0, Math.floor(currentIndex / CHIP_BLOCK));
  // Blocks are drawn lazily: the one holding the current segment first, more on demand.
  const [shownBlocks, setShownBlocks] = useState(() => new Set([currentBlock]));
  const currentRef = useRef<HTMLButtonElement | null>(null);
  const chipsRef = useRef<HTMLDivElement | null>(null);
  // Only the chip strip scrolls to the current chip: the results list around it stays
  // where it is (a row drawn below the view must not pull the list down to it).
  useEffect(() => {
    if (currentRef.current && chipsRef.current) revealInside(chipsRef.current, currentRef.current);
  }, []);
  const blocks = Math.ceil(members.length / CHIP_BLOCK);
  const byTarget = issue.inconsistentGroupKey?.startsWith("tgt:");
  const own = byTarget ? segment.source : segment.target;
  const other = members.find((m) => m.segmentId !== segment.id && (byTarget ? m.source : m.target) !== own);
  const otherText = other ? (byTarget ? other.source : other.target) : "";
  const parts = useMemo(() => (other ? diffSegments(own, otherText) : null), [own, otherText, other]);
  return (
    <div className="sorvantide-conflicts">
      <div className="sorvantide-conflict-label">{rt(actions.uiLang, "conflictingSegments")}</div>
      <div ref={chipsRef} className="sorvantide-conflict-chips">
        {Array.from({ length: blocks }, (_, block) =>
          shownBlocks.has(block) ? (
            members.slice(block * CHIP_BLOCK, (block + 1) * CHIP_BLOCK).map((member) => {
              const current = member.segmentId === segment.id;
              return (
                <button
                  key={member.segmentId}
                  ref={current ? currentRef : undefined}
                  type="button"
                  className={`sorvantide-conflict-chip${current ? " is-current" : ""}`}
                  title={current ? rt(actions.uiLang, "currentSegment") : `${rt(actions.uiLang, "jumpTo")}${member.displayId}`}
                  onClick={(event) => {
                    event.stopPropagation();
                    if (!current) actions.onJumpToSegment?.(member.displayId, member.segmentId);
                  }}
                >
                  #{member.displayId} {current ? rt(actions.uiLang, "thisSegment") : "↗"}
                </button>
              );
            })
          ) : (
            <button
              key={`block${block}`}
              type="button"
              className="sorvantide-conflict-chip is-more"
              onClick={(event) => {
                event.stopPropagation();
                setShownBlocks((previous) => new Set([...previous, block]));
              }}
            >
              #{members[block * CHIP_BLOCK].displayId}…
            </button>
          ),
        )}
      </div>
      {other && parts && (
        <div className="sorvantide-conflict-diff">
          <span>{fillArgs(rt(actions.uiLang, "diffWith"), other.displayId)} </span>
          <DiffHighlight current={own} other={otherText} parts={parts} uiLang={actions.uiLang} />
        </div>
      )}
    </div>
  );
}

export const FindingItem = memo(function FindingItem({
  issue,
  segment,
  actions,
}: {
  issue: QAIssue;
  segment: Segment;
  actions: FindingActions;
}) {
  const key = getIssueKey(issue);
  const origin = getIssueOrigin(issue);
  return (
    <div
      className={`sorvantide-finding sorvantide-tone-border-${severityTone(issue.severity)}`}
      data-issue-key={key}
      onMouseEnter={() => actions.onHoverIssue?.(key)}
      onMouseLeave={() => actions.onHoverIssue?.(null)}
    >
      <div className="sorvantide-finding-head">
        <SeverityBadge severity={issue.severity} uiLang={actions.uiLang} />
        <OriginBadge issue={issue} uiLang={actions.uiLang} />
        <FindingMessage issue={issue} />
        <span className="sorvantide-finding-actions">
          <AddToWhitelistButton issue={issue} uiLang={actions.uiLang} onAdd={actions.onAddWhitelist} />
          <button
            type="button"
            className="sorvantide-small-button"
            data-guide="ignore-issue"
            title={rt(actions.uiLang, "ignoreTooltip")}
            onClick={(event) => {
              event.stopPropagation();
              actions.onIgnoreIssue(key);
            }}
          >
            {rt(actions.uiLang, "ignoreIssue")} <kbd>D</kbd>
          </button>
        </span>
      </div>
      {(issue.candidates?.length ?? 0) > 0 ? (
        <Alternatives issue={issue} actions={actions} />
      ) : origin === "ai" && issue.suggestion ? (
        <SuggestionDiff target={segment.target} suggestion={issue.suggestion} uiLang={actions.uiLang} />
      ) : issue.suggestion ? (
        <div className="sorvantide-suggestion">
          {rt(actions.uiLang, "suggestion")}
          {issue.suggestion}
        </div>
      ) : null}
      {(issue.conflictingSegments?.length ?? 0) > 1 && <ConflictChips issue={issue} segment={segment} actions={actions} />}
    </div>
  );
});
