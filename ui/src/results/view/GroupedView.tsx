// The grouped view: identical findings and conflicting translations as cards for
// batch review, then the segments whose findings form no group.
import { memo, useMemo, type RefObject } from "react";
import { getIssueKey } from "../issueKey";
import { displayCategory, severityTone } from "../issues";
import { isLocalCategory } from "../localCategories";
import type { QAIssue, Segment } from "../model";
import { groupedSegmentIds, type InconsistencyGroup, type IssueGroup, type PatternGroup } from "../grouping";
import { rt } from "../resultsTexts";
import { diffSegments, type SegmentDiffPart } from "../text/diff";
import { DiffHighlight, SuggestionDiff } from "../text/DiffViews";
import type { TextHighlight } from "../text/highlights";
import { renderHighlightedText } from "../text/renderHighlightedText";
import { SegmentText, type TagDisplayMode } from "../text/SegmentText";
import { fillArgs, zhEn } from "../texts";
import { Alternatives, FindingMessage, SeverityBadge, type FindingActions } from "./FindingItem";
import { Lazy, LazyArea } from "./lazy";
import { relevantTagsOf, rowTextHighlights } from "./rowHighlights";
import { SegmentRow } from "./SegmentRow";
import type { PracticeAction } from "./viewProps";
import { AddToWhitelistButton } from "../../whitelist/AddToWhitelistButton";

interface GroupedViewProps {
  groups: IssueGroup[];
  shown: Segment[];
  rowFindings: Map<string, QAIssue[]>;
  tabFindings: Map<string, QAIssue[]>;
  uiLang: string;
  showTags: boolean;
  tagMode: TagDisplayMode;
  selectedCategory: string | null;
  activeSegmentId: string | null;
  columnRatio: number;
  actions: FindingActions;
  scrollRef: RefObject<HTMLDivElement | null>;
  onSelect: (segmentId: string) => void;
  onHoverSegment: (segmentId: string | null) => void;
  onIgnoreIssues: (keys: string[]) => void;
  onAddWhitelist?: (issue: QAIssue) => void;
  onEditTerm?: (issue: QAIssue, candidate: string) => void;
  reportPracticeAction?: (action: PracticeAction) => void;
}

const LAZY_MARGIN = 900;

function segmentList(group: IssueGroup, uiLang: string): string {
  const ids = group.items.slice(0, 20).map((item) => item.segment.displayId).join("、");
  const more = group.items.length > 20 ? "…" : "";
  return `(${fillArgs(zhEn(uiLang, "{0} 个句段：#{1}", "{0} segments: #{1}"), group.items.length, ids + more)})`;
}

interface CardShared {
  uiLang: string;
  showTags: boolean;
  tagMode: TagDisplayMode;
  activeSegmentId: string | null;
  actions: FindingActions;
  onSelect: (segmentId: string) => void;
  onIgnoreIssues: (keys: string[]) => void;
  onAddWhitelist?: (issue: QAIssue) => void;
  reportPracticeAction?: (action: PracticeAction) => void;
}

function ItemHeader({ segment, index, total, issue, shared }: { segment: Segment; index: number; total: number; issue: QAIssue; shared: CardShared }) {
  const { uiLang, actions } = shared;
  return (
    <div className="sorvantide-group-item-head">
      <button
        type="button"
        className="sorvantide-row-id"
        data-guide="jump-segment"
        title={zhEn(uiLang, "跳转到 Trados 中的此句段 (快捷键: G)", "Jump to this segment in Trados (Shortcut: G)")}
        onClick={(event) => {
          event.stopPropagation();
          actions.onJumpToSegment?.(segment.displayId, segment.id);
        }}
      >
        ID: {segment.displayId}
      </button>
      <span className="sorvantide-muted">{fillArgs(zhEn(uiLang, "第 {0}/{1} 项", "Item {0}/{1}"), index + 1, total)}</span>
      <button
        type="button"
        className="sorvantide-small-button"
        onClick={(event) => {
          event.stopPropagation();
          actions.onIgnoreIssue(getIssueKey(issue));
        }}
      >
        {zhEn(uiLang, "仅忽略此句段", "Ignore this segment only")}
      </button>
    </div>
  );
}

function ItemTexts({
  segment,
  issue,
  shared,
  highlight,
  extra,
}: {
  segment: Segment;
  issue: QAIssue;
  shared: CardShared;
  highlight: boolean;
  extra?: { side: "source" | "target"; parts: SegmentDiffPart[] };
}) {
  const findings = highlight ? [issue] : [];
  const relevant = useMemo(() => relevantTagsOf([issue]), [issue]);
  const cell = (side: "source" | "target") => {
    const plain = side === "source" ? segment.source : segment.target;
    const raw = side === "source" ? segment.rawSource : segment.rawTarget;
    const diff = extra?.side === side ? extra.parts : null;
    if (!shared.showTags) {
      if (diff) return <DiffHighlight current={plain} other="" parts={diff} uiLang={shared.uiLang} />;
      return renderHighlightedText(plain, findings, side, shared.uiLang);
    }
    let highlights: TextHighlight[] = rowTextHighlights(findings, side, null);
    if (diff) {
      let offset = 0;
      highlights = [];
      for (const part of diff) {
        if (part.isDifferent && part.text.trim()) highlights.push({ text: part.text, index: offset, severity: "minor" });
        offset += part.text.length;
      }
    }
    return (
      <SegmentText
        value={raw || plain}
        uiLang={shared.uiLang}
        textHighlights={highlights}
        decodeXmlTextEntities
        displayMode={shared.tagMode}
        tagDefs={segment.tagDefs}
        tagFormulas={segment.tagFormulas}
        comments={segment.comments}
        relevantTags={relevant}
      />
    );
  };
  return (
    <div className="sorvantide-group-item-texts">
      <div>{cell("source")}</div>
      <div>{cell("target")}</div>
    </div>
  );
}

/** Ignores every finding of a group as one operation. */
function IgnoreGroupButton({ group, shared, title }: { group: IssueGroup; shared: CardShared; title: string }) {
  return (
    <button
      type="button"
      className="sorvantide-small-button"
      title={title}
      onClick={() => {
        shared.onIgnoreIssues(group.items.map((item) => getIssueKey(item.issue)));
        shared.reportPracticeAction?.("ignored");
      }}
    >
      {zhEn(shared.uiLang, "忽略整组", "Ignore Group")} <kbd>D</kbd>
    </button>
  );
}

/** One segment of a card: drawn when near the view, selectable, with its header. */
function GroupItem({ group, index, shared, children }: { group: IssueGroup; index: number; shared: CardShared; children: React.ReactNode }) {
  const item = group.items[index];
  const active = item.segment.id === shared.activeSegmentId;
  return (
    <Lazy eager={index < 3 || active} initialHeight={120}>
      {() => (
        <div className={`sorvantide-group-item${active ? " is-active" : ""}`} onClick={() => shared.onSelect(item.segment.id)}>
          <ItemHeader segment={item.segment} index={index} total={group.items.length} issue={item.issue} shared={shared} />
          {children}
        </div>
      )}
    </Lazy>
  );
}

const PatternCard = memo(function PatternCard({ group, number, shared }: { group: PatternGroup; number: number; shared: CardShared }) {
  const { uiLang } = shared;
  const first = group.items[0].issue;
  const highlightInItems = !isLocalCategory(group.category, "tags");
  const tone = severityTone(group.severity);
  const ai = first.origin === "ai";
  return (
    <section className={`sorvantide-group-card sorvantide-tone-border-${tone}`}>
      <header className="sorvantide-group-card-head">
        <SeverityBadge severity={group.severity} uiLang={uiLang} />
        <strong>{fillArgs(zhEn(uiLang, "相同问题组 #{0}", "Identical Issue Group #{0}"), number)}</strong>
        <span>{displayCategory(group.category)}</span>
        {group.highlightWord && <span className="sorvantide-msg-badge">{group.highlightWord}</span>}
        <span className="sorvantide-muted">{segmentList(group, uiLang)}</span>
        <AddToWhitelistButton issue={first} uiLang={uiLang} onAdd={shared.onAddWhitelist} />
        <IgnoreGroupButton
          group={group}
          shared={shared}
          title={zhEn(uiLang, "忽略此组中的所有问题 (快捷键: D)", "Ignore all issues in this group (Shortcut: D)")}
        />
      </header>
      <div className="sorvantide-group-issue">
        <span>{zhEn(uiLang, "问题：", "Issue:")} </span>
        {group.highlightWord && !group.message.includes(group.highlightWord) && (
          <span className="sorvantide-msg-badge">{group.highlightWord}</span>
        )}
        <FindingMessage issue={first} />
      </div>
      {group.candidates?.length ? (
        <Alternatives issue={{ ...first, candidates: group.candidates, suggestion: zhEn(uiLang, "建议：", "Suggestions:") }} actions={shared.actions} />
      ) : ai && group.suggestion ? (
        <SuggestionDiff target={group.items[0].segment.target} suggestion={group.suggestion} uiLang={uiLang} />
      ) : group.suggestion ? (
        <div className="sorvantide-suggestion">{rt(uiLang, "suggestion")}{group.suggestion}</div>
      ) : null}
      {group.items.map((item, index) => (
        <GroupItem key={item.segment.id} group={group} index={index} shared={shared}>
          <ItemTexts segment={item.segment} issue={item.issue} shared={shared} highlight={highlightInItems} />
        </GroupItem>
      ))}
    </section>
  );
});

const ConflictCard = memo(function ConflictCard({ group, number, shared }: { group: InconsistencyGroup; number: number; shared: CardShared }) {
  const { uiLang } = shared;
  const allInfo = group.items.every((item) => item.issue.severity === "info");
  const side: "source" | "target" = group.type === "target" ? "source" : "target";
  // One diff per distinct text against the first item whose text differs.
  const diffs = useMemo(() => {
    const textOf = (segment: Segment) => (side === "source" ? segment.source : segment.target);
    const cache = new Map<string, SegmentDiffPart[]>();
    return group.items.map((item) => {
      const own = textOf(item.segment);
      const other = group.items.find((candidate) => textOf(candidate.segment) !== own);
      if (!other) return null;
      const otherText = textOf(other.segment);
      const key = `${own}\u0000${otherText}`;
      let parts = cache.get(key);
      if (!parts) {
        parts = diffSegments(own, otherText);
        cache.set(key, parts);
      }
      return parts;
    });
  }, [group, side]);
  return (
    <section className={`sorvantide-group-card sorvantide-tone-border-${allInfo ? "blue" : "amber"}`}>
      <header className="sorvantide-group-card-head">
        <strong>{fillArgs(zhEn(uiLang, "冲突组 #{0}", "Conflict Group #{0}"), number)}</strong>
        <span>{displayCategory(group.category)}</span>
        <span className="sorvantide-muted">{segmentList(group, uiLang)}</span>
        <IgnoreGroupButton
          group={group}
          shared={shared}
          title={zhEn(uiLang, "忽略此冲突组中的所有问题", "Ignore all issues in this conflict group")}
        />
      </header>
      {group.items.map((item, index) => {
        const parts = diffs[index];
        const differs = parts?.some((p) => p.isDifferent) ?? false;
        return (
          <GroupItem key={item.segment.id} group={group} index={index} shared={shared}>
            {differs && <span className="sorvantide-muted">{zhEn(uiLang, "差异已高亮", "Highlighted diff")}</span>}
            <ItemTexts
              segment={item.segment}
              issue={item.issue}
              shared={shared}
              highlight={false}
              extra={parts && differs ? { side, parts } : undefined}
            />
          </GroupItem>
        );
      })}
    </section>
  );
});

export function GroupedView(props: GroupedViewProps) {
  const { groups, uiLang } = props;
  const grouped = useMemo(() => groupedSegmentIds(groups), [groups]);
  const standalone = useMemo(
    () => props.shown.filter((segment) => !grouped.has(segment.id) && (props.rowFindings.get(segment.id)?.length ?? 0) > 0),
    [props.shown, grouped, props.rowFindings],
  );
  const segmentCount = groups.reduce((sum, group) => sum + group.items.length, 0);
  const shared: CardShared = {
    uiLang,
    showTags: props.showTags,
    tagMode: props.tagMode,
    activeSegmentId: props.activeSegmentId,
    actions: props.actions,
    onSelect: props.onSelect,
    onIgnoreIssues: props.onIgnoreIssues,
    onAddWhitelist: props.onAddWhitelist,
    reportPracticeAction: props.reportPracticeAction,
  };
  return (
    <LazyArea root={props.scrollRef} margin={LAZY_MARGIN}>
      <div className="sorvantide-grouped">
        <div className="sorvantide-group-banner">
          <strong>
            {fillArgs(zhEn(uiLang, "已聚类为 {0} 个问题组（{1} 个句段）", "Clustered into {0} issue groups ({1} segments)"), groups.length, segmentCount)}
          </strong>
          <span>{zhEn(uiLang, "相同问题模式与冲突组已聚类，便于批量审阅", "Identical issue patterns and conflict groups clustered for batch review")}</span>
        </div>
        {groups.map((group, index) => {
          const holdsActive = group.items.some((item) => item.segment.id === props.activeSegmentId);
          return (
            <Lazy key={group.groupKey} eager={index < 2 || holdsActive} initialHeight={600}>
              {() =>
                group.groupType === "pattern" ? (
                  <PatternCard group={group} number={index + 1} shared={shared} />
                ) : (
                  <ConflictCard group={group} number={index + 1} shared={shared} />
                )
              }
            </Lazy>
          );
        })}
        {standalone.length > 0 && (
          <section className="sorvantide-standalone">
            <div className="sorvantide-group-banner">
              <strong>{fillArgs(zhEn(uiLang, "其他独立句段 ({0})", "Other Standalone Segments ({0})"), standalone.length)}</strong>
              <span>{zhEn(uiLang, "无重复模式的问题", "Issues without repetitive pattern")}</span>
            </div>
            <div className="sorvantide-list-header" style={{ gridTemplateColumns: `60px ${props.columnRatio}fr ${1 - props.columnRatio}fr` }}>
              <span>{rt(uiLang, "id")}</span>
              <span>{rt(uiLang, "sourceText")}</span>
              <span>{rt(uiLang, "targetText")}</span>
            </div>
            {standalone.map((segment) => (
              <Lazy key={segment.id} eager={segment.id === props.activeSegmentId} initialHeight={160}>
                {() => (
                  <SegmentRow
                    segment={segment}
                    findings={props.rowFindings.get(segment.id) ?? []}
                    tabFindings={props.tabFindings.get(segment.id) ?? []}
                    selectedCategory={props.selectedCategory}
                    showTags={props.showTags}
                    tagMode={props.tagMode}
                    isActive={segment.id === props.activeSegmentId}
                    columnRatio={props.columnRatio}
                    actions={props.actions}
                    onSelect={props.onSelect}
                    onHoverSegment={props.onHoverSegment}
                  />
                )}
              </Lazy>
            ))}
          </section>
        )}
      </div>
    </LazyArea>
  );
}
