// The guide's three page-wide stores: the open guide page, the practice step, and the
// snapshot the active workspace publishes for the guide to read. Each notifies its
// subscribers only when its value really changes.
import { useSyncExternalStore } from "react";

export interface ValueStore<T> {
  get: () => T;
  set: (next: T) => void;
  subscribe: (callback: () => void) => () => void;
}

export function createValueStore<T>(initial: T, equals: (a: T, b: T) => boolean = Object.is): ValueStore<T> {
  let value = initial;
  const subscribers = new Set<() => void>();
  return {
    get: () => value,
    set: (next) => {
      if (equals(value, next)) return;
      value = next;
      for (const callback of [...subscribers]) callback();
    },
    subscribe: (callback) => {
      subscribers.add(callback);
      return () => void subscribers.delete(callback);
    },
  };
}

export function useStoreValue<T>(store: ValueStore<T>): T {
  return useSyncExternalStore(store.subscribe, store.get, store.get);
}

/** What the active workspace tells the guide about itself. */
export interface GuideWorkspaceSnapshot {
  /** Segments are loaded and no parse runs. */
  documentReady: boolean;
  /** The practice document is the open document. */
  exampleDocument: boolean;
  /** At least one glossary term. */
  hasTerms: boolean;
  /** A local, grammar or AI run is in flight. */
  checking: boolean;
  /** An analysis exists. */
  checked: boolean;
  issueCount: number;
  /** The glossary manager is open. */
  modalOpen: boolean;
  /** Incremented whenever a new analysis replaces the previous one. */
  revision: number;
}

export const EMPTY_GUIDE_SNAPSHOT: GuideWorkspaceSnapshot = {
  documentReady: false,
  exampleDocument: false,
  hasTerms: false,
  checking: false,
  checked: false,
  issueCount: 0,
  modalOpen: false,
  revision: 0,
};

function sameSnapshot(a: GuideWorkspaceSnapshot, b: GuideWorkspaceSnapshot): boolean {
  return (Object.keys(a) as (keyof GuideWorkspaceSnapshot)[]).every((key) => a[key] === b[key]);
}

export const GUIDE_PAGE_COUNT = 5;
export type GuidePage = 0 | 1 | 2 | 3 | 4;

/** The open guide page, or null when the guide is closed or not enabled. */
export const guideStepStore = createValueStore<GuidePage | null>(null);
/** −1 before the practice starts, then 0 to 7; 7 means all seven actions were done. */
export const practiceStepStore = createValueStore<number>(-1);
export const guideWorkspaceStore = createValueStore<GuideWorkspaceSnapshot>(EMPTY_GUIDE_SNAPSHOT, sameSnapshot);

/** The review actions the practice asks for, in step order: step n expects action n. */
export const PRACTICE_ACTIONS = [
  "whitelist-added",
  "whitelist-managed",
  "ignored",
  "category-ignored",
  "ignored-opened",
  "restored",
  "refreshed",
] as const;
export type PracticeAction = (typeof PRACTICE_ACTIONS)[number];
export const PRACTICE_STEP_COUNT = PRACTICE_ACTIONS.length;
/** The guide page on which the practice runs. */
export const PRACTICE_PAGE = 3;

/** Advances the practice by one step when the guide shows the practice page and the action is the one expected. */
export function reportPracticeAction(action: PracticeAction): void {
  if (guideStepStore.get() !== PRACTICE_PAGE) return;
  const step = practiceStepStore.get();
  if (step < 0 || step >= PRACTICE_STEP_COUNT) return;
  if (PRACTICE_ACTIONS[step] !== action) return;
  practiceStepStore.set(step + 1);
}

/**
 * Publishes a workspace's snapshot, counting a new analysis object as a new revision.
 * One publisher per workspace; only the active one is connected.
 */
export function createSnapshotPublisher(store: ValueStore<GuideWorkspaceSnapshot> = guideWorkspaceStore) {
  let lastAnalysis: unknown = null;
  return (input: Omit<GuideWorkspaceSnapshot, "revision">, analysis: unknown) => {
    let revision = store.get().revision;
    if (analysis && analysis !== lastAnalysis) revision += 1;
    lastAnalysis = analysis;
    store.set({ ...input, revision });
  };
}
