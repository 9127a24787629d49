// The guide's page and practice rules as plain functions of its state, so the card,
// the tracking loop and the tests read one definition.
import { PRACTICE_PAGE, PRACTICE_STEP_COUNT, type GuidePage, type GuideWorkspaceSnapshot } from "./stores";

export const LAST_PAGE: GuidePage = 4;

export interface GuideRuleState {
  page: GuidePage;
  practiceStep: number;
  snapshot: GuideWorkspaceSnapshot;
  /** The revision when the guide opened or the page last changed. */
  revisionSeen: number;
  /** The revision when the practice reached its refresh step, or null before. */
  revisionAtRefreshStep: number | null;
}

/** The refresh step (6): it completes only when a new analysis arrives after it began. */
export const REFRESH_STEP = 6;

export function practiceComplete(state: GuideRuleState): boolean {
  return (
    state.practiceStep === PRACTICE_STEP_COUNT &&
    !state.snapshot.checking &&
    state.revisionAtRefreshStep !== null &&
    state.snapshot.revision > state.revisionAtRefreshStep
  );
}

export function practiceRunning(state: GuideRuleState): boolean {
  return state.page === PRACTICE_PAGE && state.snapshot.exampleDocument && state.practiceStep >= 0;
}

export function nextEnabled(state: GuideRuleState): boolean {
  const { snapshot } = state;
  switch (state.page) {
    case 0:
      return snapshot.exampleDocument && snapshot.documentReady;
    case 2:
      return snapshot.checked && !snapshot.checking;
    case 3:
      return !snapshot.exampleDocument || state.practiceStep < 0 || practiceComplete(state);
    default:
      return true;
  }
}

export type NextLabel = "next" | "continueWithoutTerms" | "startPractice" | "finish";

export function nextLabel(state: GuideRuleState): NextLabel {
  if (state.page === 1 && !state.snapshot.hasTerms) return "continueWithoutTerms";
  if (state.page === PRACTICE_PAGE && state.snapshot.exampleDocument && state.practiceStep < 0) return "startPractice";
  if (state.page === LAST_PAGE) return "finish";
  return "next";
}

/** Page 2 moves on by itself once a check finished after the guide reached it. */
export function shouldAutoAdvance(state: GuideRuleState): boolean {
  const { snapshot } = state;
  return state.page === 2 && snapshot.checked && !snapshot.checking && snapshot.revision > state.revisionSeen;
}

/** The card sits centred with no highlight on the practice's keyboard steps and at its end. */
export function centredMode(state: GuideRuleState): boolean {
  return practiceRunning(state) && (state.practiceStep === 4 || state.practiceStep === 6 || state.practiceStep === 7);
}

export interface GuideTarget {
  /** What the highlight frames. */
  selector: string | null;
  /** For the category steps: the button whose pressed state switches to `pressedSelector`. */
  pressedSelector?: string;
  /** During the category-ignore step the card is placed by the whole category row. */
  anchorRow?: boolean;
  /** During the whitelist step, once the category is selected, the row's whitelist button is framed too. */
  secondSelector?: string;
}

export function guideTarget(state: GuideRuleState): GuideTarget {
  switch (state.page) {
    case 0:
      return { selector: '[data-guide="upload-document"]' };
    case 1:
      return { selector: state.snapshot.hasTerms ? '[data-guide="preview-glossary"]' : '[data-guide="upload-glossary"]' };
    case 2:
      return { selector: '[data-guide="run-local"]' };
    case 4:
      return { selector: '[data-guide="export-report"]' };
  }
  if (!practiceRunning(state)) return { selector: '[data-guide="result-panel"]' };
  switch (state.practiceStep) {
    case 0:
      return {
        selector: "[data-guide-uppercase-category]",
        pressedSelector: "[data-guide-uppercase-issue]",
        secondSelector: '[data-guide="whitelist-issue"]',
      };
    case 1:
      return { selector: '[data-guide="open-whitelist"]' };
    case 2:
      return { selector: "[data-guide-camel-category]", pressedSelector: "[data-guide-camel-issue]" };
    case 3:
      return { selector: "[data-guide-ignore-category]", anchorRow: true };
    case 5:
      return { selector: '[data-guide="result-panel"]' };
    default:
      return { selector: null };
  }
}

/** Whether the highlight pulses to draw attention (never with reduced motion; the caller checks). */
export function attentionPulse(state: GuideRuleState, categorySelected: boolean): boolean {
  if (!practiceRunning(state)) return false;
  const step = state.practiceStep;
  return step === 1 || step === 3 || ((step === 0 || step === 2) && !categorySelected);
}
