// The check page's glossary: the file and term lists (in page state only), the import run
// and its progress, the regular-expression switch, the manager's open flag and focus
// request, and the handlers behind the panel, the manager and the results view.
import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "sonner";
import { checkPageTexts, localizeText, type UiLanguage } from "../i18n";
import { sampleGlossary, SAMPLE_GLOSSARY_ID } from "../guide/sampleGlossary";
import type { QAIssue } from "../results/model";
import { applyGermanPatterns, looksLikeRegex, rederiveGermanPattern, type GermanPatternChange } from "./germanVariants";
import { runGlossaryImport, type GlossaryUploadItem } from "./importGlossary";
import { MANUAL_FILE_ID, newManualTermId, termKey, type GlossaryImportProgress, type TermEntry, type TermFile } from "./model";

export interface TermEdit {
  source: string;
  target: string;
  note?: string;
}

export interface GlossaryFocusRequest {
  ids: string[];
  sequence: number;
}

export interface GlossaryLocalRun {
  isLocalAnalyzing: boolean;
  /** A check result exists and there are segments to check. */
  canRerun: boolean;
  rerun: () => void;
}

export interface GlossaryInput {
  uiLang: UiLanguage;
  sourceLang: string;
  targetLang: string;
  /** Changes whenever a document is opened or closed. */
  documentKey: unknown;
  localRun: GlossaryLocalRun;
  /** Clears the check page's error message (an import run starts without one). */
  clearError?: () => void;
}

export function useGlossary(input: GlossaryInput) {
  const [termFiles, setTermFiles] = useState<TermFile[]>([]);
  const [terminology, setTerminology] = useState<TermEntry[]>([]);
  const [importProgress, setImportProgress] = useState<GlossaryImportProgress | null>(null);
  const [regexTerminology, setRegexTerminology] = useState(true);
  const [managerOpen, setManagerOpen] = useState(false);
  const [focusRequest, setFocusRequest] = useState<GlossaryFocusRequest | null>(null);
  const [terminologyChanged, setTerminologyChanged] = useState(false);
  const busy = useRef(false);
  const terminologyRef = useRef(terminology);
  terminologyRef.current = terminology;
  const inputRef = useRef(input);
  inputRef.current = input;

  const importGlossaryFiles = useCallback(async (items: readonly GlossaryUploadItem[]) => {
    if (items.length === 0) return;
    const { uiLang, sourceLang, targetLang } = inputRef.current;
    if (busy.current) {
      toast.info(localizeText(uiLang, "正在导入术语表，请稍候", "A glossary import is already running"));
      return;
    }
    busy.current = true;
    inputRef.current.clearError?.();
    try {
      await runGlossaryImport({
        items,
        uiLang,
        sourceLang,
        targetLang,
        setProgress: setImportProgress,
        onLoaded: (files, terms) => {
          setTermFiles((current) => [...current, ...files]);
          setTerminology((current) => [...current, ...terms]);
        },
      });
    } finally {
      setImportProgress(null);
      busy.current = false;
    }
  }, []);

  const removeTermFile = useCallback((id: string) => {
    setTermFiles((current) => current.filter((file) => file.id !== id));
    setTerminology((current) => current.filter((term) => term.fileId !== id));
    toast.info(localizeText(inputRef.current.uiLang, "已移除术语表文件", "Removed glossary file"));
  }, []);

  const addManualTerm = useCallback((edit: TermEdit) => {
    const term: TermEntry = {
      id: newManualTermId(),
      source: edit.source.trim(),
      target: edit.target.trim(),
      fileId: MANUAL_FILE_ID,
      fileName: checkPageTexts[inputRef.current.uiLang].manualAdded,
    };
    if (edit.note !== undefined) term.note = edit.note;
    setTerminology((current) => [term, ...current]);
  }, []);

  const deleteTerm = useCallback((key: string) => {
    setTerminology((current) => current.filter((term) => termKey(term) !== key));
  }, []);

  const updateTerm = useCallback((key: string, edit: TermEdit) => {
    const source = edit.source.trim();
    const target = edit.target.trim();
    const edited = terminologyRef.current.find((term) => termKey(term) === key);
    if (!edited) return;
    const patterned = !!edited.germanSourcePattern || !!edited.germanTargetPattern;
    if (!patterned && !looksLikeRegex(source) && !looksLikeRegex(target)) setTerminologyChanged(true);
    setTerminology((current) =>
      current.map((term) => {
        if (termKey(term) !== key) return term;
        const next: TermEntry = { ...term, source, target };
        if (edit.note !== undefined) next.note = edit.note;
        else delete next.note;
        const targetPattern = target === term.target ? term.germanTargetPattern : rederiveGermanPattern(term.germanTargetPattern, target);
        const sourcePattern = source === term.source ? term.germanSourcePattern : rederiveGermanPattern(term.germanSourcePattern, source);
        if (targetPattern) next.germanTargetPattern = targetPattern;
        else delete next.germanTargetPattern;
        if (sourcePattern) next.germanSourcePattern = sourcePattern;
        else delete next.germanSourcePattern;
        return next;
      }),
    );
  }, []);

  const applyPatterns = useCallback((changes: GermanPatternChange[]) => {
    setTerminology((current) => applyGermanPatterns(current, changes));
  }, []);

  const openTermForEdit = useCallback((issue: QAIssue, candidate: string) => {
    const ids = new Set(issue.terminologyIds ?? []);
    const named = terminologyRef.current.filter((term) => ids.has(termKey(term)));
    if (named.length === 0) {
      toast.info(localizeText(inputRef.current.uiLang, "该术语已被删除，请重新运行本地检查。", "The term has been removed. Run local checks again."));
      return;
    }
    const matching = named.filter((term) => term.target === candidate || (term.targetVariants ?? []).includes(candidate));
    const chosen = matching.length > 0 ? matching : named;
    setFocusRequest((previous) => ({ ids: chosen.map(termKey), sequence: (previous?.sequence ?? 0) + 1 }));
    setManagerOpen(true);
  }, []);

  const openManager = useCallback(() => {
    setFocusRequest(null);
    setManagerOpen(true);
  }, []);

  // The guide's practice workspace: its built-in sample glossary, added once.
  const termFilesRef = useRef(termFiles);
  termFilesRef.current = termFiles;
  const addSampleGlossary = useCallback(() => {
    if (termFilesRef.current.some((file) => file.id === SAMPLE_GLOSSARY_ID)) return;
    const sample = sampleGlossary();
    termFilesRef.current = [...termFilesRef.current, sample.file];
    setTermFiles((current) => [...current, sample.file]);
    setTerminology((terms) => [...terms, ...sample.terms]);
  }, []);

  const clearGlossary = useCallback(() => {
    setTermFiles([]);
    setTerminology([]);
  }, []);

  // A document opened or closed starts without a pending re-run.
  useEffect(() => setTerminologyChanged(false), [input.documentKey]);

  // An edit of a plain term re-runs the local check once the current run is done.
  const { isLocalAnalyzing, canRerun } = input.localRun;
  useEffect(() => {
    if (!terminologyChanged || isLocalAnalyzing) return;
    setTerminologyChanged(false);
    if (canRerun) inputRef.current.localRun.rerun();
  }, [terminologyChanged, isLocalAnalyzing, canRerun, terminology]);

  return {
    termFiles,
    terminology,
    importProgress,
    regexTerminology,
    setRegexTerminology,
    managerOpen,
    closeManager: useCallback(() => setManagerOpen(false), []),
    openManager,
    focusRequest,
    importGlossaryFiles,
    removeTermFile,
    addManualTerm,
    updateTerm,
    deleteTerm,
    applyPatterns,
    openTermForEdit,
    clearGlossary,
    addSampleGlossary,
  };
}
