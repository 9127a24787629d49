// The glossary section of the check page's left-hand panel: the loaded files, the upload
// tile, import progress, the manager button and the regular-expression switch.
import { BookOpen, FilePlus, FileSpreadsheet, Trash2, Upload } from "lucide-react";
import { useRef } from "react";
import { toast } from "sonner";
import { isDesktopShell, openFileDialog } from "../bridge";
import { checkPageTexts, localizeText, type UiLanguage } from "../i18n";
import { SAMPLE_GLOSSARY_ID } from "../guide/sampleGlossary";
import type { GlossaryUploadItem } from "./importGlossary";
import type { GlossaryImportProgress, TermFile } from "./model";
import "./glossary.css";

export interface GlossaryPanelProps {
  builtInOnly: boolean;
  termFiles: TermFile[];
  sourceFilePath: string | null;
  terminologyCount: number;
  regexTerminology: boolean;
  uiLang: UiLanguage;
  onTermUpload: (items: GlossaryUploadItem[]) => void;
  importProgress: GlossaryImportProgress | null;
  onClearTermFile?: (id: string) => void;
  onRegexTerminologyChange: (value: boolean) => void;
  onOpenModal: () => void;
}

const ACCEPTED = ".xlsx,.xls,.csv,.sdltb";

/** The folder name of a path (either separator). */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut > 0 ? path.slice(0, cut) : cut === 0 ? path.slice(0, 1) : "";
}

export function baseNameOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return path.slice(cut + 1);
}

/** The chosen paths as upload items: .sdltb files are termbase references. */
export function uploadItemsFromPaths(paths: readonly string[]): GlossaryUploadItem[] {
  return paths.map((nativePath) => ({
    kind: nativePath.toLowerCase().endsWith(".sdltb") ? "termbase" : "spreadsheet",
    name: baseNameOf(nativePath),
    nativePath,
  }));
}

function Spinner() {
  return (
    <span className="sorvantide-glossary-spinner" aria-hidden>
      {Array.from({ length: 12 }, (_, index) => (
        <span key={index} className="sorvantide-glossary-loading-bar" style={{ transform: `rotate(${index * 30}deg)`, animationDelay: `${(index - 12) / 12}s` }} />
      ))}
    </span>
  );
}

export function GlossaryPanel(props: GlossaryPanelProps) {
  const texts = checkPageTexts[props.uiLang];
  const inputRef = useRef<HTMLInputElement>(null);
  const importing = props.importProgress !== null;

  const chooseGlossaryFiles = async () => {
    if (props.builtInOnly || importing) return;
    if (!isDesktopShell()) {
      inputRef.current?.click();
      return;
    }
    try {
      const documentFolder = props.sourceFilePath ? folderOf(folderOf(props.sourceFilePath)) : "";
      const chosen = await openFileDialog({
        multiple: true,
        filters: [{ name: "Glossary", extensions: ["xlsx", "xls", "csv", "sdltb"] }],
        ...(documentFolder ? { defaultPath: documentFolder } : {}),
      });
      if (!chosen || chosen.length === 0) return;
      props.onTermUpload(uploadItemsFromPaths(chosen));
    } catch (reason) {
      console.error("Could not read the selected glossary files", reason);
      toast.error(localizeText(props.uiLang, "无法读取所选术语表文件", "Could not read the selected glossary file(s)"));
    }
  };

  const progress = props.importProgress;
  return (
    <section aria-label={texts.glossary} className="sorvantide-inspector-section sorvantide-glossary-panel flex flex-col gap-3">
      <h2 className="flex items-center gap-2 text-xs font-semibold uppercase tracking-wide text-black/60">
        <BookOpen size={14} aria-hidden />
        {texts.glossary}
        {props.terminologyCount > 0 && (
          <span className="sorvantide-glossary-badge" data-glossary-count>
            {props.terminologyCount} {texts.termsLoaded}
          </span>
        )}
      </h2>
      {progress ? (
        <div className="sorvantide-glossary-tile sorvantide-glossary-tile-enter" data-guide="upload-glossary" role="status" aria-live="polite">
          <Spinner />
          <span className="min-w-0 flex-1 truncate">
            {localizeText(props.uiLang, "正在读取", "Reading")} {progress.fileName}
          </span>
          {progress.total !== undefined && (
            <>
              <span data-glossary-progress>
                {progress.completed ?? 0}/{progress.total}
              </span>
              <progress className="sorvantide-glossary-progress" value={progress.completed ?? 0} max={progress.total} />
            </>
          )}
        </div>
      ) : props.termFiles.length > 0 || props.terminologyCount > 0 ? (
        <div className="flex flex-col gap-2">
          <ul className="sorvantide-glossary-files">
            {props.termFiles.map((file) => (
              <li
                key={file.id}
                data-guide="glossary-file"
                className={file.id === SAMPLE_GLOSSARY_ID ? "sorvantide-glossary-file sorvantide-guide-item-enter" : "sorvantide-glossary-file"}
              >
                <FileSpreadsheet size={14} aria-hidden />
                <span className="min-w-0 flex-1 truncate" title={file.name} data-glossary-file-name>
                  {file.name}
                </span>
                <span className="shrink-0 text-xs text-black/60">
                  {file.termCount} {texts.termsLoaded}
                </span>
                {props.onClearTermFile && (
                  <button
                    type="button"
                    title={texts.delete}
                    aria-label={texts.delete}
                    className="rounded p-1 hover:bg-black/5"
                    onClick={() => props.onClearTermFile?.(file.id)}
                  >
                    <Trash2 size={14} aria-hidden />
                  </button>
                )}
              </li>
            ))}
          </ul>
          <div className="flex gap-2">
            {!props.builtInOnly && (
              <button type="button" className="sorvantide-glossary-button" title={texts.addGlossaryFile} data-guide="upload-glossary" onClick={() => void chooseGlossaryFiles()}>
                <FilePlus size={14} aria-hidden />
                {localizeText(props.uiLang, "添加术语表", "Add File")}
              </button>
            )}
            <button type="button" className="sorvantide-glossary-button" data-guide="preview-glossary" onClick={props.onOpenModal}>
              {texts.previewGlossary}
            </button>
          </div>
        </div>
      ) : (
        <div
          role="button"
          tabIndex={0}
          data-guide="upload-glossary"
          className="sorvantide-glossary-tile sorvantide-glossary-tile-enter"
          onClick={() => void chooseGlossaryFiles()}
          onKeyDown={(event) => {
            if (event.key === "Enter" || event.key === " ") void chooseGlossaryFiles();
          }}
        >
          <Upload size={16} aria-hidden />
          <span className="flex flex-col">
            <span>{texts.uploadGlossary}</span>
            <span className="text-xs text-black/50">.xlsx, .xls, .csv, .sdltb</span>
          </span>
        </div>
      )}
      <input
        ref={inputRef}
        type="file"
        multiple
        accept={ACCEPTED}
        hidden
        data-testid="glossary-file-input"
        onChange={(event) => {
          const files = [...(event.target.files ?? [])];
          event.target.value = "";
          if (files.length) props.onTermUpload(files);
        }}
      />
      <label className="flex items-center gap-2 text-sm">
        <input type="checkbox" checked={props.regexTerminology} onChange={(event) => props.onRegexTerminologyChange(event.target.checked)} />
        {texts.regexTerminology}
      </label>
    </section>
  );
}
