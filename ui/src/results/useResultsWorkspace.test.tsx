import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { QAIssue } from "./model";
import { segment } from "./testFixtures";
import { useResultsWorkspace, type ResultsWorkspaceInput } from "./useResultsWorkspace";

vi.mock("sonner", () => ({ toast: { success: vi.fn(), info: vi.fn(), error: vi.fn() } }));

const segments = ["1", "2"].map((id) => segment(id));
const finding: QAIssue = { segmentId: "1", severity: "major", category: "C", message: "m" };

function setup() {
  const onError = vi.fn();
  const input: ResultsWorkspaceInput<object> = {
    active: true,
    fileName: "a.sdlxliff",
    filePath: "/w/a.sdlxliff",
    segments,
    visibleSegments: segments,
    parsing: false,
    preparing: { local: 0, lt: 0, ai: 0 },
    sourceLang: "en",
    targetLang: "de",
    translationDomain: "domain_patent",
    qaSettings: {},
    uiLang: "en",
    engines: { local: async () => [finding] },
    syncDocumentBeforeRun: async () => segments,
    onError,
  };
  return { ...renderHook(() => useResultsWorkspace(input)), onError };
}

describe("useResultsWorkspace reset on open and clear", () => {
  it("turns 'only issues' off, forgets the run request and results, and keeps the severity filter", async () => {
    const { result } = setup();
    await act(() => result.current.runLocalChecks());
    expect(result.current.viewProps.engineRunRequest).toMatchObject({ origin: "local", sequence: 1 });
    expect(result.current.viewProps.analysis?.issues).toHaveLength(1);
    const severities = { critical: true, major: false, minor: true, info: true };
    act(() => {
      result.current.viewProps.onShowOnlyIssuesChange(true);
      result.current.viewProps.onSeverityFilterChange(severities);
      result.current.viewProps.setActiveSegmentId("2");
    });
    expect(result.current.viewProps.showOnlyIssues).toBe(true);

    act(() => result.current.reset());
    const view = result.current.viewProps;
    expect(view.showOnlyIssues).toBe(false);
    expect(view.engineRunRequest).toBeNull();
    expect(view.analysis).toBeNull();
    expect(view.activeSegmentId).toBeNull();
    expect(view.severityFilter).toEqual(severities);

    // The next document's first run is a first run again: it resets the filters.
    await act(() => result.current.runLocalChecks());
    expect(result.current.viewProps.engineRunRequest).toMatchObject({ sequence: 2, resetFilters: true });
    expect(result.current.viewProps.severityFilter).toEqual({ critical: true, major: true, minor: true, info: true });
  });
});
