// The right-hand side of the check page: the document's segments with their findings,
// a header with display and filter switches, and a side panel with the engine tabs,
// categories, run buttons, the ignored count and the report export.
import { isLocalCategory } from "../localCategories";
import { categoryAfterIgnore } from "./categoryAfterIgnore";
import "../workspace.css";
import "../results.css";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useTransition, type ReactNode, type TransitionStartFunction } from "react";
import { applyColorGroupsAfter, type ColourAnswer } from "../colorGroups";
import { GroupBuilder, GroupCounter, type IssueGroup } from "../grouping";
import { getIssueKey } from "../issueKey";
import { getIssueOrigin, passesSeverityFilter } from "../issues";
import type { IssueOrigin, QAIssue, Segment, SeverityFilter } from "../model";
import { parseProgressText, rt, readingDocumentLabel } from "../resultsTexts";
import {
  canGroup,
  categoryList,
  estimateRowHeight,
  findingsBySegment,
  findingsPickedFrom,
  prepareCategoryFindings,
  preparedCategoryFindings,
  prepareSegmentsWithFindings,
  isUpdateOf,
  type FindingsBySegment,
  issueCategory,
  shownSegments,
  tabAnswer,
  type TabAnswer,
} from "../resultsModel";
import type { TagDisplayMode } from "../text/SegmentText";
import { useSegmentZoom } from "../../shell/useSegmentZoom";
import { fillArgs } from "../texts";
import { ColumnSplitter } from "./ColumnSplitter";
import type { FindingActions } from "./FindingItem";
import { GroupedView, prepareGroupedLayout } from "./GroupedView";
import { ResultsHeader } from "./ResultsHeader";
import { isModalOpen, planIgnoreShortcut, shortcutFor } from "./keyboard";
import { SegmentRow } from "./SegmentRow";
import { SidePanel } from "./SidePanel";
import { useHalo, type HaloEngine } from "./useHalo";
import { useRowWindow, useRowWindowVersion, type RowWindow, type RowWindowOptions, type WindowRow } from "./rowWindow";
import type { ViewMode } from "./ViewModeSwitch";
import type { ResultsViewProps } from "./viewProps";
import { runInSlices } from "../slicedWork";

const ALL_ENGINES: IssueOrigin[] = ["local", "languagetool", "ai"];

/**
 * Runs `then` once after `ms`; answers the cancel, for an effect's cleanup. Made here, not
 * in the component: React keeps an effect's cleanup until the effect runs again, and a
 * cleanup made in the component would keep that whole render (its document and findings)
 * alive, also after the document is closed.
 */
function later(ms: number, then: () => void): () => void {
  // The callback is let go once it ran or was cancelled (a timer may be kept after it fired).
  const pending: { then: (() => void) | null } = { then };
  const timer = setTimeout(runPending, ms, pending);
  return () => {
    pending.then = null;
    clearTimeout(timer);
  };
}

function runPending(pending: { then: (() => void) | null }) {
  const then = pending.then;
  pending.then = null;
  then?.();
}

/**
 * The list header's ref: keeps the element for the column splitter and hands each new
 * header to `show`, so that its height is followed from the commit that drew it (a header
 * read from a ref during a render is the one of the render before: after a switch back
 * from the grouped view that is none, and the new header's height was never followed).
 * Made here, not in the view, for the same reason as `later`.
 */
function headerAttacher(ref: { current: HTMLDivElement | null }, show: (element: HTMLDivElement | null) => void) {
  return (element: HTMLDivElement | null) => {
    ref.current = element;
    show(element);
  };
}

/**
 * Reports the element's height now and whenever it changes; answers the stop, for an
 * effect's cleanup. Made here for the same reason as `later`: the cleanup is kept until
 * the header changes, which a clear need not bring about, so a cleanup made in the
 * component would keep the render that last saw a new header, with that render's
 * document.
 */
function followHeight(element: HTMLElement, report: (height: number) => void): () => void {
  report(element.offsetHeight);
  if (typeof ResizeObserver === "undefined") return () => {};
  const observer = new ResizeObserver(() => report(element.offsetHeight));
  observer.observe(element);
  return () => observer.disconnect();
}

/**
 * The side panel's choice of a category: a second click on the chosen one (or none)
 * shows every category again; another one is chosen and switches "only issues" on. Made
 * here, not in the view, for the same reason as `later`: it is kept while the selection
 * and "only issues" stay as they are, which a clear need not change, and one made in the
 * view would keep the render it was made in, with that render's document.
 */
function categoryChooser(state: {
  selectedCategory: string | null;
  showOnlyIssues: boolean;
  setSelectedCategory: (category: string | null) => void;
  onShowOnlyIssuesChange: (show: boolean) => void;
  scrollToTop: () => void;
}): (category: string | null) => void {
  const { selectedCategory, showOnlyIssues, setSelectedCategory, onShowOnlyIssuesChange, scrollToTop } = state;
  return (category) => {
    if (category === null || category === selectedCategory) {
      setSelectedCategory(null);
    } else {
      setSelectedCategory(category);
      if (!showOnlyIssues) onShowOnlyIssuesChange(true);
    }
    scrollToTop();
  };
}

/**
 * `change` made as a transition: the view keeps what it shows, and says it is working,
 * until the changed view is drawn. Made here, not in the view, for the same reason as
 * `later`.
 */
function inTransition<T>(start: TransitionStartFunction, change: (value: T) => void): (value: T) => void {
  return (value) => start(() => change(value));
}

function haloEngineOf(props: ResultsViewProps): HaloEngine | null {
  if (props.preparingQAEngine) return props.preparingQAEngine;
  if (props.isAIAnalyzing) return "ai";
  if (props.isLTAnalyzing) return "lt";
  if (props.isLocalAnalyzing) return "local";
  return null;
}

export function ResultsView(props: ResultsViewProps) {
  const {
    segments, analysis, uiLang, severityFilter, showOnlyIssues, onShowOnlyIssuesChange, activeSegmentId,
    setActiveSegmentId, fileName, shortcutsEnabled = true,
  } = props;
  const availableEngines = props.availableEngines ?? ALL_ENGINES;
  const otherLabel = rt(uiLang, "other");

  const [tab, setTab] = useState<IssueOrigin>("local");
  const [selectedCategory, setSelectedCategory] = useState<string | null>(null);
  const [viewMode, setViewMode] = useState<ViewMode>("list");
  const [showTags, setShowTags] = useState(true);
  const [tagMode, setTagMode] = useState<TagDisplayMode>("compact");
  const [sideExpanded, setSideExpanded] = useState(true);
  const [hoveredSegmentId, setHoveredSegmentId] = useState<string | null>(null);
  const [hoveredIssueKey, setHoveredIssueKey] = useState<string | null>(null);
  const [columnRatio, setColumnRatio] = useState(0.5);
  const [refreshPulse, setRefreshPulse] = useState(false);
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const headerRef = useRef<HTMLDivElement | null>(null);
  const [headerElement, setHeaderElement] = useState<HTMLDivElement | null>(null);
  const [attachHeader] = useState(() => headerAttacher(headerRef, setHeaderElement));
  const clickedSegment = useRef<string | null>(null);

  // The tab returns to the local engine whenever another file is shown.
  useEffect(() => {
    setTab("local");
    setSelectedCategory(null);
  }, [fileName]);

  useEffect(() => {
    if (props.refreshTrigger <= 0) return;
    setRefreshPulse(true);
    return later(450, () => setRefreshPulse(false));
  }, [props.refreshTrigger]);

  // Derived data, once per change of the inputs.
  // An ignore only takes findings out: the colours, the counts and the tab's findings
  // are then taken from the answers before it instead of going over every finding again.
  const lastColoured = useRef<ColourAnswer | undefined>(undefined);
  const coloured = useMemo(() => {
    if (!analysis) {
      lastColoured.current = undefined;
      return [];
    }
    const answer = applyColorGroupsAfter(analysis.issues, lastColoured.current);
    lastColoured.current = { issues: analysis.issues, coloured: answer };
    return answer;
  }, [analysis]);
  const lastTab = useRef<TabAnswer | undefined>(undefined);
  const { counts, onTab } = useMemo(() => {
    const answer = tabAnswer(coloured, tab, severityFilter, lastTab.current);
    lastTab.current = coloured.length > 0 ? answer : undefined;
    return answer;
  }, [coloured, tab, severityFilter]);
  const categories = useMemo(() => categoryList(onTab, otherLabel), [onTab, otherLabel]);
  // Segments whose findings did not change keep their lists, so their rows are not drawn again.
  const previousFindings = useRef<{ tab?: FindingsBySegment; row?: FindingsBySegment }>({});
  // A severity switched off picks each segment's findings out of the table before it as
  // the segment is drawn, instead of going over every finding first.
  const lastTabTable = useRef<{ coloured: QAIssue[]; tab: IssueOrigin; filter: SeverityFilter; table: FindingsBySegment } | null>(null);
  const tabFindings = useMemo(() => {
    const last = lastTabTable.current;
    const narrower = last !== null && last.coloured === coloured && last.tab === tab && last.filter !== severityFilter && withinFilter(severityFilter, last.filter);
    const table = narrower
      ? findingsPickedFrom(onTab, last.table, (issue) => passesSeverityFilter(issue, severityFilter))
      : findingsBySegment(onTab, previousFindings.current.tab);
    lastTabTable.current = { coloured, tab, filter: severityFilter, table };
    return table;
  }, [onTab, coloured, tab, severityFilter]);
  // A category's findings come from the tables prepared between frames once they are
  // ready; before that (and right after an ignore) they are picked out of the tab's.
  const prepared = useMemo(
    () => (selectedCategory === null ? undefined : preparedCategoryFindings(onTab, selectedCategory, otherLabel)),
    [onTab, selectedCategory, otherLabel],
  );
  useEffect(() => (onTab.length > 0 ? runInSlices((end) => prepareCategoryFindings(onTab, end)) : undefined), [onTab]);
  const inCategory = useMemo(
    () =>
      selectedCategory === null ? onTab : prepared ? prepared.findings : onTab.filter((i) => issueCategory(i, otherLabel) === selectedCategory),
    [onTab, prepared, selectedCategory, otherLabel],
  );
  const rowFindings = useMemo(
    () =>
      inCategory === onTab ? tabFindings : prepared && prepared.findings === inCategory ? prepared.bySegment : findingsBySegment(inCategory, previousFindings.current.row),
    [inCategory, onTab, tabFindings, prepared],
  );
  previousFindings.current = { tab: tabFindings, row: rowFindings };
  const shown = useMemo(
    () =>
      shownSegments({
        segments,
        hasAnalysis: analysis !== null,
        findings: tabFindings,
        categoryFindings: selectedCategory === null ? undefined : rowFindings,
        selectedCategory,
        showOnlyIssues,
        otherLabel,
      }),
    [segments, analysis, tabFindings, rowFindings, selectedCategory, showOnlyIssues, otherLabel],
  );
  // The segments with findings are worked out between frames, so "only issues" finds them.
  useEffect(
    () => (analysis && !showOnlyIssues ? runInSlices((end) => prepareSegmentsWithFindings(segments, tabFindings, end)) : undefined),
    [analysis, showOnlyIssues, segments, tabFindings],
  );
  const groupingPossible = useMemo(() => canGroup(inCategory), [inCategory]);
  // The switch shows how many groups there are; the groups themselves are built only
  // while the grouped view is open. A new list is drawn before its groups are counted:
  // they are counted between frames after it, and the switch shows the last figure until
  // then. After an ignore only the ignored findings are taken out of the count.
  const [groupCounter] = useState(() => new GroupCounter());
  const [countedGroups, setCountedGroups] = useState(0);
  const knownGroupCount = useMemo(
    () => (groupingPossible ? groupCounter.ready(inCategory, segments) : groupCounter.forget()),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [groupingPossible, groupCounter, inCategory, segments, countedGroups],
  );
  useEffect(() => {
    if (knownGroupCount !== undefined) return;
    return runInSlices((end) => groupCounter.countAhead(inCategory, segments, end) || (setCountedGroups((n) => n + 1), false));
  }, [knownGroupCount, groupCounter, inCategory, segments]);
  const anyRunning = Boolean(props.isLocalAnalyzing || props.isLTAnalyzing || props.isAIAnalyzing || props.preparingQAEngine);

  // View mode rules.
  useEffect(() => {
    if (!showOnlyIssues) setViewMode("list");
  }, [showOnlyIssues]);
  const previousCategory = useRef(selectedCategory);
  useEffect(() => {
    if (previousCategory.current === selectedCategory) return;
    previousCategory.current = selectedCategory;
    if (!analysis) return;
    setViewMode(!showOnlyIssues || selectedCategory === null ? "list" : groupingPossible ? "grouped" : "list");
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [selectedCategory]);
  useEffect(() => {
    if (!groupingPossible) setViewMode("list");
  }, [groupingPossible]);
  // The mode these rules give, already in the render that brings their cause: the effects
  // above only catch the state up a render later, and drawing that render in the old mode
  // would build the groups of all findings for a view that is left at once, or a list
  // that the groups replace.
  const shownViewMode: ViewMode =
    !showOnlyIssues || !groupingPossible
      ? "list"
      : previousCategory.current !== selectedCategory && analysis
        ? selectedCategory === null
          ? "list"
          : "grouped"
        : viewMode;
  useEffect(() => {
    if (!analysis && !anyRunning) setSelectedCategory(null);
  }, [analysis, anyRunning]);

  const scrollToTop = useCallback(() => {
    if (scrollRef.current) scrollRef.current.scrollTop = 0;
  }, []);

  // An ignore that took the selected category's last finding: the next category is selected.
  const listedWithSelection = useRef<{ tab: IssueOrigin; names: string[]; ignored: number }>({ tab, names: [], ignored: 0 });
  const ignoredHere = props.ignoredCountsByOrigin[tab] ?? 0;
  useEffect(() => {
    const last = listedWithSelection.current;
    const names = categories.map((c) => c.category);
    if (selectedCategory === null || names.includes(selectedCategory) || last.tab !== tab) {
      listedWithSelection.current = { tab, names, ignored: ignoredHere };
      return;
    }
    if (ignoredHere <= last.ignored) return;
    listedWithSelection.current = { tab, names, ignored: ignoredHere };
    const next = categoryAfterIgnore(last.names, names, selectedCategory);
    setSelectedCategory(next);
    scrollToTop();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [categories, ignoredHere]);

  const chooseCategory = useMemo(
    () => categoryChooser({ selectedCategory, showOnlyIssues, setSelectedCategory, onShowOnlyIssuesChange, scrollToTop }),
    [selectedCategory, showOnlyIssues, onShowOnlyIssuesChange, scrollToTop],
  );

  const toggleSidePanel = useCallback(() => setSideExpanded((v) => !v), []);
  const switchTab = useCallback((origin: IssueOrigin) => {
    setTab(origin);
    setSelectedCategory(null);
  }, []);

  // Reaction to engine run requests.
  const pendingFirstRun = useRef<number | null>(null);
  const remembered = useRef<{ origin: IssueOrigin; category: string | null; segmentId: string | null; sawRunning: boolean } | null>(null);
  const lastRequest = useRef<number>(0);
  useEffect(() => {
    const request = props.engineRunRequest;
    if (!request || request.sequence === lastRequest.current) return;
    lastRequest.current = request.sequence;
    if (request.resetFilters) {
      setSelectedCategory(null);
      setViewMode("list");
      pendingFirstRun.current = request.sequence;
      remembered.current = null;
      setTab(request.origin);
    } else if (request.origin === tab) {
      remembered.current = {
        origin: request.origin,
        category: selectedCategory,
        segmentId: activeSegmentId ?? hoveredSegmentId ?? shown[0]?.id ?? null,
        sawRunning: false,
      };
    } else {
      remembered.current = null;
      setSelectedCategory(null);
      setTab(request.origin);
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.engineRunRequest]);

  useEffect(() => {
    if (pendingFirstRun.current === null) return;
    if (props.engineRunRequest && tab === props.engineRunRequest.origin && selectedCategory === null && !showOnlyIssues &&
      viewMode === "list" && !props.isParsing) {
      pendingFirstRun.current = null;
      setActiveSegmentId(segments[0]?.id ?? null);
      setHoveredSegmentId(null);
      setHoveredIssueKey(null);
      scrollToTop();
    }
  });

  const runningOf = (origin: IssueOrigin) =>
    origin === "local" ? props.isLocalAnalyzing : origin === "languagetool" ? Boolean(props.isLTAnalyzing) : Boolean(props.isAIAnalyzing);
  const previousAnalysis = useRef(analysis);
  useEffect(() => {
    const memo = remembered.current;
    const analysisChanged = previousAnalysis.current !== analysis;
    previousAnalysis.current = analysis;
    if (!memo) return;
    if (runningOf(memo.origin)) {
      memo.sawRunning = true;
      return;
    }
    if (!memo.sawRunning && !analysisChanged) return;
    remembered.current = null;
    if (tab !== memo.origin || selectedCategory !== memo.category || memo.category === null) return;
    const stillThere = (memo.segmentId ? tabFindings.get(memo.segmentId) ?? [] : []).some(
      (issue) => issueCategory(issue, otherLabel) === memo.category,
    );
    if (!stillThere) setSelectedCategory(null);
  });

  // Virtualised list.
  // Size guesses and keys are read for every row whenever the list re-lays itself out,
  // so they are computed once per change of the list, not per call.
  // Row height guesses, each worked out once when the list first asks for it. After an
  // ignore only the touched rows change, and those are on screen and measured, so the
  // guesses are kept; any other change of the findings or of the list starts them afresh.
  const rowFindingsNow = useRef(rowFindings);
  rowFindingsNow.current = rowFindings;
  // A severity switched over the same rows keeps them too: going over every row of a large
  // document for new guesses took longer than the rest of the switch, and the rows in view
  // are measured as they are drawn.
  const guesses = useRef({ findings: rowFindings, round: 0, shown, analysis, tab });
  if (guesses.current.findings !== rowFindings) {
    const last = guesses.current;
    const keep = isUpdateOf(rowFindings, last.findings) || (last.shown === shown && last.analysis === analysis && last.tab === tab);
    guesses.current = { findings: rowFindings, round: last.round + (keep ? 0 : 1), shown, analysis, tab };
  } else {
    guesses.current.shown = shown;
    guesses.current.analysis = analysis;
    guesses.current.tab = tab;
  }
  const guessRound = guesses.current.round;
  const estimate = useMemo(() => {
    const known: number[] = [];
    return (index: number) => {
      const segment = shown[index];
      if (!segment) return 64;
      return (known[index] ??= estimateRowHeight(segment, rowFindingsNow.current.get(segment.id)?.length ?? 0));
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [shown, guessRound]);
  const viewScope = `${fileName}__${selectedCategory ?? "all"}__${showTags ? tagMode : "raw"}`;
  const itemKey = useCallback((index: number) => shown[index]?.id ?? index, [shown]);
  // The sticky header's height, read after layout rather than during every render.
  const [headerHeight, setHeaderHeight] = useState(0);
  useEffect(() => (headerElement ? followHeight(headerElement, setHeaderHeight) : undefined), [headerElement]);
  // While the grouped view is drawn the list keeps the rows it had laid out: laying out
  // 100,000 rows for a list not shown took as long as the switch's own work, and going
  // back to the same list then finds them laid out.
  const listOptions: RowWindowOptions = {
    count: shown.length, keyOf: itemKey, estimate, overscan: 8, overscanAfterJump: 1, scrollPaddingStart: headerHeight, scrollMargin: headerHeight,
  };
  const listLaidOut = useRef(listOptions);
  const listAway = shownViewMode === "grouped" && knownGroupCount !== 0;
  if (!listAway) listLaidOut.current = listOptions;
  const rowWindow = useRowWindow(listAway ? listLaidOut.current : listOptions, () => scrollRef.current);
  useLayoutEffect(() => {
    rowWindow.forgetMeasurements();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [viewScope]);

  // Built on the first scroll to a segment after the list changed, not on every change.
  const indexOfSegment = useMemo(() => {
    let index: Map<string, number> | null = null;
    return (segmentId: string) => (index ??= new Map(shown.map((segment, i) => [segment.id, i]))).get(segmentId);
  }, [shown]);
  const scrollToSegment = useCallback(
    (segmentId: string | null) => {
      if (!segmentId) return;
      const index = indexOfSegment(segmentId);
      if (index !== undefined) rowWindow.scrollToIndex(index);
    },
    [indexOfSegment, rowWindow],
  );
  // An active segment chosen by anything but a click in this view is scrolled into view.
  useEffect(() => {
    if (!activeSegmentId) return;
    if (clickedSegment.current === activeSegmentId) {
      clickedSegment.current = null;
      return;
    }
    scrollToSegment(activeSegmentId);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [activeSegmentId]);

  const selectByClick = useCallback(
    (segmentId: string) => {
      clickedSegment.current = segmentId;
      setActiveSegmentId(segmentId);
    },
    [setActiveSegmentId],
  );

  const actions: FindingActions = useMemo(
    () => ({
      uiLang,
      onIgnoreIssue: props.onIgnoreIssue,
      onAddWhitelist: props.onAddWhitelist,
      onEditTerm: props.onEditTerm,
      onJumpToSegment: props.onJumpToSegment,
      jumpingSegmentId: props.jumpingSegmentId ?? null,
      onHoverIssue: setHoveredIssueKey,
    }),
    [uiLang, props.onIgnoreIssue, props.onAddWhitelist, props.onEditTerm, props.onJumpToSegment, props.jumpingSegmentId],
  );

  // Keyboard.
  const keyState = useRef({ props, tab, shown, rowFindings, hoveredIssueKey, hoveredSegmentId, analysis });
  keyState.current = { props, tab, shown, rowFindings, hoveredIssueKey, hoveredSegmentId, analysis };

  const moveTo = useCallback(
    (segmentId: string | null) => {
      keyState.current.props.setActiveSegmentId(segmentId);
      setHoveredSegmentId(null);
      setHoveredIssueKey(null);
      if (segmentId) scrollToSegment(segmentId);
    },
    [scrollToSegment],
  );

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const action = shortcutFor(event, shortcutsEnabled, isModalOpen());
      if (!action) return;
      const state = keyState.current;
      const p = state.props;
      switch (action) {
        case "refresh": {
          if (!state.analysis || p.segments.length === 0 || p.isParsing || p.preparingQAEngine) return;
          event.preventDefault();
          if (state.tab === "local") {
            if (!p.isLocalAnalyzing) p.onRunLocalQA();
          } else if (state.tab === "languagetool") {
            if (!p.isLTAnalyzing && p.isLTSupported && p.isLTLanguageInstalled) p.onRunLTQA?.();
          } else if (!p.isAIAnalyzing) {
            if (p.hasAIResult) {
              const withFindings = new Set(state.analysis.issues.map((i) => i.segmentId));
              const subset = p.segments.filter((s) => withFindings.has(s.id));
              if (subset.length > 0) p.onRunAIQA?.(subset);
            } else {
              p.onRunAIQA?.();
            }
          }
          p.reportPracticeAction?.("refreshed");
          return;
        }
        case "openIgnored":
          event.preventDefault();
          p.onOpenIgnored(state.tab);
          p.reportPracticeAction?.("ignored-opened");
          return;
        case "jump": {
          const target = p.activeSegmentId ?? state.hoveredSegmentId ?? state.shown[0]?.id;
          const segment = state.shown.find((s) => s.id === target) ?? p.segments.find((s) => s.id === target);
          if (segment) p.onJumpToSegment?.(segment.displayId, segment.id);
          return;
        }
        case "ignore": {
          const plan = planIgnoreShortcut({
            shown: state.shown,
            findings: state.rowFindings,
            hoveredIssueKey: state.hoveredIssueKey,
            hoveredSegmentId: state.hoveredSegmentId,
            activeSegmentId: p.activeSegmentId,
            showOnlyIssues: p.showOnlyIssues,
          });
          if (!plan) return;
          if (plan.kind === "issue") p.onIgnoreIssue(plan.key);
          else p.onIgnoreSegmentIssues(plan.segmentId, plan.keys);
          p.reportPracticeAction?.("ignored");
          setHoveredIssueKey(null);
          if (plan.kind === "segment" || plan.moveOn) moveTo(plan.next);
          return;
        }
        case "next":
        case "previous": {
          event.preventDefault();
          const list = state.shown;
          if (list.length === 0) return;
          const at = list.findIndex((s) => s.id === p.activeSegmentId);
          const nextIndex = at === -1 ? 0 : action === "next" ? Math.min(list.length - 1, at + 1) : Math.max(0, at - 1);
          p.setActiveSegmentId(list[nextIndex].id);
          scrollToSegment(list[nextIndex].id);
          return;
        }
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [shortcutsEnabled, moveTo, scrollToSegment]);

  // Ignoring a whole category.
  const ignoreCategory = useCallback(
    (category: string) => {
      const keys = (analysis?.issues ?? [])
        .filter((issue) => getIssueOrigin(issue) === tab && issueCategory(issue, otherLabel) === category)
        .map(getIssueKey);
      props.onIgnoreIssues(keys);
      const index = categories.findIndex((c) => c.category === category);
      const above = index > 0 ? categories[index - 1].category : null;
      setSelectedCategory(above);
      if (above !== null && !showOnlyIssues) onShowOnlyIssuesChange(true);
      // Only the upper-case category's ignore is the practice's category step.
      if (tab === "local" && isLocalCategory(category, "uppercase")) props.reportPracticeAction?.("category-ignored");
      scrollToTop();
    },
    [analysis, tab, otherLabel, categories, props, showOnlyIssues, onShowOnlyIssuesChange, scrollToTop],
  );

  const previousAllFindings = useRef<FindingsBySegment | undefined>(undefined);
  const segmentsWithFindings = useMemo(() => {
    if (!analysis) {
      previousAllFindings.current = undefined;
      return 0;
    }
    previousAllFindings.current = findingsBySegment(analysis.issues, previousAllFindings.current);
    return previousAllFindings.current.size;
  }, [analysis]);
  const halo = useHalo(haloEngineOf(props));
  const zoom = useSegmentZoom(scrollRef, shortcutsEnabled && segments.length > 0 && !props.isParsing);
  useLayoutEffect(() => {
    rowWindow.forgetMeasurements();
  }, [rowWindow, zoom.percent]);
  const tabRun = tab === "local" ? "local" : tab === "languagetool" ? "lt" : "ai";
  const ignoredOnTab = props.ignoredCountsByOrigin[tab] ?? 0;
  const showSidePanel =
    analysis !== null || Object.values(counts).some((c) => c > 0) || categories.length > 0 || ignoredOnTab > 0 || anyRunning;
  // The grouped view is drawn when the findings make groups: known from their count, or
  // from the groups themselves when the count is not known yet.
  const wantGrouped = shownViewMode === "grouped" && knownGroupCount !== 0;
  // The groups are kept while their findings stay the same, so switching back and forth
  // between the list and the grouped view builds them once; while the list is shown they
  // are prepared between frames, so the switch finds them (nearly) ready. An ignore
  // files again only the groups of the ignored findings.
  const groupBuilder = useRef<GroupBuilder | null>(null);
  // A category's groups are the tab's groups of that category: choosing one picks them
  // out of the tab's builder (prepared while the list was shown) instead of filing the
  // category's findings again. Builders are kept per list while the list lives, so a
  // filter set again (a severity switched off and on) finds its groups built.
  const [builders] = useState(() => new WeakMap<readonly Segment[], WeakMap<readonly QAIssue[], GroupBuilder>>());
  const builderFor = useCallback(
    (issues: QAIssue[], shown: Segment[], tabIssues: QAIssue[], category: string | null) => {
      const current = groupBuilder.current;
      if (current && current.issues === issues && current.segments === shown) return current;
      let kept = builders.get(shown);
      if (!kept) builders.set(shown, (kept = new WeakMap()));
      if (current && current.segments === shown) kept.set(current.issues, current);
      const tab = category !== null ? kept.get(tabIssues) : undefined;
      groupBuilder.current =
        kept.get(issues) ?? (tab ? GroupBuilder.ofCategory(tab, issues, category!) : null) ?? GroupBuilder.following(current, issues, shown);
      return groupBuilder.current;
    },
    [builders],
  );
  // Only a category of its own name is picked out of the tab's groups: findings without
  // a category are listed under the page's label.
  const groupCategory = selectedCategory !== null && selectedCategory !== otherLabel && selectedCategory !== "" ? selectedCategory : null;
  const groups = useMemo(
    () => (wantGrouped ? builderFor(inCategory, segments, onTab, groupCategory).finish() : NO_GROUPS),
    [wantGrouped, builderFor, inCategory, segments, onTab, groupCategory],
  );
  const drawGrouped = wantGrouped && groups.length > 0;
  // Findings that make no group after all are drawn as the list: laid out now.
  if (listAway && !drawGrouped) {
    listLaidOut.current = listOptions;
    rowWindow.configure(listOptions);
  }
  // The figure beside the switch: the count when known, else the groups drawn, else the last figure shown.
  const lastGroupCount = useRef(0);
  const groupCount = !groupingPossible ? 0 : knownGroupCount ?? (wantGrouped ? groups.length : lastGroupCount.current);
  lastGroupCount.current = groupCount;
  if (!analysis) groupBuilder.current = null;
  useEffect(() => {
    if (wantGrouped || !groupingPossible || knownGroupCount === 0) return;
    // Taken up in the first slice, not here: an ignore's effects run before its frame is drawn.
    // Once the groups are built, the grouped view's rows are laid out as the switch would
    // show them: over the segments with findings (once those are worked out), or over the
    // chosen category's.
    let building: GroupBuilder | null = null;
    let groupsBuilt: IssueGroup[] | null = null;
    return runInSlices((end) => {
      building ??= builderFor(inCategory, segments, onTab, groupCategory);
      if (!groupsBuilt) {
        if (building.prepare(end)) return true;
        groupsBuilt = building.finish();
        return true;
      }
      if (selectedCategory !== null || showOnlyIssues) return prepareGroupedLayout(groupsBuilt, shown, rowFindings, end);
      if (prepareSegmentsWithFindings(segments, tabFindings, end)) return true;
      const withFindings = shownSegments({ segments, hasAnalysis: true, findings: tabFindings, selectedCategory: null, showOnlyIssues: true, otherLabel });
      return prepareGroupedLayout(groupsBuilt, withFindings, rowFindings, end);
    });
  }, [
    wantGrouped, groupingPossible, knownGroupCount, builderFor, inCategory, segments, onTab, groupCategory,
    selectedCategory, showOnlyIssues, shown, rowFindings, tabFindings, otherLabel,
  ]);
  // The grouped view starts at its top, wherever the list was scrolled to.
  useLayoutEffect(() => {
    if (drawGrouped) scrollToTop();
  }, [drawGrouped, scrollToTop]);

  const [parseLeaving, setParseLeaving] = useState(false);
  const [showParse, setShowParse] = useState(props.isParsing);
  useEffect(() => {
    if (props.isParsing) {
      setShowParse(true);
      setParseLeaving(false);
      return;
    }
    if (!showParse) return;
    setParseLeaving(true);
    return later(150, () => {
      setShowParse(false);
      setParseLeaving(false);
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [props.isParsing]);

  // Filters, categories and view switches over many findings can take a while to draw:
  // they are drawn as transitions, and while one is under way the segment area says it
  // is working (after 300 ms, so that a quick change does not flicker).
  const [working, startWork] = useTransition();
  const { onSeverityFilterChange } = props;
  const changeOnlyIssues = useMemo(() => inTransition(startWork, onShowOnlyIssuesChange), [onShowOnlyIssuesChange]);
  const changeSeverities = useMemo(() => inTransition(startWork, onSeverityFilterChange), [onSeverityFilterChange]);
  const changeViewMode = useMemo(() => inTransition(startWork, setViewMode), []);
  const chooseCategoryInWork = useMemo(() => inTransition(startWork, chooseCategory), [chooseCategory]);

  const header = (
    <ResultsHeader
      uiLang={uiLang}
      whitelistCount={props.whitelistCount}
      onOpenWhitelist={props.onOpenWhitelist}
      showTags={showTags}
      onShowTagsChange={setShowTags}
      tagMode={tagMode}
      onTagModeChange={setTagMode}
      hasResults={analysis !== null}
      showOnlyIssues={showOnlyIssues}
      onShowOnlyIssuesChange={changeOnlyIssues}
      severityFilter={severityFilter}
      onSeverityFilterChange={changeSeverities}
      groupingPossible={groupingPossible}
      groupCount={groupCount}
      viewMode={shownViewMode}
      onViewModeChange={changeViewMode}
    />
  );

  // The loading layer lies over the segment area and fades out once parsing ended,
  // so the rows are already there beneath it.
  const loadingLayer = showParse ? (
    <div className="sorvantide-file-loading" data-leaving={parseLeaving ? "" : undefined} role="status" aria-label={readingDocumentLabel(uiLang)}>
      {props.parseProgress && props.isParsing && (
        <div className="sorvantide-file-loading-progress" data-parse-progress="">
          {parseProgressText(props.parseProgress, uiLang)}
        </div>
      )}
      <div className="sorvantide-file-skeleton">
        {Array.from({ length: 7 }, (_, i) => (
          <div key={i} className="sorvantide-file-skeleton-row">
            <div className="sorvantide-file-skeleton-id"><span /></div>
            <div className="sorvantide-file-skeleton-cell"><span /><span /></div>
            <div className="sorvantide-file-skeleton-cell"><span /><span /></div>
          </div>
        ))}
      </div>
    </div>
  ) : null;

  let body: React.ReactNode;
  if (segments.length === 0) {
    body = props.isParsing ? null : (
      <div className="sorvantide-results-empty">
        <p className="sorvantide-results-empty-title">{rt(uiLang, "noSegments")}</p>
        {/* With a file named (one that failed to open, or holds no segments) the hint to upload one would mislead. */}
        {!props.fileName && <p>{rt(uiLang, "uploadHint")}</p>}
      </div>
    );
  } else if (drawGrouped) {
    body = (
      <GroupedView
        groups={groups}
        shown={shown}
        rowFindings={rowFindings}
        tabFindings={tabFindings}
        uiLang={uiLang}
        showTags={showTags}
        tagMode={tagMode}
        selectedCategory={selectedCategory}
        activeSegmentId={activeSegmentId}
        columnRatio={columnRatio}
        actions={actions}
        scrollRef={scrollRef}
        onSelect={selectByClick}
        onHoverSegment={setHoveredSegmentId}
        onIgnoreIssues={props.onIgnoreIssues}
        onAddWhitelist={props.onAddWhitelist}
        onEditTerm={props.onEditTerm}
        reportPracticeAction={props.reportPracticeAction}
      />
    );
  } else if (analysis && shown.length === 0 && (showOnlyIssues || selectedCategory !== null)) {
    body = <div className="sorvantide-results-empty">{rt(uiLang, "noMatch")}</div>;
  } else {
    const rowScope = `${selectedCategory ?? "all"}__${showTags ? tagMode : "raw"}`;
    const drawRow = (row: WindowRow) => {
      const segment = shown[row.index];
      return (
        <div
          key={`${fileName}__${segment.id}__${rowScope}`}
          data-index={row.index}
          ref={rowWindow.measureElement}
          className="sorvantide-virtual-row"
          style={{ transform: `translateY(${row.start}px)` }}
        >
          <SegmentRow
            segment={segment}
            findings={rowFindings.get(segment.id) ?? EMPTY}
            tabFindings={tabFindings.get(segment.id) ?? EMPTY}
            selectedCategory={selectedCategory}
            showTags={showTags}
            tagMode={tagMode}
            isActive={segment.id === activeSegmentId}
            columnRatio={columnRatio}
            actions={actions}
            onSelect={selectByClick}
            onHoverSegment={setHoveredSegmentId}
          />
        </div>
      );
    };
    body = (
      <>
        <div
          ref={attachHeader}
          className="sorvantide-list-header"
          style={{ gridTemplateColumns: `60px ${columnRatio}fr ${1 - columnRatio}fr` }}
        >
          <span>{rt(uiLang, "id")}</span>
          <span className="sorvantide-list-header-source">
            {rt(uiLang, "sourceText")}
            <ColumnSplitter ratio={columnRatio} onChange={setColumnRatio} headerRef={headerRef} uiLang={uiLang} zoom={zoom.zoom} />
          </span>
          <span>{rt(uiLang, "targetText")}</span>
        </div>
        <ListRows rowWindow={rowWindow} drawRow={drawRow} />
      </>
    );
  }

  return (
    <div className="sorvantide-results">
      <div className="sorvantide-results-main">
        {header}
        <div className="sorvantide-processing-surface" data-working={working ? "" : undefined} aria-busy={working || undefined}>
          <div
            ref={scrollRef}
            className={`sorvantide-processing-content sorvantide-results-scroll${props.isParsing ? "" : " sorvantide-file-content-ready"}`}
            data-guide="segment-workspace"
          >
            <div style={zoom.percent === 100 ? undefined : { zoom: zoom.zoom }}>{body}</div>
            {loadingLayer}
          </div>
          {zoom.percent !== 100 && segments.length > 0 && (
            <button
              type="button"
              className={`sorvantide-zoom-glass sorvantide-zoom-badge${zoom.showIndicator ? " sorvantide-zoom-glass--hud" : ""}`}
              title={fillArgs(rt(uiLang, "zoom"), zoom.percent)}
              aria-label={fillArgs(rt(uiLang, "zoom"), zoom.percent)}
              onDoubleClick={zoom.reset}
              onKeyDown={(event) => {
                if (event.key === "Enter" || event.key === " ") {
                  event.preventDefault();
                  zoom.reset();
                }
              }}
            >
              {zoom.percent}%
            </button>
          )}
          {halo.engine && (
            <div className="sorvantide-processing-halo" data-engine={halo.engine} data-leaving={halo.leaving ? "true" : "false"}>
              {halo.engine === "ai" && <div className="sorvantide-processing-sweep" />}
            </div>
          )}
        </div>
      </div>
      {showSidePanel && (
        <SidePanel
          uiLang={uiLang}
          expanded={sideExpanded}
          onToggle={toggleSidePanel}
          tab={tab}
          onTab={switchTab}
          engines={availableEngines}
          counts={counts}
          categories={categories}
          selectedCategory={selectedCategory}
          onCategory={chooseCategoryInWork}
          onIgnoreCategory={ignoreCategory}
          pulse={refreshPulse}
          running={runningOf(tab)}
          tabRun={tabRun}
          props={props}
          ignoredOnTab={ignoredOnTab}
          segmentsWithFindings={segmentsWithFindings}
        />
      )}
    </div>
  );
}

/**
 * The drawn rows of the list. Scrolling redraws only this part, not the view around it;
 * the rows themselves are drawn again only when their own inputs change.
 */
function ListRows({ rowWindow, drawRow }: { rowWindow: RowWindow; drawRow: (row: WindowRow) => ReactNode }) {
  useRowWindowVersion(rowWindow);
  return <div style={{ height: rowWindow.totalSize(), position: "relative" }}>{rowWindow.rows().map(drawRow)}</div>;
}

/** Whether every severity `inner` shows, `outer` shows too. */
function withinFilter(inner: SeverityFilter, outer: SeverityFilter): boolean {
  return (!inner.critical || outer.critical) && (!inner.major || outer.major) && (!inner.minor || outer.minor) && (!inner.info || outer.info);
}

const EMPTY: QAIssue[] = [];
const NO_GROUPS: IssueGroup[] = [];

