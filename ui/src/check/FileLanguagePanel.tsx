// The file and language panel: language pair, translation domain, the file zone and
// "Ignore locked segments".
import { ArrowLeftRight, FileText, Trash2, Upload } from "lucide-react";
import { useRef, type ChangeEvent } from "react";
import { openFileDialog, isDesktopShell } from "../bridge";
import { checkPageTexts, localizeText, type UiLanguage } from "../i18n";
import { LanguageCombobox } from "../document/LanguageCombobox";
import { OptionSelect } from "../document/OptionSelect";
import { TRANSLATION_DOMAINS, type TranslationDomain } from "./settings";

export interface FileLanguagePanelProps {
  builtInOnly: boolean;
  sourceLang: string;
  targetLang: string;
  translationDomain: TranslationDomain;
  file: { name: string } | null;
  filePath: string | null;
  ignoreLocked: boolean;
  uiLang: UiLanguage;
  onSourceLangChange: (code: string) => void;
  onTargetLangChange: (code: string) => void;
  onSwapLanguages: () => void;
  onDomainChange: (domain: TranslationDomain) => void;
  onFileUpload: (event: ChangeEvent<HTMLInputElement>) => void;
  onFileSelectPath?: (path: string) => void;
  onClearFile: () => void;
  onIgnoreLockedChange: (on: boolean) => void;
}

// The click guard is released this long after the dialog closes.
const DIALOG_GUARD_MS = 300;

export function FileLanguagePanel(props: FileLanguagePanelProps) {
  const texts = checkPageTexts[props.uiLang];
  const inputRef = useRef<HTMLInputElement>(null);
  const handlingClick = useRef(false);

  const onZoneClick = async () => {
    if (props.builtInOnly || handlingClick.current) return;
    if (!isDesktopShell() || !props.onFileSelectPath) {
      inputRef.current?.click();
      return;
    }
    handlingClick.current = true;
    try {
      const chosen = await openFileDialog({
        title: localizeText(props.uiLang, "打开 SDLXLIFF 文件", "Open SDLXLIFF file"),
        filters: [{ name: "SDLXLIFF", extensions: ["sdlxliff", "xliff"] }],
      });
      if (typeof chosen === "string") props.onFileSelectPath(chosen);
    } catch (reason) {
      console.error("Could not open the file dialog:", reason);
    } finally {
      setTimeout(() => {
        handlingClick.current = false;
      }, DIALOG_GUARD_MS);
    }
  };

  return (
    <section aria-label={texts.uploadSdlxliffTitle} className="sorvantide-inspector-section flex flex-col gap-3">
      <h2 className="text-xs font-semibold uppercase tracking-wide text-black/60">{texts.uploadSdlxliffTitle}</h2>
      <div className="flex items-center gap-2">
        <div className="min-w-0 flex-1">
          <LanguageCombobox value={props.sourceLang} onChange={props.onSourceLangChange} ariaLabel="Source language" />
        </div>
        <button type="button" aria-label="Swap languages" className="rounded p-1 hover:bg-black/5" onClick={props.onSwapLanguages}>
          <ArrowLeftRight size={14} aria-hidden />
        </button>
        <div className="min-w-0 flex-1">
          <LanguageCombobox value={props.targetLang} onChange={props.onTargetLangChange} ariaLabel="Target language" />
        </div>
      </div>
      <label className="flex flex-col gap-1 text-xs text-black/60" htmlFor="translation-domain">
        {texts.translationDomain}
        <OptionSelect
          id="translation-domain"
          value={props.translationDomain}
          ariaLabel={texts.translationDomain}
          options={TRANSLATION_DOMAINS.map((value) => ({ value, label: texts[value] }))}
          onChange={(value) => props.onDomainChange(value as TranslationDomain)}
        />
      </label>
      <div
        role="button"
        tabIndex={0}
        data-guide="upload-document"
        className="flex items-center gap-2 rounded-md border border-dashed border-black/20 bg-white/50 px-3 py-3 text-sm"
        onClick={onZoneClick}
        onKeyDown={(e) => {
          if (e.key === "Enter" || e.key === " ") onZoneClick();
        }}
      >
        {props.file ? (
          <>
            <FileText size={16} aria-hidden />
            <span className="min-w-0 flex-1 truncate" title={props.filePath ?? props.file.name} data-file-name>
              {props.file.name}
            </span>
            {!props.builtInOnly && (
              <button
                type="button"
                title={texts.delete}
                aria-label={texts.delete}
                className="rounded p-1 hover:bg-black/5"
                onClick={(e) => {
                  e.stopPropagation();
                  props.onClearFile();
                }}
              >
                <Trash2 size={14} aria-hidden />
              </button>
            )}
          </>
        ) : (
          <>
            <Upload size={16} aria-hidden />
            <span>{texts.uploadSdlxliff}</span>
          </>
        )}
        <input
          ref={inputRef}
          type="file"
          accept=".sdlxliff,.xliff"
          hidden
          disabled={props.builtInOnly}
          onChange={props.onFileUpload}
        />
      </div>
      <label className="flex items-center gap-2 text-sm">
        <input type="checkbox" checked={props.ignoreLocked} onChange={(e) => props.onIgnoreLockedChange(e.target.checked)} />
        {texts.ignoreLocked}
      </label>
    </section>
  );
}
