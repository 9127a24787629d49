// Labels of the results workspace as [Chinese, English] pairs.
import { checkPageTexts, isUiLanguage, resultsTexts, type UiLanguage } from "../i18n";
import { zhEn } from "./texts";

const pairs = {
  segments: ["句段", "Segments"],
  whitelist: ["白名单", "whitelist"],
  tagsAndFormulas: ["标签与公式", "Tags & Formulas"],
  compact: ["紧凑", "Compact"],
  full: ["完整", "Full"],
  compactTooltip: ["紧凑标签模式", "Compact tag mode"],
  fullTooltip: ["完整标签模式", "Full tag mode"],
  onlyIssues: ["仅显示有问题的句段", "Only show segments with issues"],
  critical: ["严重", "Critical"],
  major: ["主要", "Major"],
  minor: ["次要", "Minor"],
  info: ["提示", "Info"],
  grouped: ["分组", "Grouped"],
  list: ["列表", "List"],
  issueCategories: ["分类", "Categories"],
  toggleSidebar: ["切换分类面板", "Toggle categories panel"],
  tabLocal: ["本地", "Local"],
  tabLT: ["LT", "LT"],
  tabAI: ["AI", "AI"],
  tabLocalTooltip: ["本地 QA 问题", "Local QA issues"],
  tabLTTooltip: ["LanguageTool Offline 问题", "LanguageTool Offline issues"],
  tabAITooltip: ["AI QA 问题", "AI QA issues"],
  refresh: ["刷新", "Refresh"],
  refreshing: ["刷新中...", "Refreshing..."],
  refreshLocalTooltip: ["刷新本地检查 (R)", "Refresh local checks (R)"],
  allCategories: ["全部问题", "All Issues"],
  notRunYet: ["该检查尚未运行", "This check has not been run yet"],
  noIssuesFound: ["未发现问题", "No issues found"],
  restoreIgnored: ["恢复已忽略", "Restore ignored"],
  exportReport: ["导出报告", "Export report"],
  exportReportTooltip: ["导出交互式 HTML 报告", "Export Interactive HTML Report"],
  ignoreIssue: ["忽略", "Ignore"],
  ignoreTooltip: ["在本次会话中忽略此问题 (快捷键: D)", "Ignore this issue in current session (Shortcut: D)"],
  jumpToTrados: ["点击跳转到 Trados 中的此句段 (快捷键: G)", "Click to jump to this segment in Trados (Shortcut: G)"],
  id: ["ID", "ID"],
  sourceText: ["原文", "Source Text"],
  targetText: ["译文", "Target Text"],
  resizeColumns: ["调整原文和译文列宽", "Resize source and target columns"],
  resizeColumnsTooltip: ["拖动调整列宽；双击恢复等宽", "Drag to resize columns; double-click for equal widths"],
  readingDocument: ["正在读取文档…", "Reading document…"],
  noSegments: ["暂无句段", "No segments yet"],
  uploadHint: ["上传 SDLXLIFF 文件以在此查看句段。", "Upload an SDLXLIFF file to view its segments here."],
  noMatch: ["没有符合此筛选条件的问题", "No issues match this filter"],
  alternatives: ["备选：", "Alternatives:"],
  editTerm: ["编辑此术语", "Edit this term"],
  suggestion: ["建议：", "Suggestion: "],
  conflictingSegments: ["冲突句段：", "Conflicting Segments:"],
  currentSegment: ["当前句段", "Current segment"],
  jumpTo: ["跳转到 #", "Jump to #"],
  diffWith: ["与 #{0} 的差异：", "Diff with #{0}:"],
  thisSegment: ["(当前)", "(this)"],
  originLocal: ["本地", "Local"],
  originLT: ["LanguageTool Offline", "LanguageTool Offline"],
  originAI: ["AI", "AI"],
  other: ["其它", "Other"],
  zoom: ["句段缩放 {0}%，双击恢复 100%", "Segment zoom {0}%, double-click to reset to 100%"],
} as const;

export type ResultsTextKey = keyof typeof pairs;

// Labels the shared dictionaries already hold are taken from them.
type Shared = (lang: UiLanguage) => string;
const shared: Partial<Record<ResultsTextKey, Shared>> = {
  segments: (l) => resultsTexts[l].segments,
  noSegments: (l) => resultsTexts[l].noSegments,
  uploadHint: (l) => resultsTexts[l].uploadHint,
  noMatch: (l) => resultsTexts[l].noIssues,
  jumpToTrados: (l) => resultsTexts[l].jumpToTrados,
  tagsAndFormulas: (l) => resultsTexts[l].tagsAndFormulas,
  compact: (l) => resultsTexts[l].tagCompact,
  full: (l) => resultsTexts[l].tagFull,
  issueCategories: (l) => resultsTexts[l].issueCategories,
  allCategories: (l) => resultsTexts[l].allCategories,
  ignoreIssue: (l) => resultsTexts[l].ignoreIssue,
  restoreIgnored: (l) => resultsTexts[l].restoreIgnored,
  ignoreTooltip: (l) => resultsTexts[l].ignoreTooltip,
  toggleSidebar: (l) => resultsTexts[l].toggleSidebar,
  onlyIssues: (l) => checkPageTexts[l].showOnlyIssues,
  critical: (l) => checkPageTexts[l].showCritical,
  major: (l) => checkPageTexts[l].showMajor,
  minor: (l) => checkPageTexts[l].showMinor,
  info: (l) => checkPageTexts[l].showInfo,
  sourceText: (l) => checkPageTexts[l].excelHeaders.source,
  targetText: (l) => checkPageTexts[l].excelHeaders.target,
};

export function rt(uiLang: string | undefined, key: ResultsTextKey): string {
  const fromShared = shared[key];
  if (fromShared && isUiLanguage(uiLang)) return fromShared(uiLang);
  const [zh, en] = pairs[key];
  return zhEn(uiLang ?? "en", zh, en);
}

export function ignoredCountLabel(uiLang: string | undefined, count: number): string {
  return resultsTexts[isUiLanguage(uiLang) ? uiLang : "en"].ignoredCount(count);
}

const ignoreCategoryLabels: Record<string, string> = {
  en: "Ignore this category",
  zh: "忽略此分类",
  de: "Diese Kategorie ignorieren",
  ja: "この分類を無視",
  ko: "이 분류 무시",
  fr: "Ignorer cette catégorie",
  es: "Ignorar esta categoría",
};

export function ignoreCategoryLabel(uiLang: string | undefined, category: string): string {
  const base = (uiLang ?? "en").slice(0, 2);
  return `${ignoreCategoryLabels[base] ?? ignoreCategoryLabels.en}：${category}`;
}

const readingLabels: Record<string, string> = {
  en: "Reading document…",
  zh: "正在读取文档…",
  de: "Dokument wird gelesen…",
  ja: "文書を読み込み中…",
  ko: "문서를 읽는 중…",
  fr: "Lecture du document…",
  es: "Leyendo documento…",
};

export function readingDocumentLabel(uiLang: string | undefined): string {
  return readingLabels[(uiLang ?? "en").slice(0, 2)] ?? readingLabels.en;
}

/**
 * "120.5 / 491.2 MB" while the file is read, "120.5 / 491.2 MB · 230,000 segments" while it
 * is parsed, in the interface language's words and digits.
 */
export function parseProgressText(
  progress: { phase: string; bytesRead: number; totalBytes: number; segmentsParsed: number },
  uiLang: string | undefined,
): string {
  const lang = (uiLang ?? "en").slice(0, 2);
  const locale = lang in readingLabels ? lang : "en";
  const mb = (bytes: number) =>
    (bytes / 1e6).toLocaleString(locale, { minimumFractionDigits: 1, maximumFractionDigits: 1 });
  const read = Math.min(progress.bytesRead, progress.totalBytes);
  const bytes = `${mb(read)} / ${mb(progress.totalBytes)} MB`;
  if (progress.phase !== "parsing") return bytes;
  return `${bytes} · ${(segmentLabels[locale] ?? segmentLabels.en)(progress.segmentsParsed.toLocaleString(locale))}`;
}

const segmentLabels: Record<string, (count: string) => string> = {
  en: (n) => `${n} segments`,
  zh: (n) => `${n} 个句段`,
  de: (n) => `${n} Segmente`,
  ja: (n) => `${n} セグメント`,
  ko: (n) => `${n}개 세그먼트`,
  fr: (n) => `${n} segments`,
  es: (n) => `${n} segmentos`,
};
