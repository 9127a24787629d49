// Reading glossary files: spreadsheets through the core's reader, termbases through the
// termbase import. `runGlossaryImport` is the check page's import run: files one after
// another, progress while each is read, toasts for each outcome.
import { toast } from "sonner";
import { callCommand, isDesktopShell, rejectionMessage } from "../bridge";
import { formatLocalizedText, localizeText } from "../i18n";
import {
  newTermFileId,
  type GlossaryImportProgress,
  type GlossaryImportResult,
  type TermEntry,
  type TermFile,
} from "./model";

/** A spreadsheet the desktop file dialog chose: the core reads it by its path. */
export interface SpreadsheetSource {
  kind: "spreadsheet";
  name: string;
  nativePath: string;
}

/** A termbase (.sdltb) the desktop file dialog chose. */
export interface TermbaseReference {
  kind: "termbase";
  name: string;
  nativePath: string;
}

/** What the glossary panel hands to the import run: chosen paths, or browser files. */
export type GlossaryUploadItem = SpreadsheetSource | TermbaseReference | File;

export const IMPORT_CANCELLED = "Import cancelled.";

/** The termbase import's page function (`termbase/importTermbase.ts`). */
export type ImportTermbase = (
  nativePath: string,
  fileName: string,
  fileId: string,
  sourceLanguage: string,
  targetLanguage: string,
  requestId: string,
  onProgress: (progress: { completed: number; total: number }) => void,
  uiLang?: string,
) => Promise<{ terms: TermEntry[]; fileInfo: TermFile; skipped: number }>;

// The termbase import is loaded on first use.
export async function loadTermbaseImport(): Promise<ImportTermbase> {
  const module = await import("./termbase/importTermbase");
  return module.importTermbase;
}

/** `languages` are the codes of the check page's languages: the core tells a csv file's encoding by them. */
export async function importGlossarySpreadsheet(
  source: SpreadsheetSource | File,
  fileId?: string,
  languages: string[] = [],
): Promise<GlossaryImportResult> {
  if (!isDesktopShell() || !("nativePath" in source)) {
    throw new Error("Spreadsheet import requires the desktop app.");
  }
  return callCommand("import_glossary_spreadsheet", {
    path: source.nativePath,
    fileId: fileId ?? newTermFileId(),
    name: source.name,
    languages,
  });
}

export interface GlossaryImportRunInput {
  items: readonly GlossaryUploadItem[];
  uiLang: string;
  sourceLang: string;
  targetLang: string;
  setProgress: (progress: GlossaryImportProgress | null) => void;
  /** Called once when at least one file was read. */
  onLoaded: (files: TermFile[], terms: TermEntry[]) => void;
  importSpreadsheet?: typeof importGlossarySpreadsheet;
  loadTermbase?: () => Promise<ImportTermbase>;
}

function isTermbaseReference(item: GlossaryUploadItem): item is TermbaseReference {
  return !(item instanceof File) && item.kind === "termbase";
}

/** One import run over the chosen items, strictly one after another. */
export async function runGlossaryImport(input: GlossaryImportRunInput): Promise<void> {
  const { uiLang } = input;
  const importSpreadsheet = input.importSpreadsheet ?? importGlossarySpreadsheet;
  const loadTermbase = input.loadTermbase ?? loadTermbaseImport;
  const files: TermFile[] = [];
  const terms: TermEntry[] = [];
  let count = 0;
  for (const item of input.items) {
    input.setProgress({ fileName: item.name });
    const fileId = newTermFileId();
    try {
      let result: GlossaryImportResult;
      if (isTermbaseReference(item)) {
        const requestId = `sdltb_${crypto.randomUUID()}`;
        input.setProgress({ fileName: item.name, requestId });
        const importTermbase = await loadTermbase();
        const termbase = await importTermbase(
          item.nativePath,
          item.name,
          fileId,
          input.sourceLang,
          input.targetLang,
          requestId,
          ({ completed, total }) => input.setProgress({ fileName: item.name, requestId, completed, total }),
          uiLang,
        );
        if (termbase.skipped > 0) {
          toast.info(
            formatLocalizedText(
              uiLang,
              "已跳过 {0} 个缺少所选语言配对的概念",
              "Skipped {0} concepts without the selected language pair",
              termbase.skipped,
            ),
          );
        }
        result = termbase;
      } else if (item.name.toLowerCase().endsWith(".sdltb")) {
        throw new Error(
          localizeText(
            uiLang,
            "请在 Windows 桌面应用中通过术语表上传按钮选择 .sdltb；需要 MultiTerm 或 Glossary Converter。",
            "Select .sdltb through the glossary upload button in the Windows desktop app; MultiTerm or Glossary Converter is required.",
          ),
        );
      } else {
        result = await importSpreadsheet(item, fileId, [input.sourceLang, input.targetLang].filter(Boolean));
      }
      files.push(result.fileInfo);
      terms.push(...result.terms);
      count += result.terms.length;
    } catch (reason) {
      const message = rejectionMessage(reason);
      if (message.includes(IMPORT_CANCELLED)) {
        toast.info(localizeText(uiLang, "已取消术语表导入", "Glossary import cancelled"));
        input.setProgress(null);
        break;
      }
      console.error("Glossary import failed", item.name, reason);
      toast.error(formatLocalizedText(uiLang, "解析文件 {0} 失败", "Failed to parse {0}", item.name), { description: message });
    }
    input.setProgress(null);
  }
  if (files.length > 0) {
    input.onLoaded(files, terms);
    toast.success(
      formatLocalizedText(uiLang, "已成功加载 {0} 个术语表，共 {1} 条术语", "Loaded {0} glossary file(s) with {1} terms", files.length, count),
    );
  }
}
