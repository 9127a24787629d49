// The glossary manager: every term in a searchable, virtualised table where terms are
// added, edited, deleted, converted with the German one-click patterns and exported.
import { useVirtualizer } from "@tanstack/react-virtual";
import { Pencil, Plus, Trash2, Wand2, X } from "lucide-react";
import { Fragment, useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { toast } from "sonner";
import { callCommand, rejectionMessage } from "../bridge";
import { checkPageTexts, formatLocalizedText, localizeText, type UiLanguage } from "../i18n";
import { useDialogKeys } from "../whitelist/useDialogKeys";
import { buildGlossaryWorkbook, displayedSource, displayedTarget, saveWorkbook, termForms } from "./exportGlossary";
import { GermanVariantsPreview } from "./GermanVariantsPreview";
import { isGermanLanguage, type GermanPatternChange, type PatternSide } from "./germanVariants";
import { MANUAL_FILE_ID, termKey, type TermEntry, type TermFile } from "./model";
import type { GlossaryFocusRequest, TermEdit } from "./useGlossary";
import "./glossary.css";

export interface GlossaryManagerDialogProps {
  isOpen: boolean;
  focusRequest: GlossaryFocusRequest | null;
  onClose: () => void;
  terminology: TermEntry[];
  termFiles: TermFile[];
  uiLang: UiLanguage;
  sourceLang: string;
  targetLang: string;
  onApplyGermanPatterns?: (changes: GermanPatternChange[]) => void;
  onUpdateTerm: (key: string, edit: TermEdit) => void;
  onDeleteTerm: (key: string) => void;
  onAddTerm: (edit: TermEdit) => void;
}

const APPLY_CLOSE_MS = 260;
const HIGHLIGHT_MS = 2600;
const SAVED_PATH_MS = 8000;

// Non-capturing groups without nested parentheses and classes, each with an optional
// quantifier; escapes; single syntax characters.
const PATTERN_SYNTAX = /\(\?:[^()]*\)[?*+]?|\[(?:\\.|[^\]\\])*\][?*+]?|\\.|[()|?*+{}^$]/g;

export function highlightPatternSyntax(text: string): ReactNode[] {
  const out: ReactNode[] = [];
  let cursor = 0;
  for (const match of text.matchAll(PATTERN_SYNTAX)) {
    const at = match.index ?? 0;
    if (at > cursor) out.push(text.slice(cursor, at));
    out.push(
      <span key={at} className="sorvantide-glossary-syntax">
        {match[0]}
      </span>,
    );
    cursor = at + match[0].length;
  }
  if (cursor < text.length) out.push(text.slice(cursor));
  return out;
}

function originOf(term: TermEntry): string {
  return term.fileId || term.fileName || MANUAL_FILE_ID;
}

/** The shown terms: the focus request, then the origin filter, then the search text. */
export function filterTerms(
  terms: readonly TermEntry[],
  focus: GlossaryFocusRequest | null,
  origin: string,
  search: string,
): TermEntry[] {
  let shown = [...terms];
  if (focus) {
    const ids = new Set(focus.ids);
    shown = shown.filter((term) => ids.has(termKey(term)));
  }
  if (origin === MANUAL_FILE_ID) shown = shown.filter((term) => !term.fileId || term.fileId === MANUAL_FILE_ID);
  else if (origin !== "all") shown = shown.filter((term) => term.fileId === origin);
  const needle = search.trim().toLowerCase();
  if (needle) {
    shown = shown.filter((term) =>
      [displayedSource(term), displayedTarget(term), term.note ?? "", ...(term.sourceVariants ?? []), ...(term.targetVariants ?? []), ...(term.forbiddenTargets ?? [])].some(
        (text) => text.toLowerCase().includes(needle),
      ),
    );
  }
  return shown;
}

interface EditState {
  key: string;
  source: string;
  target: string;
  note: string;
  /** The user asked to edit (double click, edit button): the text cursor goes into the source. */
  cursor: boolean;
}

export function GlossaryManagerDialog(props: GlossaryManagerDialogProps) {
  if (!props.isOpen) return null;
  return <ManagerContent {...props} />;
}

function ManagerContent(props: GlossaryManagerDialogProps) {
  const { uiLang, terminology, termFiles } = props;
  const texts = checkPageTexts[uiLang];
  const [search, setSearch] = useState("");
  const [origin, setOrigin] = useState("all");
  const [addOpen, setAddOpen] = useState(false);
  const [oneClickOpen, setOneClickOpen] = useState(false);
  const [editing, setEditingState] = useState<EditState | null>(null);
  // The edit as it is now, for handlers of an earlier render (a blur that follows Escape
  // must not save what Escape dropped).
  const editRef = useRef<EditState | null>(null);
  const setEditing = (next: EditState | null) => {
    editRef.current = next;
    setEditingState(next);
  };
  const [draft, setDraft] = useState({ source: "", target: "", note: "" });
  const [exporting, setExporting] = useState(false);
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const [highlighted, setHighlighted] = useState<Set<string>>(new Set());
  const [direction, setDirection] = useState<PatternSide>("target");
  const dialogRef = useRef<HTMLDivElement>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const exportingRef = useRef(false);

  const sourceGerman = isGermanLanguage(props.sourceLang);
  const targetGerman = isGermanLanguage(props.targetLang);
  const side: PatternSide = sourceGerman && targetGerman ? direction : sourceGerman ? "source" : "target";
  const showOneClick = (sourceGerman || targetGerman) && !!props.onApplyGermanPatterns;
  const showOrigin = new Set(terminology.map(originOf)).size > 1 || terminology.some((term) => !!term.note);

  const shown = useMemo(() => filterTerms(terminology, props.focusRequest, origin, search), [terminology, props.focusRequest, origin, search]);
  const virtualizer = useVirtualizer({
    count: shown.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => 36,
    overscan: 12,
    initialRect: { width: 1000, height: 600 },
    getItemKey: (index) => `${index}:${termKey(shown[index])}`,
  });

  // A new focus request: all filters off, the single match in edit mode, back to the top.
  const focusSequence = props.focusRequest?.sequence;
  const shownRef = useRef(shown);
  shownRef.current = shown;
  useEffect(() => {
    if (focusSequence === undefined) return;
    setSearch("");
    setOrigin("all");
    setAddOpen(false);
    const matches = filterTerms(terminology, props.focusRequest, "all", "");
    // Opened from a finding: shown for editing, but without a text cursor, so a key meant
    // for something else cannot change the term.
    setEditing(matches.length === 1 ? startEdit(matches[0], false) : null);
    scrollRef.current?.scrollTo?.({ top: 0 });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [focusSequence]);

  useEffect(() => {
    if (!savedPath) return;
    const timer = setTimeout(() => setSavedPath(null), SAVED_PATH_MS);
    return () => clearTimeout(timer);
  }, [savedPath]);

  const previewEscape = useRef<(() => boolean) | null>(null);
  useDialogKeys(dialogRef, () => {
    if (previewEscape.current?.()) return;
    if (oneClickOpen) setOneClickOpen(false);
    else if (editing) setEditing(null);
    else if (addOpen) setAddOpen(false);
    else props.onClose();
  });

  function startEdit(term: TermEntry, cursor = true): EditState {
    return { key: termKey(term), source: displayedSource(term), target: displayedTarget(term), note: term.note ?? "", cursor };
  }

  const required = () => toast.warning(localizeText(uiLang, "原文和译文均不能为空", "Source and target terms are required"));

  const saveEdit = () => {
    const edit = editRef.current;
    if (!edit) return;
    const source = edit.source.trim();
    const target = edit.target.trim();
    if (!source || !target) {
      required();
      return;
    }
    const note = edit.note.trim();
    // Nothing changed: the term stays as it is (and the check is not run again).
    const term = terminology.find((candidate) => termKey(candidate) === edit.key);
    const before = term ? startEdit(term) : null;
    if (!before || before.source.trim() !== source || before.target.trim() !== target || before.note.trim() !== note) {
      props.onUpdateTerm(edit.key, { source, target, ...(note ? { note } : {}) });
    }
    setEditing(null);
  };

  const submitAdd = () => {
    const source = draft.source.trim();
    const target = draft.target.trim();
    const note = draft.note.trim();
    if (!source || !target) {
      required();
      return;
    }
    props.onAddTerm({ source, target, ...(note ? { note } : {}) });
    setDraft({ source: "", target: "", note: "" });
    toast.success(formatLocalizedText(uiLang, "已添加术语“{0}”", 'Added term "{0}"', source));
  };

  const exportGlossaryWorkbook = async () => {
    if (exportingRef.current) return;
    if (terminology.length === 0) {
      toast.info(localizeText(uiLang, "没有可导出的术语", "No terms to export"));
      return;
    }
    exportingRef.current = true;
    setExporting(true);
    setSavedPath(null);
    try {
      const result = await saveWorkbook(buildGlossaryWorkbook(terminology, props.sourceLang, props.targetLang));
      if (!result.cancelled && result.destination) setSavedPath(result.destination);
    } catch (reason) {
      toast.error(localizeText(uiLang, "术语表导出失败", "Glossary export failed"), { description: rejectionMessage(reason) });
    } finally {
      exportingRef.current = false;
      setExporting(false);
    }
  };

  const openFolder = (path: string) => {
    callCommand("open_export_folder", { filePath: path }).catch((reason) =>
      toast.error(localizeText(uiLang, "无法打开导出文件夹", "Could not open export folder"), { description: rejectionMessage(reason) }),
    );
  };

  const onApply = (changes: GermanPatternChange[]) => {
    props.onApplyGermanPatterns?.(changes);
    setTimeout(() => {
      setOneClickOpen(false);
      setHighlighted(new Set(changes.map((change) => change.id)));
      setTimeout(() => setHighlighted(new Set()), HIGHLIGHT_MS);
    }, APPLY_CLOSE_MS);
  };

  const fieldKeys = (submit: () => void) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === "Enter") {
      event.preventDefault();
      submit();
    }
  };

  const fileCount = termFiles.length;
  const close = () => {
    setSavedPath(null);
    setHighlighted(new Set());
    props.onClose();
  };

  return (
    <div className="sorvantide-glossary-overlay" data-guide-modal>
      <div ref={dialogRef} role="dialog" aria-modal="true" aria-label={texts.glossary} className="sorvantide-glossary-manager">
        <header className="sorvantide-glossary-manager-header">
          <h2>{uiLang === "zh" ? "术语表" : texts.glossary}</h2>
          <span className="text-xs text-black/60" data-glossary-counts>
            {terminology.length} {localizeText(uiLang, "条术语", "terms")} · {fileCount} {localizeText(uiLang, "个文件", "files")}
          </span>
          <span className="flex-1" />
          {showOneClick && (
            <button type="button" className="sorvantide-glossary-button" aria-pressed={oneClickOpen} onClick={() => setOneClickOpen((open) => !open)}>
              <Wand2 size={14} aria-hidden />
              {localizeText(uiLang, "一键正则", "One-click regex")}
            </button>
          )}
          <button type="button" className="sorvantide-glossary-button" aria-pressed={addOpen} onClick={() => setAddOpen((open) => !open)}>
            <Plus size={14} aria-hidden />
            {texts.addTerm}
          </button>
          <button
            type="button"
            className="sorvantide-glossary-button"
            disabled={exporting}
            title={formatLocalizedText(uiLang, "导出全部 {0} 条术语并选择保存位置", "Export all {0} terms and choose a destination", terminology.length)}
            onClick={() => void exportGlossaryWorkbook()}
          >
            {uiLang === "zh" ? "导出" : texts.exportGlossary}
          </button>
          <button type="button" className="sorvantide-glossary-button" aria-label={localizeText(uiLang, "关闭", "Close")} onClick={close}>
            <X size={14} aria-hidden />
          </button>
        </header>

        {oneClickOpen && showOneClick && (
          <div className="sorvantide-glossary-oneclick">
            {sourceGerman && targetGerman && (
              <label className="flex items-center gap-1 text-xs">
                {localizeText(uiLang, "处理：", "Process: ")}
                <select value={direction} onChange={(event) => setDirection(event.target.value as PatternSide)}>
                  <option value="source">{localizeText(uiLang, "原文", "Source")}</option>
                  <option value="target">{localizeText(uiLang, "译文", "Target")}</option>
                </select>
              </label>
            )}
            <GermanVariantsPreview key={side} terms={shown} side={side} onApply={onApply} uiLang={uiLang} escapeRef={previewEscape} />
          </div>
        )}

        {addOpen && (
          <div className="sorvantide-glossary-add-form">
            <input
              value={draft.source}
              placeholder={localizeText(uiLang, "输入原文术语...", "Enter source term...")}
              onChange={(event) => setDraft({ ...draft, source: event.target.value })}
              onKeyDown={fieldKeys(submitAdd)}
            />
            <input
              value={draft.target}
              placeholder={localizeText(uiLang, "输入译文...", "Enter target translation...")}
              onChange={(event) => setDraft({ ...draft, target: event.target.value })}
              onKeyDown={fieldKeys(submitAdd)}
            />
            <input
              value={draft.note}
              placeholder={localizeText(uiLang, "备注（可选）...", "Note (optional)...")}
              onChange={(event) => setDraft({ ...draft, note: event.target.value })}
              onKeyDown={fieldKeys(submitAdd)}
            />
            <button type="button" className="sorvantide-glossary-button" onClick={submitAdd}>
              {texts.addTerm}
            </button>
            <button type="button" className="sorvantide-glossary-button" aria-label={localizeText(uiLang, "关闭", "Close")} onClick={() => setAddOpen(false)}>
              <X size={14} aria-hidden />
            </button>
          </div>
        )}

        <div className="sorvantide-glossary-filters">
          <input value={search} placeholder={texts.searchTerms} aria-label={texts.searchTerms} onChange={(event) => setSearch(event.target.value)} />
          {search && (
            <button type="button" className="sorvantide-glossary-button" aria-label={localizeText(uiLang, "清除", "Clear")} onClick={() => setSearch("")}>
              <X size={12} aria-hidden />
            </button>
          )}
          {fileCount > 0 && (
            <select value={origin} aria-label={localizeText(uiLang, "来源", "Origin")} onChange={(event) => setOrigin(event.target.value)}>
              <option value="all">{localizeText(uiLang, "全部来源", "All Sources")}</option>
              {termFiles.map((file) => (
                <option key={file.id} value={file.id}>
                  {file.name} ({file.termCount})
                </option>
              ))}
              <option value={MANUAL_FILE_ID}>{texts.manualAdded}</option>
            </select>
          )}
        </div>

        <div className={showOrigin ? "sorvantide-glossary-table has-origin" : "sorvantide-glossary-table"} role="table">
          <div className="sorvantide-glossary-row sorvantide-glossary-head" role="row">
            <span role="columnheader">#</span>
            <span role="columnheader">{localizeText(uiLang, "原文", "Source")}</span>
            <span role="columnheader">{localizeText(uiLang, "译文", "Target")}</span>
            {showOrigin && <span role="columnheader">{localizeText(uiLang, "来源 / 备注", "Origin / Note")}</span>}
            <span role="columnheader">{localizeText(uiLang, "操作", "Actions")}</span>
          </div>
          {shown.length === 0 ? (
            <div className="sorvantide-glossary-empty">
              <p>{texts.noTermsFound}</p>
              <p className="text-xs text-black/50">
                {search.trim()
                  ? localizeText(uiLang, "请尝试调整搜索词", "Try adjusting your search terms")
                  : localizeText(uiLang, "在上方添加新术语或在侧栏上传文件", "Add new terms above or upload files in the sidebar")}
              </p>
            </div>
          ) : (
            <div ref={scrollRef} className="sorvantide-glossary-scroll">
              <div style={{ height: virtualizer.getTotalSize(), position: "relative" }}>
                {virtualizer.getVirtualItems().map((item) => {
                  const term = shown[item.index];
                  const key = termKey(term);
                  const isEditing = editing?.key === key;
                  const classes = ["sorvantide-glossary-row"];
                  if (highlighted.has(key)) classes.push("sorvantide-glossary-regex-flash");
                  return (
                    <div
                      key={item.key}
                      ref={virtualizer.measureElement}
                      data-index={item.index}
                      data-term-key={key}
                      role="row"
                      className={classes.join(" ")}
                      style={{ position: "absolute", top: 0, left: 0, width: "100%", transform: `translateY(${item.start}px)` }}
                      onDoubleClick={() => !isEditing && setEditing(startEdit(term))}
                      onBlur={(event) => {
                        if (editRef.current?.key === key && !event.currentTarget.contains(event.relatedTarget as Node | null)) saveEdit();
                      }}
                    >
                      <span role="cell">{item.index + 1}</span>
                      {isEditing ? (
                        <EditCells
                          editing={editing}
                          showOrigin={showOrigin}
                          uiLang={uiLang}
                          onChange={setEditing}
                          onKeyDown={(event) => {
                            if (event.nativeEvent.isComposing) return;
                            if (event.key === "Enter") {
                              event.preventDefault();
                              saveEdit();
                            }
                          }}
                        />
                      ) : (
                        <TermCells term={term} showOrigin={showOrigin} uiLang={uiLang} />
                      )}
                      <span role="cell" className="flex gap-1">
                        {!isEditing && (
                          <>
                            <button type="button" title={texts.editTerm} aria-label={texts.editTerm} onClick={() => setEditing(startEdit(term))}>
                              <Pencil size={13} aria-hidden />
                            </button>
                            <button
                              type="button"
                              title={texts.delete}
                              aria-label={texts.delete}
                              onClick={() => {
                                props.onDeleteTerm(key);
                                toast.info(formatLocalizedText(uiLang, "已删除术语“{0}”", 'Deleted term "{0}"', term.source));
                              }}
                            >
                              <Trash2 size={13} aria-hidden />
                            </button>
                          </>
                        )}
                      </span>
                    </div>
                  );
                })}
              </div>
            </div>
          )}
        </div>

        <footer className="sorvantide-glossary-manager-footer">
          <span className="text-xs text-black/50">{localizeText(uiLang, "双击编辑", "Double-click to edit")}</span>
          {savedPath && (
            <span className="flex min-w-0 items-center gap-2 text-xs" data-glossary-saved>
              <span className="truncate">
                {localizeText(uiLang, "已保存：", "Saved: ")}
                {savedPath}
              </span>
              <button type="button" className="sorvantide-glossary-button" onClick={() => openFolder(savedPath)}>
                {localizeText(uiLang, "打开文件夹", "Open folder")}
              </button>
            </span>
          )}
          <span className="flex-1" />
          <button type="button" className="sorvantide-glossary-button" onClick={close}>
            {localizeText(uiLang, "关闭", "Close")}
          </button>
        </footer>
      </div>
    </div>
  );
}

function TermCells({ term, showOrigin, uiLang }: { term: TermEntry; showOrigin: boolean; uiLang: UiLanguage }) {
  const texts = checkPageTexts[uiLang];
  const source = termForms(displayedSource(term), term.sourceVariants);
  const target = termForms(displayedTarget(term), term.targetVariants);
  const extras: string[] = [];
  if (term.forbiddenTargets?.length) {
    extras.push(`${localizeText(uiLang, "禁用", "Forbidden")}: ${term.forbiddenTargets.join(" / ")}`);
  }
  if (term.checkTargetWithoutSource) extras.push(localizeText(uiLang, "检查译文额外术语", "Check extra target terms"));
  const manual = term.fileId === MANUAL_FILE_ID;
  return (
    <>
      <span role="cell" className="sorvantide-glossary-term" data-term-source>
        {highlightPatternSyntax(source)}
      </span>
      <span role="cell" className="sorvantide-glossary-term" data-term-target>
        {target ? highlightPatternSyntax(target) : <em className="text-black/40">{localizeText(uiLang, "（无译文术语）", "(no target term)")}</em>}
        {extras.length > 0 && <span className="block text-xs text-black/50">{extras.join(" · ")}</span>}
      </span>
      {showOrigin && (
        <span role="cell" className="text-xs">
          {manual ? texts.manualAdded : term.fileName || "—"}
          {term.note && <span className="block text-black/50">{term.note}</span>}
        </span>
      )}
    </>
  );
}

function EditCells(props: {
  editing: EditState;
  showOrigin: boolean;
  uiLang: UiLanguage;
  onChange: (edit: EditState) => void;
  onKeyDown: (event: KeyboardEvent<HTMLInputElement>) => void;
}) {
  const { editing, uiLang } = props;
  const note = (
    <input
      value={editing.note}
      placeholder={localizeText(uiLang, "备注（可选）", "Note (optional)")}
      onChange={(event) => props.onChange({ ...editing, note: event.target.value })}
      onKeyDown={props.onKeyDown}
    />
  );
  return (
    <Fragment>
      <span role="cell">
        <input autoFocus={editing.cursor} value={editing.source} onChange={(event) => props.onChange({ ...editing, source: event.target.value })} onKeyDown={props.onKeyDown} />
      </span>
      <span role="cell" className="flex flex-col gap-1">
        <input value={editing.target} onChange={(event) => props.onChange({ ...editing, target: event.target.value })} onKeyDown={props.onKeyDown} />
        {!props.showOrigin && note}
      </span>
      {props.showOrigin && <span role="cell">{note}</span>}
    </Fragment>
  );
}
