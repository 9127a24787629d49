// The glossary workbook: one row per term with its source and target forms. The core
// writes the file (sheet, widths, fonts, theme) where the save dialog says.
import { callCommand, isDesktopShell } from "../bridge";
import { getLanguageName } from "../document/languages";
import { patternDisplayText } from "./germanVariants";
import type { TermEntry } from "./model";

export const GLOSSARY_WORKBOOK_NAME = "Glossary.xlsx";

export interface GlossaryWorkbookData {
  sourceHeader: string;
  targetHeader: string;
  rows: [string, string][];
}

/** The distinct non-empty forms joined by "|": the displayed term, then its variants. */
export function termForms(display: string, variants: readonly string[] | undefined): string {
  const forms = [display, ...(variants ?? [])].filter((form) => form !== "");
  return [...new Set(forms)].join("|");
}

export function displayedSource(term: TermEntry): string {
  return patternDisplayText(term.germanSourcePattern, term.source);
}

export function displayedTarget(term: TermEntry): string {
  return patternDisplayText(term.germanTargetPattern, term.target);
}

export function buildGlossaryWorkbook(terms: readonly TermEntry[], sourceLang: string, targetLang: string): GlossaryWorkbookData {
  return {
    sourceHeader: getLanguageName(sourceLang || "en", "en"),
    targetHeader: getLanguageName(targetLang || "zh", "en"),
    rows: terms.map((term) => [termForms(displayedSource(term), term.sourceVariants), termForms(displayedTarget(term), term.targetVariants)]),
  };
}

export interface SaveWorkbookResult {
  cancelled: boolean;
  destination?: string;
}

/** Saves the workbook through the desktop save dialog; outside the desktop app there is no writer. */
export async function saveWorkbook(workbook: GlossaryWorkbookData): Promise<SaveWorkbookResult> {
  if (!isDesktopShell()) throw new Error("Glossary export requires the desktop app.");
  const destination = await callCommand("export_glossary_workbook", workbook);
  return destination ? { cancelled: false, destination } : { cancelled: true };
}
