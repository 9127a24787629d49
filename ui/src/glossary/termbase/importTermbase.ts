// The page side of the termbase import: the core reads the .sdltb (import_sdltb) and
// reports progress over a channel; when neither MultiTerm nor the Glossary Converter is
// found, the user points to the converter and the import runs again with it. The
// concepts become glossary terms here.
import {
  Channel,
  COMMAND_ERROR_CODES,
  callCommand,
  hasErrorCode,
  isDesktopShell,
  openFileDialog,
  rejectionMessage,
  type Invoke,
  type OpenDialogOptions,
} from "../../bridge";
import { localizeText } from "../../i18n/localize";
import type { TermEntry, TermFile } from "../model";
import type { Concept, ImportProgress, TermbaseImportResult } from "./termbaseTypes";

export type { Concept, ImportProgress, TermbaseImportResult } from "./termbaseTypes";

export interface TermbaseImport {
  terms: TermEntry[];
  fileInfo: TermFile;
  skipped: number;
}

export const IMPORT_CANCELLED_MESSAGE = "Import cancelled.";
export const DESKTOP_ONLY_MESSAGE = "Direct .sdltb import requires the Windows desktop app.";

/** A failed import: the core's message, and its failure code when it has one. */
export class TermbaseImportError extends Error {
  readonly code?: string;

  constructor(message: string, code?: string) {
    super(message);
    this.name = "TermbaseImportError";
    this.code = code;
  }
}

/** What the import needs of the application; tests pass their own. */
export interface TermbaseImportDeps {
  invoke: Invoke;
  openDialog: (options: OpenDialogOptions) => Promise<string | string[] | null>;
  isDesktop: () => boolean;
  now: () => number;
}

const defaultDeps: TermbaseImportDeps = {
  invoke: callCommand,
  openDialog: (options) => openFileDialog(options),
  isDesktop: isDesktopShell,
  now: () => Date.now(),
};

function failureOf(reason: unknown): TermbaseImportError {
  if (reason instanceof TermbaseImportError) return reason;
  const code = typeof reason === "object" && reason !== null && "code" in reason ? String(reason.code) : undefined;
  return new TermbaseImportError(rejectionMessage(reason), code);
}

function converterPickerTitle(uiLang: string): string {
  return localizeText(
    uiLang,
    "未检测到 MultiTerm 或转换器，请选择已安装的 GlossaryConverter.exe",
    "MultiTerm or Converter not found. Select your installed GlossaryConverter.exe",
  );
}

/** Trimmed, without empty entries and without repeats (the first one stays). */
function cleanTerms(terms: readonly string[]): string[] {
  const out: string[] = [];
  for (const term of terms) {
    const trimmed = term.trim();
    if (trimmed && !out.includes(trimmed)) out.push(trimmed);
  }
  return out;
}

/**
 * One term per concept that has both a source and a target term: the first of each is
 * the term, the others its variants.
 */
export function conceptsToTerms(concepts: readonly Concept[], fileId: string, fileName: string): TermEntry[] {
  const terms: TermEntry[] = [];
  for (const concept of concepts) {
    const [source, ...sourceVariants] = cleanTerms(concept.sourceTerms);
    const [target, ...targetVariants] = cleanTerms(concept.targetTerms);
    if (source === undefined || target === undefined) continue;
    const term: TermEntry = { id: `${fileId}_${concept.conceptId}`, source, target, fileId, fileName };
    if (sourceVariants.length > 0) term.sourceVariants = sourceVariants;
    if (targetVariants.length > 0) term.targetVariants = targetVariants;
    terms.push(term);
  }
  return terms;
}

/**
 * Imports the termbase at `nativePath` for the language pair. Rejects with a
 * `TermbaseImportError` carrying the core's message; "Import cancelled." when the user
 * cancelled (also by closing the converter picker).
 */
export async function importSdltbGlossary(
  nativePath: string,
  fileName: string,
  fileId: string,
  sourceLanguage: string,
  targetLanguage: string,
  requestId: string,
  onProgress: (progress: ImportProgress) => void,
  uiLang = "zh",
  deps: TermbaseImportDeps = defaultDeps,
): Promise<TermbaseImport> {
  if (!deps.isDesktop()) throw new TermbaseImportError(DESKTOP_ONLY_MESSAGE);
  const progress = new Channel<ImportProgress>(onProgress);
  const args = { path: nativePath, sourceLanguage, targetLanguage, requestId, progress };
  let result: TermbaseImportResult;
  try {
    try {
      result = await deps.invoke("import_sdltb", args);
    } catch (reason) {
      if (!hasErrorCode(reason, COMMAND_ERROR_CODES.glossaryConverterNotFound)) throw failureOf(reason);
      const chosen = await deps.openDialog({
        title: converterPickerTitle(uiLang),
        multiple: false,
        filters: [{ name: "Glossary Converter", extensions: ["exe"] }],
      });
      const converterPath = Array.isArray(chosen) ? chosen[0] : chosen;
      if (!converterPath) throw new TermbaseImportError(IMPORT_CANCELLED_MESSAGE, COMMAND_ERROR_CODES.cancelled);
      result = await deps.invoke("import_sdltb", { ...args, converterPath }).catch((again: unknown) => {
        throw failureOf(again);
      });
    }
  } finally {
    progress.close();
  }
  const terms = conceptsToTerms(result.concepts, fileId, fileName);
  return {
    terms,
    fileInfo: { id: fileId, name: fileName, size: result.size, termCount: terms.length, uploadTime: deps.now() },
    skipped: result.skipped,
  };
}

/** The glossary panel's entry point for a termbase reference (same as importSdltbGlossary). */
export const importTermbase = importSdltbGlossary;
