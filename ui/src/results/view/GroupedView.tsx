// The grouped view: identical findings and conflicting translations as cards for
// batch review, then the segments whose findings form no group. A card's head and each
// of its segments are rows of one virtualised list, so only what is near the view is
// drawn, however many groups and segments there are.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from "react";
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
import { appendCardRows, appendStandaloneRows, estimateGroupedRowHeight, groupedRows, type GroupedRow } from "./groupedRows";
import { ITEMS_PER_CHECK } from "../slicedWork";
import type { FindingsBySegment } from "../resultsModel";
import { relevantTagsOf, rowTextHighlights } from "./rowHighlights";
import { useRowWindow, useRowWindowVersion } from "./rowWindow";
import { SegmentRow } from "./SegmentRow";
import type { PracticeAction } from "./viewProps";
import { AddToWhitelistButton } from "../../whitelist/AddToWhitelistButton";

interface GroupedViewProps {
  groups: IssueGroup[];
  shown: Segment[];
  rowFindings: FindingsBySegment;
  tabFindings: FindingsBySegment;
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

function segmentList(group: IssueGroup, uiLang: string): string {
  const ids = group.items.slice(0, 20).map((item) => item.segment.displayId).join("、");
  const more = group.items.length > 20 ? "…" : "";
  return `(${fillArgs(zhEn(uiLang, "{0} 个句段：#{1}", "{0} segments: #{1}"), group.items.length, ids + more)})`;
}

interface CardShared {
  uiLang: string;
  showTags: boolean;
  tagMode: TagDisplayMode;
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
        data-jumping={actions.jumpingSegmentId === segment.id || undefined}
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

/** One segment of a card, selectable, with its header. */
function GroupItem({ group, index, active, shared, children }: { group: IssueGroup; index: number; active: boolean; shared: CardShared; children: React.ReactNode }) {
  const item = group.items[index];
  return (
    <div className={`sorvantide-group-item${active ? " is-active" : ""}`} onClick={() => shared.onSelect(item.segment.id)}>
      <ItemHeader segment={item.segment} index={index} total={group.items.length} issue={item.issue} shared={shared} />
      {children}
    </div>
  );
}

function PatternCardHead({ group, number, shared }: { group: PatternGroup; number: number; shared: CardShared }) {
  const { uiLang } = shared;
  const first = group.items[0].issue;
  const ai = first.origin === "ai";
  return (
    <>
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
    </>
  );
}

function PatternCardItem({ group, index, active, shared }: { group: PatternGroup; index: number; active: boolean; shared: CardShared }) {
  const item = group.items[index];
  const highlightInItems = !isLocalCategory(group.category, "tags");
  return (
    <GroupItem group={group} index={index} active={active} shared={shared}>
      <ItemTexts segment={item.segment} issue={item.issue} shared={shared} highlight={highlightInItems} />
    </GroupItem>
  );
}

function ConflictCardHead({ group, number, shared }: { group: InconsistencyGroup; number: number; shared: CardShared }) {
  const { uiLang } = shared;
  return (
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
  );
}

function conflictSide(group: InconsistencyGroup): "source" | "target" {
  return group.type === "target" ? "source" : "target";
}

// A conflict group's diffs, worked out when its first segment is drawn and kept with
// the group (groups are built anew whenever their findings change).
const conflictDiffs = new WeakMap<InconsistencyGroup, (SegmentDiffPart[] | null)[]>();

/** One diff per distinct text against the first item whose text differs. */
function diffsOf(group: InconsistencyGroup): (SegmentDiffPart[] | null)[] {
  let diffs = conflictDiffs.get(group);
  if (diffs) return diffs;
  const side = conflictSide(group);
  const textOf = (segment: Segment) => (side === "source" ? segment.source : segment.target);
  const cache = new Map<string, SegmentDiffPart[]>();
  diffs = group.items.map((item) => {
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
  conflictDiffs.set(group, diffs);
  return diffs;
}

function ConflictCardItem({ group, index, active, shared }: { group: InconsistencyGroup; index: number; active: boolean; shared: CardShared }) {
  const { uiLang } = shared;
  const item = group.items[index];
  const parts = diffsOf(group)[index];
  const differs = parts?.some((p) => p.isDifferent) ?? false;
  return (
    <GroupItem group={group} index={index} active={active} shared={shared}>
      {differs && <span className="sorvantide-muted">{zhEn(uiLang, "差异已高亮", "Highlighted diff")}</span>}
      <ItemTexts
        segment={item.segment}
        issue={item.issue}
        shared={shared}
        highlight={false}
        extra={parts && differs ? { side: conflictSide(group), parts } : undefined}
      />
    </GroupItem>
  );
}

function cardTone(group: IssueGroup): string {
  if (group.groupType === "pattern") return severityTone(group.severity);
  return group.items.every((item) => item.issue.severity === "info") ? "blue" : "amber";
}

interface RowProps {
  row: GroupedRow;
  /** Which of the row's segments is the active one (a card item's index, 0 for a standalone row), or -1. */
  activeIndex: number;
  shared: CardShared;
  standalone: StandaloneShared;
  bannerTitle: string;
  standaloneHeadHeight: number;
}

interface StandaloneShared {
  rowFindings: FindingsBySegment;
  tabFindings: FindingsBySegment;
  selectedCategory: string | null;
  columnRatio: number;
  onHoverSegment: (segmentId: string | null) => void;
}

/** One row of the grouped view; drawn again only when its own inputs change, not on every scroll frame. */
const GroupedRowView = memo(function GroupedRowView({ row, activeIndex, shared, standalone, bannerTitle, standaloneHeadHeight }: RowProps) {
  const { uiLang } = shared;
  switch (row.kind) {
    case "banner":
      return (
        <div className="sorvantide-group-banner">
          <strong>{bannerTitle}</strong>
          <span>{zhEn(uiLang, "相同问题模式与冲突组已聚类，便于批量审阅", "Identical issue patterns and conflict groups clustered for batch review")}</span>
        </div>
      );
    case "card":
      return (
        <div className={`sorvantide-group-card sorvantide-group-card--head sorvantide-tone-border-${cardTone(row.group)}`}>
          {row.group.groupType === "pattern" ? (
            <PatternCardHead group={row.group} number={row.number} shared={shared} />
          ) : (
            <ConflictCardHead group={row.group} number={row.number} shared={shared} />
          )}
        </div>
      );
    case "items": {
      const group = row.group;
      const items: React.ReactNode[] = [];
      for (let index = row.index; index < row.end; index++) {
        const isActive = index === activeIndex;
        items.push(
          group.groupType === "pattern" ? (
            <PatternCardItem key={group.items[index].segment.id} group={group} index={index} active={isActive} shared={shared} />
          ) : (
            <ConflictCardItem key={group.items[index].segment.id} group={group} index={index} active={isActive} shared={shared} />
          ),
        );
      }
      return (
        <div
          className={`sorvantide-group-card sorvantide-group-card--item${row.last ? " sorvantide-group-card--last" : ""} sorvantide-tone-border-${cardTone(group)}`}
        >
          {items}
        </div>
      );
    }
    case "standaloneHead":
      // The banner and the column header are drawn by the standalone section over this space.
      return <div style={{ height: standaloneHeadHeight }} />;
    case "standalone":
      return (
        <SegmentRow
          segment={row.segment}
          findings={standalone.rowFindings.get(row.segment.id) ?? NONE}
          tabFindings={standalone.tabFindings.get(row.segment.id) ?? NONE}
          selectedCategory={standalone.selectedCategory}
          showTags={shared.showTags}
          tagMode={shared.tagMode}
          isActive={activeIndex === 0}
          columnRatio={standalone.columnRatio}
          actions={shared.actions}
          onSelect={shared.onSelect}
          onHoverSegment={standalone.onHoverSegment}
        />
      );
  }
});

const NONE: QAIssue[] = [];

/** Which of the row's segments is `segmentId` (see `RowProps.activeIndex`), or -1. */
function activeIndexIn(row: GroupedRow, segmentId: string | null): number {
  if (segmentId === null) return -1;
  if (row.kind === "standalone") return row.segment.id === segmentId ? 0 : -1;
  if (row.kind !== "items") return -1;
  for (let index = row.index; index < row.end; index++) if (row.group.items[index].segment.id === segmentId) return index;
  return -1;
}

/** Rows that open a block (the banners, a card) stand apart from the one above. */
function opensBlock(row: GroupedRow): boolean {
  return row.kind === "banner" || row.kind === "card" || row.kind === "standaloneHead";
}

export const GroupedView = memo(function GroupedView(props: GroupedViewProps) {
  const { groups, uiLang, rowFindings, scrollRef } = props;
  const layout = useMemo(() => groupedLayout(groups, props.shown, rowFindings), [groups, props.shown, rowFindings]);
  const { rows, standaloneCount } = layout;
  const segmentCount = useMemo(() => groups.reduce((sum, group) => sum + group.items.length, 0), [groups]);
  const shared: CardShared = useMemo(
    () => ({
      uiLang,
      showTags: props.showTags,
      tagMode: props.tagMode,
      actions: props.actions,
      onSelect: props.onSelect,
      onIgnoreIssues: props.onIgnoreIssues,
      onAddWhitelist: props.onAddWhitelist,
      reportPracticeAction: props.reportPracticeAction,
    }),
    [uiLang, props.showTags, props.tagMode, props.actions, props.onSelect, props.onIgnoreIssues, props.onAddWhitelist, props.reportPracticeAction],
  );
  const standaloneShared: StandaloneShared = useMemo(
    () => ({
      rowFindings,
      tabFindings: props.tabFindings,
      selectedCategory: props.selectedCategory,
      columnRatio: props.columnRatio,
      onHoverSegment: props.onHoverSegment,
    }),
    [rowFindings, props.tabFindings, props.selectedCategory, props.columnRatio, props.onHoverSegment],
  );
  const bannerTitle = fillArgs(
    zhEn(uiLang, "已聚类为 {0} 个问题组（{1} 个句段）", "Clustered into {0} issue groups ({1} segments)"),
    groups.length,
    segmentCount,
  );

  // The standalone section's banner and column header are drawn once, over the space
  // their row keeps, so the header can stay in view while the standalone rows scroll.
  const standaloneBanner = useRef<HTMLDivElement | null>(null);
  const standaloneHeader = useRef<HTMLDivElement | null>(null);
  const [standaloneHeadHeight, setStandaloneHeadHeight] = useState(96);
  const measureStandaloneHead = useCallback(() => {
    const banner = standaloneBanner.current;
    const header = standaloneHeader.current;
    if (banner && header) setStandaloneHeadHeight(banner.offsetHeight + header.offsetHeight);
  }, []);
  const hasStandalone = standaloneCount > 0;
  useLayoutEffect(measureStandaloneHead);
  useEffect(() => {
    const banner = standaloneBanner.current;
    const header = standaloneHeader.current;
    if (!hasStandalone || !banner || !header || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measureStandaloneHead);
    observer.observe(banner);
    observer.observe(header);
    return () => observer.disconnect();
  }, [hasStandalone, measureStandaloneHead]);

  const estimate = useCallback((index: number) => estimateOf(layout, index), [layout]);
  const rowKey = useCallback((index: number) => rows[index]?.key ?? index, [rows]);
  const rowWindow = useRowWindow({ count: rows.length, keyOf: rowKey, estimate, overscan: 1, paddingEnd: GAP }, () => scrollRef.current);
  useRowWindowVersion(rowWindow);
  const headIndex = hasStandalone ? rows.length - standaloneCount - 1 : -1;
  const totalSize = rowWindow.totalSize();
  // Placed where its row is. In a list past the height cap a head far from the view may be
  // placed outside the rows' container: it is kept at the container's top or bottom
  // (still out of view), so that it never makes the scroll area taller.
  const placedHead = rowWindow.startOf(headIndex);
  const headStart = placedHead === undefined ? undefined : Math.min(Math.max(-GAP, placedHead), totalSize - GAP);

  return (
    <div className="sorvantide-grouped-rows" style={{ height: totalSize }}>
      {headStart !== undefined && (
        <section className="sorvantide-standalone" style={{ top: headStart + GAP, height: totalSize - headStart - GAP }}>
          <div ref={standaloneBanner} className="sorvantide-group-banner">
            <strong>{fillArgs(zhEn(uiLang, "其他独立句段 ({0})", "Other Standalone Segments ({0})"), standaloneCount)}</strong>
            <span>{zhEn(uiLang, "无重复模式的问题", "Issues without repetitive pattern")}</span>
          </div>
          <div ref={standaloneHeader} className="sorvantide-list-header" style={{ gridTemplateColumns: `60px ${props.columnRatio}fr ${1 - props.columnRatio}fr` }}>
            <span>{rt(uiLang, "id")}</span>
            <span>{rt(uiLang, "sourceText")}</span>
            <span>{rt(uiLang, "targetText")}</span>
          </div>
        </section>
      )}
      {rowWindow.rows().map((item) => {
        const row = rows[item.index];
        return (
          <div
            key={row.key}
            data-index={item.index}
            ref={rowWindow.measureElement}
            className="sorvantide-virtual-row sorvantide-grouped-row"
            data-opens-block={opensBlock(row) || undefined}
            style={{ transform: `translateY(${item.start}px)` }}
          >
            <GroupedRowView
              row={row}
              activeIndex={activeIndexIn(row, props.activeSegmentId)}
              shared={shared}
              standalone={standaloneShared}
              bannerTitle={bannerTitle}
              standaloneHeadHeight={row.kind === "standaloneHead" ? standaloneHeadHeight : 0}
            />
          </div>
        );
      })}
    </div>
  );
});

interface GroupedLayout {
  shown: Segment[];
  rowFindings: FindingsBySegment;
  rows: GroupedRow[];
  standaloneCount: number;
  /** Each row's height guess, worked out when first asked for (0: not yet; every guess is more). */
  estimates: Float64Array;
}

// The rows of the last groups drawn and their height guesses, so that switching between
// the list and the grouped view without a change of the findings does not lay the groups
// out again.
const layouts = new WeakMap<IssueGroup[], GroupedLayout>();

export function estimateOf(layout: GroupedLayout, index: number): number {
  const row = layout.rows[index];
  if (!row) return 0;
  if (layout.estimates[index] === 0) layout.estimates[index] = estimateGroupedRowHeight(row) + (opensBlock(row) ? GAP : 0);
  return layout.estimates[index];
}

/** The grouped view's rows: the groups, then the shown segments with findings that are in no group. */
export function groupedLayout(groups: IssueGroup[], shown: Segment[], rowFindings: FindingsBySegment): GroupedLayout {
  const last = layouts.get(groups);
  if (last && last.shown === shown && last.rowFindings === rowFindings) return last;
  const grouped = groupedSegmentIds(groups);
  const standalone: { segment: Segment; findingCount: number }[] = [];
  for (const segment of shown) {
    if (grouped.has(segment.id)) continue;
    const findingCount = rowFindings.get(segment.id)?.length ?? 0;
    if (findingCount > 0) standalone.push({ segment, findingCount });
  }
  const rows = groupedRows(groups, standalone);
  const layout = { shown, rowFindings, rows, standaloneCount: standalone.length, estimates: new Float64Array(rows.length) };
  layouts.set(groups, layout);
  return layout;
}

// A layout being worked out between frames, per groups.
interface LayoutAhead {
  shown: Segment[];
  rowFindings: FindingsBySegment;
  phase: "grouped" | "standalone" | "rows" | "standaloneRows" | "estimates";
  next: number;
  grouped: Set<string>;
  standalone: { segment: Segment; findingCount: number }[];
  rows: GroupedRow[];
  estimates: Float64Array | null;
}
const layoutsAhead = new WeakMap<IssueGroup[], LayoutAhead>();

/**
 * Lays out the grouped view of `groups` over `shown` until `end` (a `performance.now()`
 * time), rows and height guesses, as drawing it would; true while unfinished. The
 * results view does it between frames while the list is shown, so switching to the
 * grouped view finds its rows laid out.
 */
export function prepareGroupedLayout(groups: IssueGroup[], shown: Segment[], rowFindings: FindingsBySegment, end: number): boolean {
  const last = layouts.get(groups);
  if (last && last.shown === shown && last.rowFindings === rowFindings) return false;
  let ahead = layoutsAhead.get(groups);
  if (!ahead || ahead.shown !== shown || ahead.rowFindings !== rowFindings) {
    ahead = { shown, rowFindings, phase: "grouped", next: 0, grouped: new Set(), standalone: [], rows: [{ kind: "banner", key: "banner" }], estimates: null };
    layoutsAhead.set(groups, ahead);
  }
  const a = ahead;
  const passed = () => performance.now() >= end;
  while (true) {
    if (a.phase === "grouped") {
      while (a.next < groups.length) {
        for (const item of groups[a.next].items) a.grouped.add(item.segment.id);
        a.next++;
        if (a.next < groups.length && passed()) return true;
      }
      a.phase = "standalone";
      a.next = 0;
    } else if (a.phase === "standalone") {
      while (a.next < shown.length) {
        const stop = Math.min(shown.length, a.next + ITEMS_PER_CHECK);
        for (let i = a.next; i < stop; i++) {
          const segment = shown[i];
          if (a.grouped.has(segment.id)) continue;
          const findingCount = rowFindings.get(segment.id)?.length ?? 0;
          if (findingCount > 0) a.standalone.push({ segment, findingCount });
        }
        a.next = stop;
        if (a.next < shown.length && passed()) return true;
      }
      a.phase = "rows";
      a.next = 0;
    } else if (a.phase === "rows") {
      while (a.next < groups.length) {
        appendCardRows(a.rows, groups[a.next], a.next + 1);
        a.next++;
        if (a.next < groups.length && passed()) return true;
      }
      a.phase = "standaloneRows";
      a.next = 0;
    } else if (a.phase === "standaloneRows") {
      while (a.next < a.standalone.length) {
        const stop = Math.min(a.standalone.length, a.next + ITEMS_PER_CHECK);
        appendStandaloneRows(a.rows, a.standalone, a.next, stop);
        a.next = stop;
        if (a.next < a.standalone.length && passed()) return true;
      }
      a.phase = "estimates";
      a.next = 0;
      a.estimates = new Float64Array(a.rows.length);
    } else {
      const layout: GroupedLayout = { shown, rowFindings, rows: a.rows, standaloneCount: a.standalone.length, estimates: a.estimates! };
      while (a.next < a.rows.length) {
        const stop = Math.min(a.rows.length, a.next + ITEMS_PER_CHECK);
        for (let i = a.next; i < stop; i++) estimateOf(layout, i);
        a.next = stop;
        if (a.next < a.rows.length && passed()) return true;
      }
      layoutsAhead.delete(groups);
      layouts.set(groups, layout);
      return false;
    }
  }
}

/** Space between blocks (the banners and the cards), as the page's spacing unit. */
const GAP = 12;
