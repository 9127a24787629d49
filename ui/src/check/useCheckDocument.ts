// The check page's document: opening by path or file object, clearing, and the re-read
// before a run. The document version goes up on every open, clear and unmount; every
// asynchronous step drops its result when the version moved meanwhile.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";
import { localizeText, type UiLanguage } from "../i18n";
import type { Segment } from "../results/model";
import { createFileSyncRunner } from "../document/fileSyncRunner";
import { isDocumentLanguage } from "../document/languages";
import {
  closeDocument,
  isAbortError,
  openSdlxliffFile,
  parseSdlxliffText,
  type DocumentProgress,
  type DocumentWorkspace,
} from "../document/parseSdlxliff";
import type { OpenedDocument, ParsedDocument } from "../document/parsedDocument";
import { DEFAULT_SOURCE_LANG, DEFAULT_TARGET_LANG, fileNameOfPath, hasTranslationExtension } from "./settings";

export type EngineName = "local" | "lt" | "ai";

/**
 * The page's one error message. A refused file name and a failed open are kept as
 * their kind (with the reader's or the intake's own words) so they follow the
 * interface language; a run error arrives as the engine's text.
 */
export type PageError =
  | { kind: "file" }
  | { kind: "open"; detail: string }
  | { kind: "run"; message: string };

export interface OpenFile {
  name: string;
}

export interface CheckDocument {
  file: OpenFile | null;
  filePath: string | null;
  exampleDocument: boolean;
  segments: Segment[];
  visibleSegments: Segment[];
  parsing: boolean;
  /** How far the core has read the file being opened (null until it reports). */
  parseProgress: DocumentProgress | null;
  error: PageError | null;
  /** The core's version of the open document (0 when none). */
  coreVersion: number;
  /** The same, current at once (a run started right after a re-read names the new version). */
  documentVersion(): number;
  sourceLang: string;
  targetLang: string;
  ignoreLocked: boolean;
  preparing: Record<EngineName, number>;
  setSourceLang(code: string): void;
  setTargetLang(code: string): void;
  setIgnoreLocked(on: boolean): void;
  swapLanguages(): void;
  openFileByPath(path: string): Promise<void>;
  openFileObject(file: File, text?: string): Promise<boolean>;
  clearFile(): void;
  /** A document that could not even be read (the guide's built-in one) shows the parse error. */
  reportLoadFailure(): void;
  /** A run's failure (or null to clear it) takes the page's one error message. */
  reportRunError(message: string | null): void;
  syncDocumentBeforeRun(engine: EngineName): Promise<Segment[]>;
}

const NO_PREPARING: Record<EngineName, number> = { local: 0, lt: 0, ai: 0 };

/** `workspace`: whose document this is in the core (the user's check page or the guide's practice). */
export function useCheckDocument(
  uiLang: UiLanguage,
  onReset?: () => void,
  workspace: DocumentWorkspace = "check",
): CheckDocument {
  const [file, setFile] = useState<OpenFile | null>(null);
  const [filePath, setFilePath] = useState<string | null>(null);
  const [exampleDocument, setExampleDocument] = useState(false);
  const [segments, setSegments] = useState<Segment[]>([]);
  const [parsing, setParsing] = useState(false);
  const [parseProgress, setParseProgress] = useState<DocumentProgress | null>(null);
  const [error, setError] = useState<PageError | null>(null);
  const [coreVersion, setCoreVersionState] = useState(0);
  const coreVersionNow = useRef(0);
  const setCoreVersion = useCallback((value: number) => {
    coreVersionNow.current = value;
    setCoreVersionState(value);
  }, []);
  const documentVersion = useCallback(() => coreVersionNow.current, []);
  const [sourceLang, setSourceLang] = useState(DEFAULT_SOURCE_LANG);
  const [targetLang, setTargetLang] = useState(DEFAULT_TARGET_LANG);
  const [ignoreLocked, setIgnoreLocked] = useState(false);
  const [preparing, setPreparing] = useState(NO_PREPARING);
  const [, setClearedRenders] = useState(0);

  const version = useRef(0);
  const parseAbort = useRef<AbortController | null>(null);
  const runner = useMemo(() => createFileSyncRunner(workspace), [workspace]);
  // Mirrors for callbacks that must see the latest values.
  const latest = useRef({ file, filePath, coreVersion, segments, ignoreLocked, uiLang, onReset });
  latest.current = { file, filePath, coreVersion, segments, ignoreLocked, uiLang, onReset };

  const visibleSegments = useMemo(
    () => (ignoreLocked ? segments.filter((s) => !s.locked) : segments),
    [segments, ignoreLocked],
  );

  const takeDocument = useCallback(
    (opened: OpenedDocument) => {
      setCoreVersion(opened.version);
      setSegments(opened.document.segments);
      takeLanguages(opened.document);
    },
    [setCoreVersion],
  );

  function takeLanguages(doc: ParsedDocument) {
    if (doc.sourceLang && isDocumentLanguage(doc.sourceLang)) setSourceLang(doc.sourceLang);
    if (doc.targetLang && isDocumentLanguage(doc.targetLang)) setTargetLang(doc.targetLang);
  }

  // Starts a new document lifetime and returns its version and abort signal.
  const beginDocument = useCallback((): [number, AbortSignal] => {
    version.current += 1;
    parseAbort.current?.abort();
    runner.cancel();
    const controller = new AbortController();
    parseAbort.current = controller;
    return [version.current, controller.signal];
  }, [runner]);

  const resetForOpen = useCallback((path: string | null) => {
    setSegments([]);
    setFilePath(path);
    setError(null);
    setParsing(true);
    setParseProgress(null);
    setCoreVersion(0);
    latest.current.onReset?.();
  }, [setCoreVersion]);

  // Progress reports of the open that began at version `mine`, dropped once it is not current.
  const progressFor = useCallback(
    (mine: number) => (progress: DocumentProgress) => {
      if (version.current === mine) setParseProgress(progress);
    },
    [],
  );

  const openWith = useCallback(
    async (mine: number, signal: AbortSignal, open: () => Promise<OpenedDocument>): Promise<boolean> => {
      try {
        const opened = await open();
        if (version.current !== mine) return false;
        takeDocument(opened);
        return true;
      } catch (reason) {
        if (version.current === mine && !signal.aborted && !isAbortError(reason)) {
          console.error("Failed to open the translation file:", reason);
          setError({ kind: "open", detail: failureDetail(reason) });
        }
        return false;
      } finally {
        if (version.current === mine) {
          setParsing(false);
          setParseProgress(null);
        }
      }
    },
    [takeDocument],
  );

  const openFileByPath = useCallback(
    async (path: string) => {
      if (!hasTranslationExtension(path)) {
        setError({ kind: "file" });
        return;
      }
      setExampleDocument(false);
      const [mine, signal] = beginDocument();
      resetForOpen(path);
      const name = fileNameOfPath(path);
      setFile({ name });
      await openWith(mine, signal, () =>
        openSdlxliffFile(path, name, signal, workspace, undefined, progressFor(mine)),
      );
    },
    [beginDocument, resetForOpen, openWith, workspace, progressFor],
  );

  const openFileObject = useCallback(
    async (picked: File, text?: string) => {
      if (!/\.(sdlxliff|xliff)$/.test(picked.name)) {
        setError({ kind: "file" });
        return false;
      }
      setExampleDocument(text !== undefined);
      const [mine, signal] = beginDocument();
      resetForOpen(null);
      setFile({ name: picked.name });
      return openWith(mine, signal, async () =>
        parseSdlxliffText(text ?? (await picked.text()), picked.name, signal, workspace, undefined, progressFor(mine)),
      );
    },
    [beginDocument, resetForOpen, openWith, workspace, progressFor],
  );

  const clearFile = useCallback(() => {
    beginDocument();
    const closing = latest.current.coreVersion;
    if (closing) closeDocument(closing, workspace).catch(() => undefined);
    setParsing(false);
    setParseProgress(null);
    setFile(null);
    setExampleDocument(false);
    setFilePath(null);
    setSegments([]);
    setCoreVersion(0);
    setError(null);
    latest.current.onReset?.();
    // React keeps each component's previous render (its props, state and memos) until
    // the component renders again: after a clear that is the whole closed document and
    // its findings. One more render right after the clear lets them go.
    setTimeout(() => setClearedRenders((count) => count + 1), 0);
  }, [beginDocument, setCoreVersion, workspace]);

  const reportRunError = useCallback((message: string | null) => {
    setError(message === null ? null : { kind: "run", message });
  }, []);
  const reportLoadFailure = useCallback(() => setError({ kind: "open", detail: "" }), []);

  const syncDocumentBeforeRun = useCallback(
    async (engine: EngineName): Promise<Segment[]> => {
      const mine = version.current;
      const state = latest.current;
      const visibleNow = state.ignoreLocked ? state.segments.filter((s) => !s.locked) : state.segments;
      setPreparing((p) => ({ ...p, [engine]: p[engine] + 1 }));
      try {
        if (!state.filePath) return visibleNow;
        const name = state.file?.name || fileNameOfPath(state.filePath);
        const synced = await runner.run(state.filePath, name, state.coreVersion);
        if (version.current !== mine) return [];
        if (!synced.result) return visibleNow;
        setCoreVersion(synced.version);
        setSegments(synced.result.segments);
        takeLanguages(synced.result);
        toast.info(localizeText(latest.current.uiLang, "检测到文件有更新，已同步最新状态", "Updated file detected, latest state synced"), {
          id: "file-sync-toast",
          duration: 1500,
        });
        return latest.current.ignoreLocked ? synced.result.segments.filter((s) => !s.locked) : synced.result.segments;
      } catch (reason) {
        if (version.current !== mine) return [];
        console.warn("Could not re-fetch file from disk before QA:", reason);
        return visibleNow;
      } finally {
        setPreparing((p) => ({ ...p, [engine]: p[engine] - 1 }));
      }
    },
    [runner, setCoreVersion],
  );

  // Unmount: the version moves on and everything in flight is dropped.
  useEffect(
    () => () => {
      version.current += 1;
      parseAbort.current?.abort();
      runner.cancel();
    },
    [runner],
  );

  return {
    file,
    filePath,
    exampleDocument,
    segments,
    visibleSegments,
    parsing,
    parseProgress,
    error,
    coreVersion,
    documentVersion,
    sourceLang,
    targetLang,
    ignoreLocked,
    preparing,
    setSourceLang,
    setTargetLang,
    setIgnoreLocked,
    swapLanguages: () => {
      setSourceLang(targetLang);
      setTargetLang(sourceLang);
    },
    openFileByPath,
    openFileObject,
    clearFile,
    reportRunError,
    reportLoadFailure,
    syncDocumentBeforeRun,
  };
}

/** What the reader, the intake or the encoding check said, without a generic prefix. */
function failureDetail(reason: unknown): string {
  if (reason instanceof Error) return reason.message.trim();
  return typeof reason === "string" ? reason.trim() : "";
}
