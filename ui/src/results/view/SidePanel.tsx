// The side panel: engine tabs with counts, the open engine's run bar, the category
// list, the ignored count and the report export.
import { memo, useLayoutEffect, useRef, useState } from "react";
import { displayCategory, severityTone } from "../issues";
import { isLocalCategory } from "../localCategories";
import type { IssueOrigin } from "../model";
import { ignoreCategoryLabel, ignoredCountLabel, rt } from "../resultsTexts";
import type { CategoryEntry } from "../resultsModel";
import { fillArgs, zhEn } from "../texts";
import type { ResultsViewProps } from "./viewProps";

interface SidePanelProps {
  uiLang: string;
  expanded: boolean;
  onToggle: () => void;
  tab: IssueOrigin;
  onTab: (origin: IssueOrigin) => void;
  engines: IssueOrigin[];
  counts: Record<IssueOrigin, number>;
  categories: CategoryEntry[];
  selectedCategory: string | null;
  onCategory: (category: string | null) => void;
  onIgnoreCategory: (category: string) => void;
  pulse: boolean;
  running: boolean;
  tabRun: "local" | "lt" | "ai";
  props: ResultsViewProps;
  ignoredOnTab: number;
  segmentsWithFindings: number;
}

const TABS: { origin: IssueOrigin; label: "tabLocal" | "tabLT" | "tabAI"; tooltip: "tabLocalTooltip" | "tabLTTooltip" | "tabAITooltip" }[] = [
  { origin: "local", label: "tabLocal", tooltip: "tabLocalTooltip" },
  { origin: "languagetool", label: "tabLT", tooltip: "tabLTTooltip" },
  { origin: "ai", label: "tabAI", tooltip: "tabAITooltip" },
];

function progressText(progress: { current: number; total: number } | undefined): string {
  return progress && progress.total > 0 ? ` (${progress.current}/${progress.total})` : "...";
}

/** A running engine: "Running" (or "Refreshing" after an earlier result), its progress and a cancel button. */
function RunningBar({ uiLang, hadResult, progress, onCancel }: {
  uiLang: string;
  hadResult?: boolean;
  progress?: { current: number; total: number };
  onCancel?: () => void;
}) {
  return (
    <span className="sorvantide-engine-running">
      {hadResult ? zhEn(uiLang, "刷新中", "Refreshing") : zhEn(uiLang, "运行中", "Running")}
      {progressText(progress)}
      <button type="button" className="sorvantide-small-button" onClick={onCancel} aria-label={zhEn(uiLang, "取消", "Cancel")}>×</button>
    </span>
  );
}

function EngineBar({ tab, uiLang, props, segmentsWithFindings }: { tab: IssueOrigin; uiLang: string; props: ResultsViewProps; segmentsWithFindings: number }) {
  if (tab === "local") {
    return (
      <button
        type="button"
        className="sorvantide-engine-button"
        disabled={props.isLocalAnalyzing || props.segments.length === 0}
        title={rt(uiLang, "refreshLocalTooltip")}
        onClick={() => props.onRunLocalQA()}
      >
        {props.isLocalAnalyzing ? rt(uiLang, "refreshing") : rt(uiLang, "refresh")}
      </button>
    );
  }
  if (tab === "languagetool") {
    if (!props.isLTSupported) return null;
    if (props.isLTAnalyzing) {
      return <RunningBar uiLang={uiLang} hadResult={props.hasLTResult} progress={props.ltProgress} onCancel={props.onCancelLTQA} />;
    }
    if (!props.isLTLanguageInstalled) {
      return (
        <button type="button" className="sorvantide-engine-button" onClick={props.onManageLT}>
          {zhEn(uiLang, "安装语言包", "Install language pack")}
        </button>
      );
    }
    return (
      <button
        type="button"
        className="sorvantide-engine-button"
        title={props.hasLTResult ? zhEn(uiLang, "刷新 LanguageTool Offline QA (R)", "Refresh LanguageTool Offline QA (R)") : zhEn(uiLang, "运行 LanguageTool Offline 检查", "Run LanguageTool Offline checks")}
        onClick={() => props.onRunLTQA?.()}
      >
        {props.hasLTResult ? rt(uiLang, "refresh") : zhEn(uiLang, "运行", "Run")}
      </button>
    );
  }
  if (props.isAIAnalyzing) {
    return <RunningBar uiLang={uiLang} hadResult={props.hasAIResult} progress={props.aiProgress} onCancel={props.onCancelAIQA} />;
  }
  if (!props.hasAIResult) {
    return (
      <button type="button" className="sorvantide-engine-button" title={zhEn(uiLang, "运行 AI 检查", "Run AI check")} onClick={() => props.onRunAIQA?.()}>
        {zhEn(uiLang, "运行", "Run")}
      </button>
    );
  }
  const withFindings = () => {
    const ids = new Set((props.analysis?.issues ?? []).map((i) => i.segmentId));
    return props.segments.filter((s) => ids.has(s.id));
  };
  return (
    <span className="sorvantide-engine-running">
      {segmentsWithFindings > 0 ? (
        <button
          type="button"
          className="sorvantide-engine-button"
          title={fillArgs(zhEn(uiLang, "部分刷新 (R)：重新检测 {0} 个未忽略的问题句段", "Partial refresh (R): re-test {0} non-ignored issue segments"), segmentsWithFindings)}
          onClick={() => props.onRunAIQA?.(withFindings())}
        >
          {rt(uiLang, "refresh")} ({segmentsWithFindings})
        </button>
      ) : (
        <span>{zhEn(uiLang, "没有可刷新的问题句段", "No issue segments to refresh")}</span>
      )}
      <button type="button" className="sorvantide-engine-button" title={zhEn(uiLang, "全文刷新", "Full document refresh")} onClick={() => props.onRunAIQA?.()}>
        {zhEn(uiLang, "全部", "All")}
      </button>
    </span>
  );
}

/**
 * The engine tabs. A tab is as wide as its label and count need (a six-digit count stays
 * on one line) and shares what is left equally; the indicator follows the chosen tab's box.
 */
function EngineTabs({ tabs, tab, counts, uiLang, onTab }: {
  tabs: typeof TABS;
  tab: IssueOrigin;
  counts: Record<IssueOrigin, number>;
  uiLang: string;
  onTab: (origin: IssueOrigin) => void;
}) {
  const buttons = useRef(new Map<IssueOrigin, HTMLButtonElement>());
  const [box, setBox] = useState<{ left: number; width: number } | null>(null);
  useLayoutEffect(() => {
    const chosen = buttons.current.get(tab);
    setBox(chosen && chosen.offsetWidth > 0 ? { left: chosen.offsetLeft, width: chosen.offsetWidth } : null);
  }, [tab, counts, uiLang, tabs.length]);
  const at = tabs.findIndex((t) => t.origin === tab);
  return (
    <div className="sorvantide-engine-tabs sorvantide-engine-origin-glass" role="tablist">
      {at >= 0 && (
        <span
          className="sorvantide-segmented-glass-indicator"
          aria-hidden="true"
          style={box ? { left: `${box.left}px`, width: `${box.width}px` } : { left: `${(at * 100) / tabs.length}%`, width: `${100 / tabs.length}%` }}
        />
      )}
      {tabs.map((t) => (
        <button
          key={t.origin}
          ref={(element) => {
            if (element) buttons.current.set(t.origin, element);
            else buttons.current.delete(t.origin);
          }}
          type="button"
          role="tab"
          aria-selected={tab === t.origin}
          title={rt(uiLang, t.tooltip)}
          onClick={() => onTab(t.origin)}
        >
          {rt(uiLang, t.label)} <span className="sorvantide-count">{counts[t.origin]}</span>
        </button>
      ))}
    </div>
  );
}

export const SidePanel = memo(function SidePanel(p: SidePanelProps) {
  const { uiLang, tab, props } = p;
  if (!p.expanded) {
    return (
      <aside className="sorvantide-side-panel is-collapsed" data-guide="result-panel">
        <button type="button" className="sorvantide-side-toggle" title={rt(uiLang, "toggleSidebar")} onClick={p.onToggle}>
          <span className="sorvantide-vertical-title">{rt(uiLang, "issueCategories")}</span>
        </button>
      </aside>
    );
  }
  const total = p.categories.reduce((sum, c) => sum + c.count, 0);
  const notRun = (tab === "ai" && !props.hasAIResult) || (tab === "languagetool" && !props.hasLTResult);
  const tabs = TABS.filter((t) => p.engines.includes(t.origin));
  return (
    <aside className="sorvantide-side-panel" data-guide="result-panel">
      <div className="sorvantide-side-title">
        <span>
          {rt(uiLang, "issueCategories")} <span className="sorvantide-count">{p.categories.length}</span>
        </span>
        <button type="button" className="sorvantide-small-button" title={rt(uiLang, "toggleSidebar")} aria-label={rt(uiLang, "toggleSidebar")} onClick={p.onToggle}>
          ›
        </button>
      </div>
      {tabs.length > 0 && <EngineTabs tabs={tabs} tab={tab} counts={p.counts} uiLang={uiLang} onTab={p.onTab} />}
      <div className="sorvantide-engine-bar">
        <EngineBar tab={tab} uiLang={uiLang} props={props} segmentsWithFindings={p.segmentsWithFindings} />
      </div>
      <div className="sorvantide-category-list">
        {p.categories.length === 0 && !p.running ? (
          <p className="sorvantide-muted">{notRun ? rt(uiLang, "notRunYet") : rt(uiLang, "noIssuesFound")}</p>
        ) : (
          <>
            <button
              type="button"
              className={`sorvantide-category-row${p.selectedCategory === null ? " is-selected" : ""}`}
              aria-pressed={p.selectedCategory === null}
              data-guide-category-row=""
              onClick={() => p.onCategory(null)}
            >
              <span>{rt(uiLang, "allCategories")}</span>
              <span className={`sorvantide-count${p.pulse ? " animate-pulse-badge" : ""}`}>{total}</span>
            </button>
            {p.categories.map((entry) => {
              const uppercase = tab === "local" && isLocalCategory(entry.category, "uppercase");
              const camel = tab === "local" && isLocalCategory(entry.category, "camelCase");
              return (
                <div key={entry.category} className="sorvantide-category-item" data-guide-category-row="">
                  <button
                    type="button"
                    className={`sorvantide-category-row${p.selectedCategory === entry.category ? " is-selected" : ""}`}
                    aria-pressed={p.selectedCategory === entry.category}
                    data-guide="result-category"
                    data-guide-uppercase-category={uppercase ? "" : undefined}
                    data-guide-camel-category={camel ? "" : undefined}
                    onClick={() => p.onCategory(entry.category)}
                  >
                    <span className={`sorvantide-dot sorvantide-tone-${severityTone(entry.severity)}`} />
                    <span className="sorvantide-category-name">{displayCategory(entry.category)}</span>
                  </button>
                  <span className="sorvantide-category-count-slot">
                    <span className={`sorvantide-count${p.pulse ? " animate-pulse-badge" : ""}`}>{entry.count}</span>
                    <button
                      type="button"
                      className="sorvantide-category-ignore"
                      aria-label={ignoreCategoryLabel(uiLang, entry.category)}
                      title={ignoreCategoryLabel(uiLang, entry.category)}
                      data-guide-ignore-category={uppercase ? "" : undefined}
                      onClick={() => p.onIgnoreCategory(entry.category)}
                    >
                      ⊘
                    </button>
                  </span>
                </div>
              );
            })}
          </>
        )}
      </div>
      {p.ignoredOnTab > 0 && (
        <button
          type="button"
          className="sorvantide-small-button"
          data-guide="restore-ignored"
          title={`${rt(uiLang, "restoreIgnored")} (H)`}
          onClick={() => props.onOpenIgnored(tab)}
        >
          {ignoredCountLabel(uiLang, p.ignoredOnTab)}
        </button>
      )}
      {props.analysis && props.onExportReport && (
        <button
          type="button"
          className="sorvantide-engine-button"
          data-guide="export-report"
          title={rt(uiLang, "exportReportTooltip")}
          onClick={props.onExportReport}
        >
          {rt(uiLang, "exportReport")}
        </button>
      )}
    </aside>
  );
});
