// The five-page usage guide: a card that walks a new user through importing, terminology,
// checks, review (with a practice of the review actions) and export, pointing at each
// step's element with a highlight frame. While it is open the workspace container shows
// the practice workspace instead of the user's own.
import { Fragment, useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { X } from "lucide-react";
import { isDesktopShell, listen } from "../bridge";
import { useFollowedUiLanguage } from "../i18n";
import { isModalOpen } from "../shell/isModalOpen";
import { useReducedMotion } from "../shell/motionPreference";
import { readOnboardingCompleted, writeOnboardingCompleted } from "./completionFlag";
import { CELEBRATION_MS, FIREWORK_DURATION_MS, fireworkDots } from "./fireworks";
import {
  LAST_PAGE,
  REFRESH_STEP,
  attentionPulse,
  centredMode,
  guideTarget,
  nextEnabled,
  nextLabel,
  practiceComplete,
  practiceRunning,
  shouldAutoAdvance,
  type GuideRuleState,
} from "./guideRules";
import { boldPhrases, guideTexts, splitAtColon, type GuideTexts } from "./guideTexts";
import { cardWidth, highlightBox, placeCard, type Box } from "./placement";
import {
  GUIDE_PAGE_COUNT,
  PRACTICE_PAGE,
  guideStepStore,
  guideWorkspaceStore,
  practiceStepStore,
  useStoreValue,
  type GuidePage,
} from "./stores";

export const ONBOARDING_REQUEST_EVENT = "app-onboarding-request";
const CARD_START_HEIGHT = 220;
const ENGINE_COLOURS = ["#517765", "#587899", "#7C668D"];

export interface OnboardingGuideProps {
  enabled: boolean;
  onOpenChange?: (open: boolean) => void;
}

interface Measured {
  highlight: Box | null;
  second: Box | null;
  row: Box | null;
  practiceArea: Box | null;
  categorySelected: boolean;
  modal: boolean;
}

const NOTHING_MEASURED: Measured = { highlight: null, second: null, row: null, practiceArea: null, categorySelected: false, modal: false };

function rectOf(element: Element | null): Box | null {
  if (!element) return null;
  const rect = element.getBoundingClientRect();
  return { left: rect.left, top: rect.top, width: rect.width, height: rect.height };
}

function sameBox(a: Box | null, b: Box | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height;
}

function sameMeasured(a: Measured, b: Measured): boolean {
  return (
    sameBox(a.highlight, b.highlight) &&
    sameBox(a.second, b.second) &&
    sameBox(a.row, b.row) &&
    sameBox(a.practiceArea, b.practiceArea) &&
    a.categorySelected === b.categorySelected &&
    a.modal === b.modal
  );
}

/** Looks inside the practice workspace first: the user's hidden workspace has the same marks. */
function findTarget(selector: string): Element | null {
  return document.querySelector(`[data-guide-workspace] ${selector}`) ?? document.querySelector(selector);
}

function useWindowSize() {
  const [size, setSize] = useState(() => ({ width: window.innerWidth, height: window.innerHeight }));
  useEffect(() => {
    const onResize = () => setSize({ width: window.innerWidth, height: window.innerHeight });
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  return size;
}

export function OnboardingGuide({ enabled, onOpenChange }: OnboardingGuideProps) {
  const uiLang = useFollowedUiLanguage();
  const texts = guideTexts[uiLang];
  const reducedMotion = useReducedMotion();
  const snapshot = useStoreValue(guideWorkspaceStore);
  const practiceStep = useStoreValue(practiceStepStore);
  const [open, setOpen] = useState(false);
  const [page, setPage] = useState<GuidePage>(0);
  const [revisionSeen, setRevisionSeen] = useState(0);
  const [revisionAtRefreshStep, setRevisionAtRefreshStep] = useState<number | null>(null);
  const [celebration, setCelebration] = useState<{ x: number; y: number } | null>(null);
  const [measured, setMeasured] = useState<Measured>(NOTHING_MEASURED);
  const [cardHeight, setCardHeight] = useState(CARD_START_HEIGHT);
  const windowSize = useWindowSize();
  const openedByItself = useRef(false);
  const celebrated = useRef(false);
  const cardRef = useRef<HTMLDivElement>(null);

  const showing = enabled && open;
  const state: GuideRuleState = { page, practiceStep, snapshot, revisionSeen, revisionAtRefreshStep };

  const openGuide = useCallback(() => {
    practiceStepStore.set(-1);
    setCelebration(null);
    celebrated.current = false;
    setRevisionAtRefreshStep(null);
    setRevisionSeen(guideWorkspaceStore.get().revision);
    setPage(0);
    setOpen(true);
  }, []);

  const closeGuide = useCallback(() => {
    writeOnboardingCompleted();
    setOpen(false);
    setCelebration(null);
  }, []);

  // Opens by itself the first time it is enabled in a page load, unless completed before.
  useEffect(() => {
    if (!enabled || openedByItself.current) return;
    openedByItself.current = true;
    if (!readOnboardingCompleted()) openGuide();
  }, [enabled, openGuide]);

  // The tray's guide item asks for it again.
  useEffect(() => {
    if (!enabled || !isDesktopShell()) return;
    return listen(ONBOARDING_REQUEST_EVENT, () => openGuide());
  }, [enabled, openGuide]);

  // The page store tells the workspace container to show the practice workspace.
  useEffect(() => {
    guideStepStore.set(showing ? page : null);
  }, [showing, page]);
  useEffect(() => () => guideStepStore.set(null), []);
  useEffect(() => onOpenChange?.(showing), [showing, onOpenChange]);

  // The refresh step remembers the revision it began at: only a later analysis completes it.
  useEffect(() => {
    if (practiceStep === REFRESH_STEP) setRevisionAtRefreshStep(guideWorkspaceStore.get().revision);
    if (practiceStep < REFRESH_STEP) setRevisionAtRefreshStep(null);
  }, [practiceStep]);

  const goToPage = useCallback((next: GuidePage) => {
    setRevisionSeen(guideWorkspaceStore.get().revision);
    setPage(next);
  }, []);

  // The checks page moves on by itself once a check finished.
  useEffect(() => {
    if (showing && shouldAutoAdvance(state)) goToPage(PRACTICE_PAGE);
  });

  // Escape closes the guide unless a dialog is open.
  useEffect(() => {
    if (!showing) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      if (isModalOpen() || guideWorkspaceStore.get().modalOpen) return;
      closeGuide();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [showing, closeGuide]);

  const target = guideTarget(state);
  const centred = centredMode(state);
  useGuideTracking(showing && !snapshot.modalOpen, target, practiceRunning(state) ? practiceStep : -1, setMeasured);

  // The card's height follows its content. The card leaves while a dialog is open and
  // comes back as a new element: observe each one it is drawn as.
  const cardShown = showing && !snapshot.modalOpen && !measured.modal;
  useLayoutEffect(() => {
    const card = cardRef.current;
    if (!cardShown || !card || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setCardHeight(card.offsetHeight));
    observer.observe(card);
    setCardHeight(card.offsetHeight);
    return () => observer.disconnect();
  }, [cardShown]);

  // The celebration, once per opening, when the practice completes.
  const complete = practiceRunning(state) && practiceComplete(state);
  useEffect(() => {
    if (!showing || !complete || celebrated.current) return;
    celebrated.current = true;
    if (reducedMotion) return;
    let frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        const rect = rectOf(cardRef.current);
        setCelebration(
          rect
            ? { x: rect.left + rect.width / 2, y: rect.top + rect.height / 2 }
            : { x: window.innerWidth / 2, y: window.innerHeight / 2 },
        );
      });
    });
    return () => cancelAnimationFrame(frame);
  }, [showing, complete, reducedMotion]);

  // Fireworks last their time even when the card moves on meanwhile.
  useEffect(() => {
    if (!celebration) return;
    const timer = setTimeout(() => setCelebration(null), CELEBRATION_MS);
    return () => clearTimeout(timer);
  }, [celebration]);

  if (!showing || snapshot.modalOpen || measured.modal) {
    return celebration && showing ? <Fireworks point={celebration} /> : null;
  }

  const highlight = centred ? null : measured.highlight;
  const anchor = target.anchorRow && measured.row ? measured.row : highlight;
  const width = cardWidth(windowSize.width);
  let placement: { left: number; top: number; width: number };
  if (centred) {
    const area = measured.practiceArea ?? { left: 0, top: 0, width: windowSize.width, height: windowSize.height };
    placement = {
      left: Math.max(12, area.left + (area.width - width) / 2),
      top: Math.max(12, area.top + (area.height - cardHeight) / 2),
      width,
    };
  } else {
    placement = placeCard({
      anchor,
      windowWidth: windowSize.width,
      windowHeight: windowSize.height,
      cardHeight,
      lastPage: page === LAST_PAGE,
      categorySelected: measured.categorySelected,
    });
  }
  const pulse = !reducedMotion && attentionPulse(state, measured.categorySelected);
  const enabledNext = nextEnabled(state);
  const label = nextLabel(state);

  const onNext = () => {
    if (label === "startPractice") {
      practiceStepStore.set(0);
      setRevisionSeen(guideWorkspaceStore.get().revision);
      return;
    }
    if (page === LAST_PAGE) return closeGuide();
    goToPage((page + 1) as GuidePage);
  };

  return (
    <>
      {centred && <div className="fixed inset-0 z-[9990] bg-black/30" aria-hidden data-guide-backdrop />}
      {highlight && (
        <div
          aria-hidden
          data-guide-highlight
          className={`sorvantide-guide-highlight${pulse ? " sorvantide-guide-attention" : ""}`}
          style={boxStyle(highlight)}
        />
      )}
      {highlight && measured.second && practiceStep === 0 && measured.categorySelected && (
        <div
          aria-hidden
          data-guide-highlight-second
          className={`sorvantide-guide-frame${reducedMotion ? "" : " sorvantide-guide-attention"}`}
          style={boxStyle(measured.second)}
        />
      )}
      <div
        ref={cardRef}
        role="dialog"
        aria-label={texts.getStarted}
        data-guide-card
        data-guide-page={page}
        className="sorvantide-guide-card fixed z-[10000] flex flex-col gap-3 rounded-xl border border-black/10 bg-[#F5F5F3] p-4 text-sm text-[#141414] shadow-[0_16px_42px_#14141429]"
        style={{ left: placement.left, top: placement.top, width: placement.width }}
      >
        <div className="flex items-center justify-between gap-2 text-xs text-black/60">
          <span>
            {"Sorvantide · "}
            {texts.getStarted}
            {" · "}
            {page + 1}/{GUIDE_PAGE_COUNT}
          </span>
          <button type="button" aria-label={texts.skip} title={texts.skip} className="rounded p-0.5 hover:bg-black/5" onClick={closeGuide}>
            <X size={14} aria-hidden />
          </button>
        </div>
        <h2 className="text-base font-semibold">{texts.titles[page]}</h2>
        <div className="flex flex-col gap-2 leading-snug">
          <PageContents state={state} texts={texts} categorySelected={measured.categorySelected} />
        </div>
        <div className="flex items-center justify-between gap-2 pt-1">
          <button type="button" className="text-xs text-black/60 hover:underline" onClick={closeGuide} data-guide-skip>
            {texts.skip}
          </button>
          <div className="flex gap-2">
            {page > 0 && (
              <button type="button" className="sorvantide-small-button" onClick={() => goToPage((page - 1) as GuidePage)}>
                {texts.back}
              </button>
            )}
            <button
              type="button"
              className="sorvantide-small-button is-emphasised"
              disabled={!enabledNext}
              onClick={onNext}
              data-guide-next
            >
              {texts[label]}
            </button>
          </div>
        </div>
      </div>
      {celebration && <Fireworks point={celebration} />}
    </>
  );
}

function boxStyle(box: Box): CSSProperties {
  return { left: box.left, top: box.top, width: box.width, height: box.height };
}

function Tips({ items }: { items: ReactNode[] }) {
  return (
    <ul className="flex list-disc flex-col gap-1.5 pl-4">
      {items.map((item, index) => (
        <li key={index}>{item}</li>
      ))}
    </ul>
  );
}

function PageContents({ state, texts, categorySelected }: { state: GuideRuleState; texts: GuideTexts; categorySelected: boolean }) {
  switch (state.page) {
    case 0:
      return <Tips items={texts.importTips} />;
    case 1:
      return (
        <Tips
          items={texts.glossaryTips.map((tip, index) => (
            <Fragment key={index}>
              {boldPhrases(tip, texts.glossaryBold).map((run, i) => (run.bold ? <strong key={i}>{run.text}</strong> : <Fragment key={i}>{run.text}</Fragment>))}
            </Fragment>
          ))}
        />
      );
    case 2:
      return (
        <Tips
          items={texts.checkTips.map((tip, index) => {
            const parts = index > 0 ? splitAtColon(tip) : null;
            if (!parts) return tip;
            return (
              <Fragment key={index}>
                <strong style={{ color: ENGINE_COLOURS[index - 1] }}>{parts[0]}</strong>
                {parts[1]}
              </Fragment>
            );
          })}
        />
      );
    case 3:
      return <ReviewContents state={state} texts={texts} categorySelected={categorySelected} />;
    default:
      return <Tips items={[texts.exportTip]} />;
  }
}

function ReviewContents({ state, texts, categorySelected }: { state: GuideRuleState; texts: GuideTexts; categorySelected: boolean }) {
  if (practiceRunning(state)) {
    const step = state.practiceStep;
    let instruction: string;
    if (step >= texts.practice.length) instruction = practiceComplete(state) ? texts.practiceComplete : texts.practice[6];
    else if (step === 0 && !categorySelected) instruction = texts.selectUppercaseFirst;
    else if (step === 2 && !categorySelected) instruction = texts.selectCamelFirst;
    else instruction = texts.practice[step];
    return (
      <>
        <p className="text-xs font-semibold text-[#4C78A8]" data-guide-practice-counter>
          {Math.min(step + 1, texts.practice.length)} / {texts.practice.length}
        </p>
        <p data-guide-instruction>{instruction}</p>
      </>
    );
  }
  return (
    <>
      <Tips
        items={[
          state.snapshot.issueCount === 0 ? texts.reviewNoIssues : texts.reviewFilter,
          texts.reviewEngines,
          texts.reviewIgnoring,
          texts.reviewWhitelist,
        ]}
      />
      <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1 text-xs">
        {texts.shortcuts.map((shortcut) => (
          <Fragment key={shortcut.key}>
            <dt>
              <kbd className="rounded border border-black/15 bg-white px-1 font-mono">{shortcut.key}</kbd>
            </dt>
            <dd>{shortcut.text}</dd>
          </Fragment>
        ))}
      </dl>
      <p className="text-xs text-black/60">{texts.shortcutNote}</p>
    </>
  );
}

/**
 * Measures the highlighted element, the practice area and the category state every
 * animation frame (and on mutations, resizes and scrolls), publishing only changes.
 */
function useGuideTracking(
  active: boolean,
  target: ReturnType<typeof guideTarget>,
  practiceStep: number,
  publish: (update: (previous: Measured) => Measured) => void,
) {
  const observedElement = useRef<Element | null>(null);
  const { selector, pressedSelector, anchorRow, secondSelector } = target;
  useEffect(() => {
    if (!active) {
      publish(() => NOTHING_MEASURED);
      return;
    }
    let frame = 0;
    let resizeObserver: ResizeObserver | null = null;
    const measure = () => {
      const width = window.innerWidth;
      const height = window.innerHeight;
      let element = selector ? findTarget(selector) : null;
      let categorySelected = false;
      if (element && pressedSelector && element.getAttribute("aria-pressed") === "true") {
        categorySelected = true;
        element = findTarget(pressedSelector);
      }
      let second: Box | null = null;
      if (categorySelected && secondSelector && practiceStep === 0) {
        second = highlightBox(rectOf(element?.querySelector(secondSelector) ?? null), 3, width, height);
      }
      const row = anchorRow ? highlightBox(rectOf(element?.closest("[data-guide-category-row]") ?? null), 5, width, height) : null;
      if (element !== observedElement.current) {
        observedElement.current = element;
        resizeObserver?.disconnect();
        if (element) {
          element.scrollIntoView?.({ block: "nearest", inline: "nearest", behavior: "instant" as ScrollBehavior });
          if (typeof ResizeObserver !== "undefined") {
            resizeObserver = new ResizeObserver(measure);
            resizeObserver.observe(element);
          }
        }
      }
      // A target shown only on hover (the category's eye button) is framed by its slot.
      let box = rectOf(element);
      if (element && box && (box.width === 0 || box.height === 0)) box = rectOf(element.parentElement);
      const next: Measured = {
        highlight: highlightBox(box, 5, width, height),
        second,
        row,
        practiceArea: rectOf(findTarget('[data-guide="segment-workspace"]')),
        categorySelected,
        modal: isModalOpen(),
      };
      publish((previous) => (sameMeasured(previous, next) ? previous : next));
    };
    const loop = () => {
      measure();
      frame = requestAnimationFrame(loop);
    };
    const mutations = new MutationObserver(measure);
    mutations.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ["open"] });
    window.addEventListener("resize", measure);
    window.addEventListener("scroll", measure, true);
    loop();
    return () => {
      cancelAnimationFrame(frame);
      mutations.disconnect();
      resizeObserver?.disconnect();
      observedElement.current = null;
      window.removeEventListener("resize", measure);
      window.removeEventListener("scroll", measure, true);
    };
  }, [active, selector, pressedSelector, anchorRow, secondSelector, practiceStep, publish]);
}

function Fireworks({ point }: { point: { x: number; y: number } }) {
  const dots = fireworkDots();
  return (
    <div className="sorvantide-completion-fireworks fixed inset-0 z-[10001] bg-black/30" aria-hidden data-guide-fireworks>
      {dots.map((dot, index) => (
        <span
          key={index}
          className="sorvantide-firework-dot"
          style={
            {
              left: point.x + dot.originX - 4,
              top: point.y + dot.originY - 4,
              background: dot.colour,
              animationDelay: `${dot.delayMs}ms`,
              animationDuration: `${FIREWORK_DURATION_MS}ms`,
              "--firework-dx": `${dot.dx}px`,
              "--firework-dy": `${dot.dy}px`,
              "--firework-dx-80": `${dot.dx * 0.8}px`,
              "--firework-dy-80": `${dot.dy * 0.8}px`,
              "--firework-dy-end": `${dot.dy + 12}px`,
            } as CSSProperties
          }
        />
      ))}
    </div>
  );
}
