// The viewer's labels, fixed into the report at export time in the export's interface
// language. Severity labels and the credit line read the same in every language.
import { localizeText } from "../i18n/localize";
import { resultsTexts } from "../i18n/resultsTexts";
import type { UiLanguage } from "../i18n/uiLanguage";

export interface ReportCopy {
  segments: string;
  tagsAndFormulas: string;
  tagCompact: string;
  tagFull: string;
  tagHidden: string;
  onlyIssues: string;
  criticalLabel: string;
  majorLabel: string;
  minorLabel: string;
  infoLabel: string;
  errorLabel: string;
  warningLabel: string;
  categories: string;
  allCategories: string;
  sourceHeader: string;
  targetHeader: string;
  suggestion: string;
  searchPlaceholder: string;
  noIssuesMatched: string;
  jumpTooltip: string;
  poweredBy: string;
  groupInconsistencies: string;
  flatList: string;
  inconsistencyBanner: string;
  inconsistencyBannerSub: string;
  batchGroupBanner: string;
  batchGroupBannerSub: string;
  patternGroup: string;
  involvedSegments: string;
  conflictGroup: string;
  itemPrefix: string;
  diffWithPrefix: string;
  highlightDiff: string;
  jumpSuccess: string;
  jumpCopiedFallback: string;
  conflictingSegmentsLabel: string;
  emptySource: string;
  emptyTarget: string;
  currentSegment: string;
}

export function buildReportCopy(uiLang: UiLanguage): ReportCopy {
  const texts = resultsTexts[uiLang];
  const t = (chinese: string, english: string) => localizeText(uiLang, chinese, english);
  return {
    segments: texts.segments,
    tagsAndFormulas: texts.tagsAndFormulas,
    tagCompact: texts.tagCompact,
    tagFull: texts.tagFull,
    tagHidden: t("隐藏", "Hidden"),
    onlyIssues: t("仅显示有问题的句段", "Only show segments with issues"),
    criticalLabel: "Critical",
    majorLabel: "Major",
    minorLabel: "Minor",
    infoLabel: "Info",
    errorLabel: "Critical",
    warningLabel: "Major/Minor",
    categories: texts.issueCategories,
    allCategories: texts.allCategories,
    sourceHeader: t("原文", "Source"),
    targetHeader: t("译文", "Target"),
    suggestion: t("建议", "Suggestion"),
    searchPlaceholder: t("搜索句段 ID 或文本…", "Search segment ID or text…"),
    noIssuesMatched: t("没有符合当前筛选条件的句段", "No segments match the current filter"),
    jumpTooltip: texts.jumpToTrados,
    poweredBy: "Sorvantide Vexum • VantaProof QA Report",
    groupInconsistencies: t("分组", "Grouped"),
    flatList: t("平铺列表", "Flat List"),
    inconsistencyBanner: t(
      "已聚合为 {groups} 个冲突组（{segments} 个句段）",
      "Clustered into {groups} conflict groups ({segments} segments)",
    ),
    inconsistencyBannerSub: t(
      "相关句段已聚合在一起，并高亮显示词/字差异",
      "Related segments clustered together with word/char diff highlighted",
    ),
    batchGroupBanner: t("已聚合为 {groups} 个问题组（{segments} 个句段）", "Clustered into {groups} issue groups ({segments} segments)"),
    batchGroupBannerSub: t(
      "相同的问题模式和冲突组已聚合，便于批量审阅",
      "Identical issue patterns and conflict groups clustered for batch review",
    ),
    patternGroup: t("相同问题组", "Identical Issue Group"),
    involvedSegments: t("涉及 {count} 个句段", "Involves {count} segments"),
    conflictGroup: t("冲突组", "Conflict Group"),
    itemPrefix: t("条目", "Item"),
    diffWithPrefix: t("与 #{id} 的差异", "Diff with #{id}"),
    highlightDiff: t("已高亮差异", "Highlighted diff"),
    jumpSuccess: t("已在 Trados 中跳转到句段 #{id}", "Jumped to segment #{id} in Trados"),
    jumpCopiedFallback: t(
      "已复制句段 ID #{id}。请在 Trados 中按 Ctrl+G 跳转",
      "Copied segment ID #{id}. Press Ctrl+G in Trados to jump",
    ),
    conflictingSegmentsLabel: t("冲突句段", "Conflicting segments"),
    emptySource: t("（原文为空）", "(Empty source)"),
    emptyTarget: t("（译文为空）", "(Empty target)"),
    currentSegment: t("当前", "current"),
  };
}
