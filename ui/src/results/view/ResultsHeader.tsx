// The results view's header: the whitelist button, the tag display switches and, once
// there are results, "only issues", the severity filters and the grouped/list switch.
//
// It is a component of its own, handed only plain values and setters, on purpose: the
// header stays on screen when the document is closed, and React keeps beside each of its
// elements the props of the render before the last one. A handler made in the results
// view would keep that view's whole render (its segments, findings and groups) alive
// through those props until the header happened to be drawn twice more; the handlers made
// here keep only the header's own props.
import { memo } from "react";
import { severityTone } from "../issues";
import type { SeverityFilter } from "../model";
import { rt, type ResultsTextKey } from "../resultsTexts";
import type { TagDisplayMode } from "../text/SegmentText";
import { ViewModeSwitch, type ViewMode } from "./ViewModeSwitch";

const SEVERITIES: { key: keyof SeverityFilter; label: ResultsTextKey }[] = [
  { key: "critical", label: "critical" },
  { key: "major", label: "major" },
  { key: "minor", label: "minor" },
  { key: "info", label: "info" },
];

export interface ResultsHeaderProps {
  uiLang: string;
  whitelistCount?: number;
  onOpenWhitelist?: () => void;
  showTags: boolean;
  onShowTagsChange: (show: boolean) => void;
  tagMode: TagDisplayMode;
  onTagModeChange: (mode: TagDisplayMode) => void;
  /** Whether there are results to filter (the filters and the view switch are shown). */
  hasResults: boolean;
  showOnlyIssues: boolean;
  onShowOnlyIssuesChange: (show: boolean) => void;
  severityFilter: SeverityFilter;
  onSeverityFilterChange: (filter: SeverityFilter) => void;
  /** Whether the shown findings can be grouped (the view switch is shown). */
  groupingPossible: boolean;
  groupCount: number;
  viewMode: ViewMode;
  onViewModeChange: (mode: ViewMode) => void;
}

export const ResultsHeader = memo(function ResultsHeader(props: ResultsHeaderProps) {
  const { uiLang, tagMode, severityFilter, onShowOnlyIssuesChange, onViewModeChange } = props;
  return (
    <div className="sorvantide-results-header">
      <span className="sorvantide-results-title">{rt(uiLang, "segments")}</span>
      {props.onOpenWhitelist && (
        <button type="button" className="sorvantide-small-button" data-guide="open-whitelist" onClick={props.onOpenWhitelist}>
          {rt(uiLang, "whitelist")}
          {props.whitelistCount ? ` (${props.whitelistCount})` : ""}
        </button>
      )}
      <label className="sorvantide-switch">
        <input type="checkbox" checked={props.showTags} onChange={(e) => props.onShowTagsChange(e.target.checked)} />
        {rt(uiLang, "tagsAndFormulas")}
      </label>
      <span className="sorvantide-segmented">
        <button type="button" aria-pressed={tagMode === "compact"} title={rt(uiLang, "compactTooltip")} onClick={() => props.onTagModeChange("compact")}>
          {rt(uiLang, "compact")}
        </button>
        <button type="button" aria-pressed={tagMode === "full"} title={rt(uiLang, "fullTooltip")} onClick={() => props.onTagModeChange("full")}>
          {rt(uiLang, "full")}
        </button>
      </span>
      {props.hasResults && (
        <>
          <label className="sorvantide-switch">
            <input type="checkbox" checked={props.showOnlyIssues} onChange={(e) => onShowOnlyIssuesChange(e.target.checked)} />
            {rt(uiLang, "onlyIssues")}
          </label>
          <span className="sorvantide-severity-toggles">
            {SEVERITIES.map(({ key, label }) => (
              <label key={key} className={`sorvantide-severity-toggle sorvantide-filter-${key}`}>
                <input
                  type="checkbox"
                  checked={severityFilter[key]}
                  onChange={(e) => props.onSeverityFilterChange({ ...severityFilter, [key]: e.target.checked })}
                />
                <span className={`sorvantide-dot sorvantide-tone-${severityTone(key)}`} aria-hidden="true" />
                {rt(uiLang, label)}
              </label>
            ))}
          </span>
          {props.groupingPossible && (
            <ViewModeSwitch
              mode={props.viewMode}
              groupCount={props.groupCount}
              uiLang={uiLang}
              onGrouped={() => {
                onViewModeChange("grouped");
                onShowOnlyIssuesChange(true);
              }}
              onList={() => onViewModeChange("list")}
            />
          )}
        </>
      )}
    </div>
  );
});
