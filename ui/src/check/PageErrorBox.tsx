// The check page's one error box, below the run controls: a refused file, a failed
// open (with what the reader said) or a failed run.
import { AlertCircle } from "lucide-react";
import { checkPageTexts, type UiLanguage } from "../i18n";
import type { PageError } from "./useCheckDocument";

export function pageErrorText(error: PageError, uiLang: UiLanguage): string {
  const texts = checkPageTexts[uiLang];
  switch (error.kind) {
    case "file":
      return texts.errorFile;
    case "open":
      return error.detail ? `${texts.errorParse} ${error.detail}` : texts.errorParse;
    case "run":
      return error.message;
  }
}

export function PageErrorBox({ error, uiLang }: { error: PageError | null; uiLang: UiLanguage }) {
  if (!error) return null;
  return (
    <div role="alert" className="flex items-start gap-2 rounded-md border border-red-300 bg-red-50 p-3 text-sm text-red-700">
      <AlertCircle size={16} className="mt-0.5 shrink-0" aria-hidden />
      <span className="min-w-0 break-words" data-page-error>
        {pageErrorText(error, uiLang)}
      </span>
    </div>
  );
}
