// What the check page does differently as the guide's practice workspace: it opens the
// built-in practice document on the first guide page, adds the sample glossary on the
// terminology page, keeps its temporary whitelist empty outside the practice, points
// at the SmartLink segment during the ignore step, and reports the review actions. Every
// check page also publishes its snapshot for the guide while it is the active workspace.
import { useCallback, useEffect, useRef } from "react";
import type { UiLanguage } from "../i18n";
import { guideTexts } from "./guideTexts";
import { PRACTICE_DOCUMENT_NAME, PRACTICE_DOCUMENT_TYPE } from "./practiceDocument";
import {
  PRACTICE_PAGE,
  createSnapshotPublisher,
  guideStepStore,
  practiceStepStore,
  reportPracticeAction,
  useStoreValue,
  type GuideWorkspaceSnapshot,
  type PracticeAction,
} from "./stores";

/** The step of the practice that asks to whitelist RELATED APPLICATIONS. */
const WHITELIST_STEP = 0;
const IGNORE_STEP = 2;
const RESTORE_STEP = 5;
export const PRACTICE_WHITELIST_PHRASE = "RELATED APPLICATIONS";

export interface PracticeDocumentHandle {
  file: unknown;
  filePath: string | null;
  parsing: boolean;
  exampleDocument: boolean;
  segments: { id: string; source: string }[];
  openFileObject(file: File, text?: string): Promise<boolean>;
  reportLoadFailure(): void;
}

export interface PracticeWorkspaceInput {
  /** This check page is the guide's practice workspace. */
  practice: boolean;
  uiLang: UiLanguage;
  doc: PracticeDocumentHandle;
  hasIncomingRequest: boolean;
  /** Adds the sample glossary when it is not there yet (the glossary panel's own rule). */
  addSampleGlossary?: () => void;
  clearPracticeWhitelist: () => void;
  setActiveSegmentId: (id: string | null) => void;
}

export interface PracticeWorkspace {
  /** Reports a review action to the guide (practice workspace only). */
  reportAction?: (action: PracticeAction) => void;
  /** The ignored-issues panel's instruction during the restore step. */
  restoreInstruction: string | null;
  /** Whether a restore completes the restore step: only restoring every record does. */
  restoreStepActive: boolean;
  /** The phrase the whitelist editor proposes during the whitelist step. */
  whitelistProposal: string | null;
}

export function usePracticeWorkspace(input: PracticeWorkspaceInput): PracticeWorkspace {
  const page = useStoreValue(guideStepStore);
  const step = useStoreValue(practiceStepStore);
  const { practice, doc } = input;
  const loading = useRef(0);
  const latest = useRef({ page, doc });
  latest.current = { page, doc };
  const empty = !doc.file && !doc.filePath && !doc.parsing && !input.hasIncomingRequest;

  // Page 0: open the practice document when nothing is open yet.
  useEffect(() => {
    if (!practice || page !== 0 || !empty) return;
    const mine = ++loading.current;
    void (async () => {
      try {
        const module = await import("./practiceDocument");
        // Dropped when another open started meanwhile or the guide left its first page.
        const now = latest.current;
        if (mine !== loading.current || now.page !== 0 || now.doc.file || now.doc.filePath || now.doc.parsing) return;
        const text = module.default;
        await now.doc.openFileObject(new File([text], PRACTICE_DOCUMENT_NAME, { type: PRACTICE_DOCUMENT_TYPE }), text);
      } catch (error) {
        console.error("Failed to load the practice document:", error);
        latest.current.doc.reportLoadFailure();
      }
    })();
  }, [practice, page, empty]);

  // Page 1: the sample glossary, once the practice document is open.
  const addSample = input.addSampleGlossary;
  useEffect(() => {
    if (practice && page === 1 && doc.exampleDocument && !doc.parsing) addSample?.();
  }, [practice, page, doc.exampleDocument, doc.parsing, addSample]);

  // The temporary whitelist is empty outside the practice page and at its first step.
  const clearList = input.clearPracticeWhitelist;
  useEffect(() => {
    if (!practice) return;
    if (page !== PRACTICE_PAGE || step === WHITELIST_STEP) clearList();
  }, [practice, page, step, clearList]);

  // The ignore step starts on the SmartLink segment.
  const setActive = input.setActiveSegmentId;
  const smartLinkId = practice ? doc.segments.find((segment) => segment.source.includes("SmartLink"))?.id : undefined;
  useEffect(() => {
    if (practice && page === PRACTICE_PAGE && step === IGNORE_STEP && smartLinkId) setActive(smartLinkId);
  }, [practice, page, step, smartLinkId, setActive]);

  const reportAction = useCallback((action: PracticeAction) => reportPracticeAction(action), []);
  const onPracticePage = practice && page === PRACTICE_PAGE;
  return {
    reportAction: practice ? reportAction : undefined,
    restoreInstruction: onPracticePage && step === RESTORE_STEP ? guideTexts[input.uiLang].practice[RESTORE_STEP] : null,
    restoreStepActive: onPracticePage && step === RESTORE_STEP,
    whitelistProposal: onPracticePage && step === WHITELIST_STEP ? PRACTICE_WHITELIST_PHRASE : null,
  };
}

/** Publishes the workspace's snapshot while it is the active one. */
export function usePublishGuideSnapshot(active: boolean, snapshot: Omit<GuideWorkspaceSnapshot, "revision">, analysis: unknown) {
  const publish = useRef(createSnapshotPublisher());
  const { documentReady, exampleDocument, hasTerms, checking, checked, issueCount, modalOpen } = snapshot;
  useEffect(() => {
    if (!active) return;
    publish.current({ documentReady, exampleDocument, hasTerms, checking, checked, issueCount, modalOpen }, analysis);
  }, [active, documentReady, exampleDocument, hasTerms, checking, checked, issueCount, modalOpen, analysis]);
}
