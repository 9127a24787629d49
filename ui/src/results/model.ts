// Records shared by the check page, the engines and the results workspace.

export interface TagDefinition {
  bpt?: string;
  ept?: string;
  ph?: string;
}

export interface SegmentComment {
  text?: string;
  user?: string;
  date?: string;
  severity?: string;
}

export interface Segment {
  id: string;
  displayId: string;
  tradosSegmentId?: string;
  source: string;
  target: string;
  rawSource: string;
  rawTarget: string;
  locked: boolean;
  paragraphId: string;
  fileName: string;
  tagFormulas: Record<string, string>;
  comments: Record<string, SegmentComment>;
  tagDefs: Record<string, TagDefinition>;
}

export interface HighlightEntry {
  text: string;
  index?: number;
  missingText?: string;
}

export interface ConflictingSegment {
  segmentId: string;
  displayId: string;
  source: string;
  target: string;
}

export interface TermComparison {
  sourceTerm: string;
  sourceCount: number;
  targetCount: number;
}

export type IssueOrigin = "local" | "languagetool" | "ai";

export interface QAIssue {
  segmentId: string;
  origin?: IssueOrigin | string;
  severity: string;
  category: string;
  message: string;
  source?: string;
  suggestion?: string;
  sourceHighlight?: string;
  sourceHighlightIndex?: number;
  targetHighlight?: string;
  targetHighlightIndex?: number;
  sourceHighlights?: HighlightEntry[];
  targetHighlights?: HighlightEntry[];
  frequencyHighlightKey?: string;
  highlightColorIndex?: number;
  inconsistentGroupKey?: string;
  conflictingSegments?: ConflictingSegment[];
  whitelistExpression?: string;
  terminologyIds?: string[];
  termComparison?: TermComparison;
  candidates?: string[];
  relatedTagIds?: string[];
  ltCategoryId?: string;
  ltRuleId?: string;
  ltLanguage?: string;
  /** The local engine's stable rule key, beside its display category. */
  ruleKey?: string;
}

export interface QAAnalysis {
  issues: QAIssue[];
  summary: string;
}

export interface EngineRunRequest {
  origin: IssueOrigin;
  sequence: number;
  resetFilters: boolean;
}

export interface SeverityFilter {
  critical: boolean;
  major: boolean;
  minor: boolean;
  info: boolean;
}

export interface RunProgress {
  current: number;
  total: number;
}
