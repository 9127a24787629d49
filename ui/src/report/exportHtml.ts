// Exporting a check's findings as one self-contained HTML report: the page with its own
// style sheet, the data block and the viewer script, saved next to the reviewed file.
import { callCommand, isDesktopShell, type Invoke } from "../bridge";
import type { UiLanguage } from "../i18n/uiLanguage";
import type { QAAnalysis, Segment } from "../results/model";
import { BRAND_SOFA_PATHS, BRAND_SOFA_VIEW_BOX } from "../shell/brandSofa";
import {
  baseName,
  buildReportData,
  DEFAULT_FILE_NAME,
  escapeHtml,
  reportFileName,
  serialiseDataBlockPieces,
  type ReportData,
  type ReportMeta,
} from "./reportData";
import { REPORT_STYLE } from "./reportStyle";
import viewerScript from "./reportViewer.js?raw";

export const NO_SOURCE_PATH_MESSAGE =
  "Cannot locate the source SDLXLIFF. Reopen the original file before exporting a report.";

function sofaSvg(): string {
  const paths = BRAND_SOFA_PATHS.map((d) => `<path d="${d}"/>`).join("");
  return `<svg class="brand-logo-sofa" viewBox="${BRAND_SOFA_VIEW_BOX}" fill="none" stroke="currentColor" stroke-width="1.2" aria-hidden="true">${paths}</svg>`;
}

function bodyMarkup(data: ReportData, givenFileName: string): string {
  const { copy, metadata } = data;
  const e = escapeHtml;
  const sevPill = (id: string, sev: string, label: string, countId: string, count: number) =>
    `<button type="button" id="${id}" class="sev-pill active" data-sev="${sev}"><span class="sev-dot dot-${sev}"></span><span>${e(label)} (<span id="${countId}">${count}</span>)</span></button>`;
  return `<header>
<div class="header-left">
<div class="brand-logo-container" aria-label="Sorvantide"><span class="brand-logo-name">Sorvantide</span>${sofaSvg()}</div>
<div class="divider"></div>
<span class="doc-pill" title="${e(givenFileName)}">${e(metadata.fileName)}</span>
<span class="lang-badge">${e(metadata.sourceLang)} → ${e(metadata.targetLang)}</span>
</div>
<div class="header-controls">
<div id="tagModeGroup" class="btn-group"><button type="button" class="active" data-mode="compact">${e(copy.tagCompact)}</button><button type="button" data-mode="full">${e(copy.tagFull)}</button><button type="button" data-mode="hidden">${e(copy.tagHidden)}</button></div>
<label class="check-label"><input type="checkbox" id="showOnlyIssuesCheckbox"${metadata.totalIssues > 0 ? " checked" : ""}> ${e(copy.onlyIssues)}</label>
${sevPill("sevBtnCritical", "critical", copy.criticalLabel, "countCritical", metadata.criticalCount)}
${sevPill("sevBtnMajor", "major", copy.majorLabel, "countMajor", metadata.majorCount)}
${sevPill("sevBtnMinor", "minor", copy.minorLabel, "countMinor", metadata.minorCount)}
${sevPill("sevBtnInfo", "info", copy.infoLabel, "countInfo", metadata.infoCount)}
<div id="viewModeGroup" class="btn-group"><button type="button" id="btnModeGrouped" data-view-mode="grouped">${e(copy.groupInconsistencies)}</button><button type="button" id="btnModeFlat" class="active" data-view-mode="flat">${e(copy.flatList)}</button></div>
<input type="search" id="searchInput" placeholder="${e(copy.searchPlaceholder)}" autocomplete="off">
</div>
</header>
<div class="main-layout">
<div id="gridContainer">
<div id="groupedView" class="conflict-container hidden"></div>
<div id="flatTable" class="view-container"><div class="trados-workbench"><div class="grid-header"><div>ID</div><div>${e(copy.sourceHeader)}</div><div>${e(copy.targetHeader)}</div></div><div id="tableBody" style="display:contents"></div></div></div>
<div id="emptyMessage" class="hidden">${e(copy.noIssuesMatched)}</div>
</div>
<aside id="categorySidebar" class="sidebar"><div class="sidebar-header"><span id="catSidebarTitle">${e(copy.categories)}</span><button type="button" id="sidebarToggleBtn" title="Toggle Sidebar">▶</button></div><div id="categoryList"></div></aside>
</div>
<div id="toastContainer"></div>`;
}

/**
 * The report page as pieces of text that, back to back, make the page. The data is
 * gathered at once; its block is serialised a run of items at a time as the pieces are
 * taken (`serialiseDataBlockPieces`), so a caller that passes each piece on never holds
 * the whole page.
 */
export function generateHtmlReportPieces(
  analysis: Pick<QAAnalysis, "issues">,
  segments: readonly Segment[],
  fileName: string | undefined,
  uiLang: UiLanguage,
  meta?: ReportMeta,
  now: Date = new Date(),
): Iterable<string> {
  const data = buildReportData(analysis.issues, segments, fileName, uiLang, meta, now);
  const title = `QA Report - ${fileName ? baseName(fileName) : DEFAULT_FILE_NAME}`;
  const head = `<!DOCTYPE html>
<html lang="${uiLang === "zh" ? "zh-CN" : escapeHtml(uiLang)}">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<title>${escapeHtml(title)}</title>
<style>${REPORT_STYLE}</style>
</head>
<body>
${bodyMarkup(data, fileName ?? "")}
<script id="qa-data" type="application/json">`;
  const tail = `</script>
<script>${viewerScript}</script>
</body>
</html>
`;
  return {
    *[Symbol.iterator]() {
      yield head;
      yield* serialiseDataBlockPieces(data);
      yield tail;
    },
  };
}

/** The report page as text. */
export function generateHtmlReport(
  analysis: Pick<QAAnalysis, "issues">,
  segments: readonly Segment[],
  fileName: string | undefined,
  uiLang: UiLanguage,
  meta?: ReportMeta,
  now: Date = new Date(),
): string {
  return [...generateHtmlReportPieces(analysis, segments, fileName, uiLang, meta, now)].join("");
}

/**
 * The report's text as the core writes it: UTF-8, with any unpaired surrogate as U+FFFD
 * (as a text encoder would write it; JSON would carry it as an escape no decoder takes).
 */
export function reportText(page: string): string {
  // Both methods are in every engine the pages run in; the compiler's library predates them.
  const text = page as string & { isWellFormed(): boolean; toWellFormed(): string };
  return text.isWellFormed() ? page : text.toWellFormed();
}

/**
 * Saves the report beside the reviewed file and shows it in its folder; the path written.
 * The page goes to the core as its text, in pieces as they are made (`callCommand` sends
 * `contents` outside the JSON, docs/ipc.md "A text argument"), which the core writes out
 * as they are: a list of byte values would cost a number per byte on both sides.
 */
export async function saveReport(
  sourceFilePath: string | undefined,
  fileName: string,
  page: string | Iterable<string>,
  invoke: Invoke = callCommand,
): Promise<string> {
  if (!sourceFilePath) throw new Error(NO_SOURCE_PATH_MESSAGE);
  // Pieces are mended as the bridge takes them (none of them ends inside a character).
  const contents = typeof page === "string" ? reportText(page) : page;
  const path = await invoke("save_report_file", { sourceFilePath, fileName, contents });
  await invoke("open_export_folder", { filePath: path });
  return path;
}

function downloadInBrowser(page: Iterable<string>, name: string): void {
  const url = URL.createObjectURL(new Blob([...page], { type: "text/html;charset=utf-8" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

/** Builds, names and saves a report: the saved path in the app, the file name in a browser. */
export async function exportToHtml(
  analysis: Pick<QAAnalysis, "issues">,
  segments: readonly Segment[],
  fileName: string | undefined,
  uiLang: UiLanguage,
  meta: ReportMeta = {},
  invoke: Invoke = callCommand,
): Promise<string> {
  const now = new Date();
  const page = generateHtmlReportPieces(analysis, segments, fileName, uiLang, meta, now);
  const name = reportFileName(segments, fileName, now);
  if (isDesktopShell()) return saveReport(meta.sourceFilePath, name, page, invoke);
  downloadInBrowser(page, name);
  return name;
}
