import { beforeEach, describe, expect, it } from "vitest";
import { ONBOARDING_COMPLETED_KEY, readOnboardingCompleted, writeOnboardingCompleted } from "./completionFlag";
import { fireworkDots } from "./fireworks";
import { centredMode, guideTarget, nextEnabled, nextLabel, practiceComplete, shouldAutoAdvance, type GuideRuleState } from "./guideRules";
import { boldPhrases, guideTexts, splitAtColon } from "./guideTexts";
import { highlightBox, placeCard, type PlacementInput } from "./placement";
import { buildPracticeDocument } from "./practiceDocument";
import { sampleGlossary } from "./sampleGlossary";
import {
  EMPTY_GUIDE_SNAPSHOT,
  PRACTICE_ACTIONS,
  createSnapshotPublisher,
  createValueStore,
  guideStepStore,
  practiceStepStore,
  reportPracticeAction,
  type GuideWorkspaceSnapshot,
} from "./stores";

function ruleState(overrides: Partial<Omit<GuideRuleState, "snapshot">> & { snapshot?: Partial<GuideWorkspaceSnapshot> } = {}): GuideRuleState {
  return {
    page: 0,
    practiceStep: -1,
    revisionSeen: 0,
    revisionAtRefreshStep: null,
    ...overrides,
    snapshot: { ...EMPTY_GUIDE_SNAPSHOT, ...overrides.snapshot },
  };
}

describe("practice actions", () => {
  beforeEach(() => {
    guideStepStore.set(null);
    practiceStepStore.set(-1);
  });

  it("advances one step only for the expected action on the practice page", () => {
    guideStepStore.set(3);
    practiceStepStore.set(0);
    reportPracticeAction("ignored");
    expect(practiceStepStore.get()).toBe(0);
    for (const [step, action] of PRACTICE_ACTIONS.entries()) {
      expect(practiceStepStore.get()).toBe(step);
      reportPracticeAction(action);
    }
    expect(practiceStepStore.get()).toBe(7);
    reportPracticeAction("refreshed");
    expect(practiceStepStore.get()).toBe(7);
  });

  it("ignores actions before the practice starts and on other pages", () => {
    guideStepStore.set(3);
    reportPracticeAction("whitelist-added");
    expect(practiceStepStore.get()).toBe(-1);
    guideStepStore.set(2);
    practiceStepStore.set(0);
    reportPracticeAction("whitelist-added");
    expect(practiceStepStore.get()).toBe(0);
  });

  it("stores notify only on a real change", () => {
    const store = createValueStore({ a: 1 }, (x, y) => x.a === y.a);
    let calls = 0;
    store.subscribe(() => calls++);
    store.set({ a: 1 });
    store.set({ a: 2 });
    expect(calls).toBe(1);
  });

  it("counts a revision for each new analysis object, not for re-publishing the same one", () => {
    const store = createValueStore<GuideWorkspaceSnapshot>(EMPTY_GUIDE_SNAPSHOT);
    const publish = createSnapshotPublisher(store);
    const { revision: _r, ...base } = EMPTY_GUIDE_SNAPSHOT;
    const first = { issues: [] };
    publish(base, null);
    publish({ ...base, checking: true }, null);
    expect(store.get().revision).toBe(0);
    publish({ ...base, checked: true }, first);
    publish({ ...base, checked: true, issueCount: 3 }, first);
    expect(store.get().revision).toBe(1);
    publish({ ...base, checked: true }, { issues: [] });
    expect(store.get().revision).toBe(2);
  });
});

describe("page rules", () => {
  it.each([
    ["import waits for the practice document", ruleState({ page: 0, snapshot: { exampleDocument: true } }), false],
    ["import ready", ruleState({ page: 0, snapshot: { exampleDocument: true, documentReady: true } }), true],
    ["terminology always", ruleState({ page: 1 }), true],
    ["checks need an analysis", ruleState({ page: 2 }), false],
    ["checks wait for the run", ruleState({ page: 2, snapshot: { checked: true, checking: true } }), false],
    ["checks done", ruleState({ page: 2, snapshot: { checked: true } }), true],
    ["review before the practice", ruleState({ page: 3, snapshot: { exampleDocument: true } }), true],
    ["review during the practice", ruleState({ page: 3, practiceStep: 3, snapshot: { exampleDocument: true } }), false],
    ["review without the practice document", ruleState({ page: 3, practiceStep: 3 }), true],
    ["export always", ruleState({ page: 4 }), true],
  ])("Next enabled: %s", (_name, state, expected) => {
    expect(nextEnabled(state)).toBe(expected);
  });

  it.each([
    [ruleState({ page: 1 }), "continueWithoutTerms"],
    [ruleState({ page: 1, snapshot: { hasTerms: true } }), "next"],
    [ruleState({ page: 3, snapshot: { exampleDocument: true } }), "startPractice"],
    [ruleState({ page: 3, practiceStep: 0, snapshot: { exampleDocument: true } }), "next"],
    [ruleState({ page: 3 }), "next"],
    [ruleState({ page: 4 }), "finish"],
  ])("Next label %#", (state, expected) => {
    expect(nextLabel(state)).toBe(expected);
  });

  it("page 2 moves on only after a check that finished since the page was reached", () => {
    const base = { page: 2 as const, revisionSeen: 4 };
    expect(shouldAutoAdvance(ruleState({ ...base, snapshot: { checked: true, revision: 4 } }))).toBe(false);
    expect(shouldAutoAdvance(ruleState({ ...base, snapshot: { checked: true, checking: true, revision: 5 } }))).toBe(false);
    expect(shouldAutoAdvance(ruleState({ ...base, snapshot: { checked: true, revision: 5 } }))).toBe(true);
  });

  it("completes the practice only when the refresh produced a new analysis", () => {
    const done = { page: 3 as const, practiceStep: 7, revisionAtRefreshStep: 6 };
    expect(practiceComplete(ruleState({ ...done, snapshot: { exampleDocument: true, revision: 6 } }))).toBe(false);
    expect(practiceComplete(ruleState({ ...done, snapshot: { exampleDocument: true, revision: 7, checking: true } }))).toBe(false);
    expect(practiceComplete(ruleState({ ...done, snapshot: { exampleDocument: true, revision: 7 } }))).toBe(true);
    expect(nextEnabled(ruleState({ ...done, snapshot: { exampleDocument: true, revision: 7 } }))).toBe(true);
  });

  it.each([
    [0, "[data-guide-uppercase-category]", false],
    [1, '[data-guide="open-whitelist"]', false],
    [2, "[data-guide-camel-category]", false],
    [3, "[data-guide-ignore-category]", false],
    [4, null, true],
    [5, '[data-guide="result-panel"]', false],
    [6, null, true],
    [7, null, true],
  ])("practice step %i targets %s", (step, selector, centred) => {
    const state = ruleState({ page: 3, practiceStep: step, snapshot: { exampleDocument: true } });
    expect(guideTarget(state).selector).toBe(selector);
    expect(centredMode(state)).toBe(centred);
  });

  it("points at the glossary manager once terms exist", () => {
    expect(guideTarget(ruleState({ page: 1 })).selector).toBe('[data-guide="upload-glossary"]');
    expect(guideTarget(ruleState({ page: 1, snapshot: { hasTerms: true } })).selector).toBe('[data-guide="preview-glossary"]');
  });
});

describe("card placement", () => {
  const base: PlacementInput = { anchor: null, windowWidth: 1200, windowHeight: 800, cardHeight: 220, lastPage: false, categorySelected: false };
  it.each([
    ["no anchor: centred at 90", base, { left: 425, top: 90, width: 350 }],
    ["room on the right", { ...base, anchor: { left: 100, top: 200, width: 200, height: 40 } }, { left: 316, top: 200, width: 350 }],
    ["no room on the right: to the left", { ...base, anchor: { left: 700, top: 200, width: 200, height: 40 } }, { left: 334, top: 200, width: 350 }],
    ["top kept above the bottom", { ...base, anchor: { left: 100, top: 700, width: 200, height: 40 } }, { left: 316, top: 568, width: 350 }],
    ["top kept below 48", { ...base, anchor: { left: 100, top: 10, width: 200, height: 20 } }, { left: 316, top: 48, width: 350 }],
    ["last page aligns bottoms", { ...base, lastPage: true, anchor: { left: 100, top: 500, width: 200, height: 100 } }, { left: 316, top: 380, width: 350 }],
    [
      "category selected: below the anchor",
      { ...base, categorySelected: true, anchor: { left: 900, top: 200, width: 250, height: 40 } },
      { left: 838, top: 256, width: 350 },
    ],
    [
      "category selected, no room below: above",
      { ...base, categorySelected: true, anchor: { left: 900, top: 600, width: 250, height: 150 } },
      { left: 838, top: 364, width: 350 },
    ],
    [
      "fits on neither side: below",
      { ...base, windowWidth: 600, anchor: { left: 50, top: 100, width: 500, height: 40 } },
      { left: 50, top: 156, width: 350 },
    ],
    ["narrow window: card narrower", { ...base, windowWidth: 300 }, { left: 12, top: 90, width: 276 }],
  ])("%s", (_name, input, expected) => {
    expect(placeCard(input)).toEqual(expected);
  });

  it("pads the highlight and keeps it inside the window; nothing for a zero size", () => {
    expect(highlightBox({ left: 2, top: 10, width: 100, height: 20 }, 5, 1000, 800)).toEqual({ left: 4, top: 5, width: 103, height: 30 });
    expect(highlightBox({ left: 10, top: 10, width: 0, height: 20 }, 5, 1000, 800)).toBeNull();
    expect(highlightBox(null, 5, 1000, 800)).toBeNull();
  });
});

describe("texts", () => {
  it("bolds the earliest phrase, the longer one on a tie", () => {
    expect(boldPhrases("ab abc x ab", ["ab", "abc"])).toEqual([
      { text: "ab", bold: true },
      { text: " ", bold: false },
      { text: "abc", bold: true },
      { text: " x ", bold: false },
      { text: "ab", bold: true },
    ]);
  });

  it("every language bolds its marked phrases in the terminology tips", () => {
    for (const [language, texts] of Object.entries(guideTexts)) {
      const joined = texts.glossaryTips.join(" ");
      for (const phrase of texts.glossaryBold) expect(joined, `${language}: ${phrase}`).toContain(phrase);
    }
  });

  it("splits engine lines at the first colon of either width", () => {
    expect(splitAtColon("Local rules: check numbers")).toEqual(["Local rules", ": check numbers"]);
    expect(splitAtColon("本地规则：检查数字")).toEqual(["本地规则", "：检查数字"]);
    expect(splitAtColon("no colon")).toBeNull();
  });
});

describe("completion flag", () => {
  it("reads true only for the stored text true, and treats a failing storage as not completed", () => {
    const memory = new Map<string, string>();
    const storage = { getItem: (k: string) => memory.get(k) ?? null, setItem: (k: string, v: string) => void memory.set(k, v) };
    expect(readOnboardingCompleted(storage)).toBe(false);
    writeOnboardingCompleted(storage);
    expect(memory.get(ONBOARDING_COMPLETED_KEY)).toBe("true");
    expect(readOnboardingCompleted(storage)).toBe(true);
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
    };
    expect(readOnboardingCompleted(broken)).toBe(false);
    expect(() => writeOnboardingCompleted(broken)).not.toThrow();
  });
});

describe("practice content", () => {
  it("the practice document has the 22 units with the locked unit and the empty target", () => {
    const xml = new DOMParser().parseFromString(buildPracticeDocument(), "application/xml");
    expect(xml.getElementsByTagName("parsererror")).toHaveLength(0);
    const units = Array.from(xml.getElementsByTagName("trans-unit"));
    expect(units.map((unit) => unit.getAttribute("id"))).toEqual(Array.from({ length: 22 }, (_, i) => `demo-${i + 1}`));
    const file = xml.getElementsByTagName("file")[0];
    expect(file.getAttribute("source-language")).toBe("en-US");
    expect(file.getAttribute("target-language")).toBe("zh-CN");
    expect(units[18].getElementsByTagName("target")[0].textContent).toBe("");
    expect(units[19].getElementsByTagNameNS("http://sdl.com/FileTypes/SdlXliff/1.0", "seg")[0].getAttribute("locked")).toBe("true");
    expect(units[13].getElementsByTagName("source")[0].getElementsByTagName("g")).toHaveLength(1);
    expect(units[13].getElementsByTagName("target")[0].getElementsByTagName("g")).toHaveLength(0);
    const emails = units[16].textContent?.match(/[\w.]+@[\w.]+/g) ?? [];
    expect(new Set(emails.map((email) => email.split("@")[1])).size).toBe(1);
    expect(new Set(emails).size).toBe(2);
  });

  it("the sample glossary has three terms of one file", () => {
    const { file, terms } = sampleGlossary(5);
    expect(file).toEqual({ id: "example-en-zh", name: "term", size: 0, termCount: 3, uploadTime: 5 });
    expect(terms.map((term) => [term.id, term.source, term.target])).toEqual([
      ["example-en-zh-0", "sensor", "传感器"],
      ["example-en-zh-1", "pressure sensor", "压力传感器"],
      ["example-en-zh-2", "power button", "电源按钮"],
    ]);
  });

  it("two bursts of fourteen dots at the given distances", () => {
    const dots = fireworkDots();
    expect(dots).toHaveLength(28);
    expect(Math.hypot(dots[0].dx, dots[0].dy)).toBeCloseTo(140);
    expect(Math.hypot(dots[2].dx, dots[2].dy)).toBeCloseTo(250);
    expect(dots[14]).toMatchObject({ originX: 110, originY: -80, delayMs: 200 });
  });
});
