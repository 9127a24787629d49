// The results view's inputs, in a module of their own so that the view's parts (side
// panel, grouped view) can name them without importing the view.
import type { PracticeAction } from "../../guide/stores";
import type { EngineRunRequest, IssueOrigin, QAAnalysis, QAIssue, RunProgress, Segment, SeverityFilter } from "../model";

export type { PracticeAction };

/** How far a long open has come (the core's progress report). */
export interface ParseProgress {
  phase: "reading" | "parsing";
  bytesRead: number;
  totalBytes: number;
  segmentsParsed: number;
}

export interface ResultsViewProps {
  shortcutsEnabled?: boolean;
  segments: Segment[];
  analysis: QAAnalysis | null;
  onExportReport?: () => void;
  isParsing: boolean;
  parseProgress?: ParseProgress | null;
  showOnlyIssues: boolean;
  onShowOnlyIssuesChange: (value: boolean) => void;
  severityFilter: SeverityFilter;
  onSeverityFilterChange: (filter: SeverityFilter) => void;
  uiLang: string;
  activeSegmentId: string | null;
  setActiveSegmentId: (id: string | null) => void;
  fileName: string;
  filePath?: string;
  onAddWhitelist?: (issue: QAIssue) => void;
  onIgnoreIssue: (key: string) => void;
  onIgnoreIssues: (keys: string[]) => void;
  onIgnoreSegmentIssues: (segmentId: string, keys: string[]) => void;
  onEditTerm?: (issue: QAIssue, candidate: string) => void;
  onOpenWhitelist?: () => void;
  whitelistCount?: number;
  onOpenIgnored: (origin: IssueOrigin) => void;
  ignoredCount: number;
  ignoredCountsByOrigin: Record<IssueOrigin, number>;
  refreshTrigger: number;
  preparingQAEngine?: "ai" | "lt" | "local" | null;
  engineRunRequest: EngineRunRequest | null;
  /** Engines this build offers; tabs of other engines are not shown. */
  availableEngines?: IssueOrigin[];
  isLocalAnalyzing: boolean;
  onRunLocalQA: (subset?: Segment[]) => void;
  isLTAnalyzing?: boolean;
  ltProgress?: RunProgress;
  isLTSupported?: boolean;
  isLTLanguageInstalled?: boolean;
  onRunLTQA?: (subset?: Segment[]) => void;
  onManageLT?: () => void;
  onCancelLTQA?: () => void;
  hasLTResult?: boolean;
  isAIAnalyzing?: boolean;
  aiProgress?: RunProgress;
  onRunAIQA?: (subset?: Segment[]) => void;
  hasAIResult?: boolean;
  onCancelAIQA?: () => void;
  /** Jump to a segment in the CAT tool, when that link exists. */
  onJumpToSegment?: (displayId: string, segmentId: string) => void;
  /** The segment whose jump is running, marked on its jump button. */
  jumpingSegmentId?: string | null;
  reportPracticeAction?: (action: PracticeAction) => void;
}

