// The saved report's viewer, run on the page the exporter writes.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { QAIssue, Segment } from "../results/model";
import { generateHtmlReport, NO_SOURCE_PATH_MESSAGE, saveReport } from "./exportHtml";
import viewerScript from "./reportViewer.js?raw";

function segment(id: string, source: string, target: string, extra: Partial<Segment> = {}): Segment {
  return {
    id, displayId: id, source, target, rawSource: source, rawTarget: target, locked: false, paragraphId: "p",
    fileName: "job.sdlxliff", tagFormulas: {}, comments: {}, tagDefs: {}, ...extra,
  };
}
function issue(segmentId: string, severity: string, extra: Partial<QAIssue> = {}): QAIssue {
  return { segmentId, severity, category: "Numbers", message: "Number differs", ...extra };
}

/** Loads a generated report into the test document and starts its viewer. */
function openReport(issues: QAIssue[], segments: Segment[], uiLang: "en" | "zh" = "en") {
  const page = generateHtmlReport({ issues }, segments, "job.sdlxliff", uiLang);
  const parsed = new DOMParser().parseFromString(page, "text/html");
  document.body.innerHTML = parsed.body.innerHTML; // scripts inserted this way do not run
  new Function(viewerScript)();
  return page;
}
const shownIds = () => [...document.querySelectorAll("#tableBody .id-cell")].map((cell) => cell.textContent);
const click = (selector: string) => (document.querySelector(selector) as HTMLElement).click();
// Types into the search field; the view follows once typing pauses (fake timers).
function type(text: string, pause = true) {
  const input = document.getElementById("searchInput") as HTMLInputElement;
  input.value = text;
  input.dispatchEvent(new Event("input"));
  if (pause) vi.advanceTimersByTime(1000);
}

const segments = [
  segment("1", "5 apples", "6 Äpfel"),
  segment("2", "Open the lid", "Deckel öffnen"),
  segment("3", "No issue here", "Kein Problem"),
  segment("4", "Press", "Drücken abc"),
];
const issues = [
  issue("1", "critical", { targetHighlight: "6" }),
  issue("2", "error", { category: "Terms", message: "Terms: term 【lid】 not used" }),
  issue("4", "warning", { category: "Spacing", message: "Extra space" }),
];

beforeEach(() => {
  document.body.innerHTML = "";
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("the report viewer", () => {
  it("starts on the segments with issues, with their messages cleaned and terms as badges", () => {
    openReport(issues, segments);
    expect(shownIds()).toEqual(["1", "2", "4"]);
    const drawer = document.querySelectorAll(".issue-drawer")[1];
    expect(drawer.querySelector(".issue-cat")!.textContent).toBe("Terms:");
    expect(drawer.textContent).toContain("term lid not used");
    expect(drawer.querySelector(".term-badge")!.textContent).toBe("lid");
    expect(document.querySelector("mark.hl-critical")!.textContent).toBe("6");
  });

  it.each([
    ["#sevBtnCritical", ["4"]], // critical also hides "error"
    ["#sevBtnMinor", ["1", "2"]], // minor also hides "warning"
  ])("turning off %s hides its sibling severity too", (pill, expected) => {
    openReport(issues, segments);
    click(pill);
    expect(shownIds()).toEqual(expected);
  });

  it("searches trimmed and case-insensitively, and the check box shows every segment", () => {
    vi.useFakeTimers();
    openReport(issues, segments);
    type("  ABC  ");
    expect(shownIds()).toEqual(["4"]);
    type("");
    click("#showOnlyIssuesCheckbox");
    expect(shownIds()).toEqual(["1", "2", "3", "4"]);
  });

  it("without group-forming issues hides the view switch; two equal messages group under their category", () => {
    openReport(issues, segments);
    expect(document.getElementById("viewModeGroup")!.classList.contains("hidden")).toBe(true);

    const twins = [issue("1", "major", { category: "Spacing", message: "Double space" }), issue("2", "major", { category: "Spacing", message: "Double space" })];
    openReport(twins, segments);
    expect(document.getElementById("viewModeGroup")!.classList.contains("hidden")).toBe(false);
    const spacing = [...document.querySelectorAll(".cat-item")].find((item) => item.textContent!.includes("Spacing")) as HTMLElement;
    spacing.click();
    expect(document.getElementById("groupedView")!.classList.contains("hidden")).toBe(false);
    expect(document.querySelector(".pattern-card")!.textContent).toContain("Identical Issue Group #1");
    (document.querySelector(".cat-item") as HTMLElement).click(); // "All Issues"
    expect(document.getElementById("flatTable")!.classList.contains("hidden")).toBe(false);
  });

  it("renders the search once typing pauses, not on every key", () => {
    vi.useFakeTimers();
    openReport(issues, segments);
    const body = document.getElementById("tableBody")!;
    const rendered = body.firstChild;
    for (const text of ["d", "dr", "drü"]) type(text, false);
    expect(body.firstChild).toBe(rendered); // nothing rebuilt while typing
    expect(shownIds()).toEqual(["1", "2", "4"]);
    vi.advanceTimersByTime(1000);
    expect(shownIds()).toEqual(["4"]);
  });

  it("reads every field of the compact segment rows", () => {
    const tagged = [
      segment("1", "Open", "Öffnen", { rawSource: '<g id="1">Open</g>', displayId: "1a", tradosSegmentId: "101", fileName: "a.sdlxliff" }),
      segment("2", "Close", "Schließen", { rawTarget: '<x id="2"/>Schließen', fileName: "b.sdlxliff" }),
      segment("3", "Stop", "Halt", { displayId: "", tradosSegmentId: "", fileName: "a.sdlxliff" }),
    ];
    openReport(["1", "2", "3"].map((id) => issue(id, "minor")), tagged);
    const cells = [...document.querySelectorAll("#tableBody .id-cell")];
    expect(cells.map((cell) => [cell.textContent, cell.getAttribute("data-jump-id"), cell.getAttribute("data-file")])).toEqual([
      ["1a", "101", "a.sdlxliff"],
      ["2", "2", "b.sdlxliff"],
      ["3", "3", "a.sdlxliff"],
    ]);
    const chips = (row: number, column: number) =>
      [...document.querySelectorAll("#tableBody .seg-row")[row].querySelectorAll(".cell")[column].querySelectorAll(".tag-chip")].map(
        (chip) => chip.textContent,
      );
    expect([chips(0, 1), chips(0, 2), chips(1, 1), chips(1, 2)]).toEqual([["<1>", "</g>"], [], [], ["<2/>"]]);
  });

  it("\"Other\" selects the findings without a category", () => {
    openReport([issue("1", "minor", { category: "" }), issue("2", "minor", { category: "" }), issue("4", "major")], segments);
    const other = [...document.querySelectorAll(".cat-item")].find((item) => item.textContent === "Other2") as HTMLElement;
    expect(other).toBeDefined();
    other.click();
    expect(document.getElementById("emptyMessage")!.classList.contains("hidden")).toBe(true);
    const shown = document.getElementById("groupedView")!.classList.contains("hidden")
      ? shownIds()
      : [...document.querySelectorAll("#groupedView .jump-btn")].map((button) => button.getAttribute("data-jump-id"));
    expect(shown).toEqual(["1", "2"]);
    expect((document.querySelector(".cat-item.active") as HTMLElement).textContent).toBe("Other2");
  });

  it("marks the occurrence nearest the highlight's index", () => {
    openReport([issue("1", "minor", { targetHighlight: "ab", targetHighlightIndex: 6 })], [segment("1", "x", "ab cd ab")]);
    const target = document.querySelectorAll("#tableBody .cell")[2];
    expect(target.innerHTML).toBe('<div class="seg-text">ab cd <mark class="hl-minor">ab</mark></div>');
  });

  it("shows tags as chips: compact labels by id, full tags, or none", () => {
    const tagged = segment("1", "Click OK", "Klicken Sie OK", { rawTarget: '<g id="7">Klicken</g> Sie <x id="8"/>OK' });
    openReport([issue("1", "minor")], [tagged]);
    const chips = () => [...document.querySelectorAll("#tableBody .cell")[2].querySelectorAll(".tag-chip")].map((chip) => chip.textContent);
    expect(chips()).toEqual(["<7>", "</g>", "<8/>"]);
    click('[data-mode="full"]');
    expect(chips()).toEqual(['<g id="7">', "</g>", '<x id="8"/>']);
    click('[data-mode="hidden"]');
    expect(chips()).toEqual([]);
  });

  it.each([
    ["<img src=x onerror=alert(1)>"],
    ["<script>alert(1)</script>"],
    ["【<b>bold</b>】"],
    ["&lt;b&gt; entity"],
    ['"><svg onload=alert(1)>'],
  ])("data %s becomes text, never elements", (payload) => {
    openReport(
      [issue("1", "major", { category: payload, message: payload, suggestion: payload, targetHighlight: payload })],
      [segment("1", payload, payload, { rawSource: "", rawTarget: "", displayId: payload })],
    );
    for (const tag of ["img", "script", "b", "svg"]) {
      expect(document.querySelectorAll(`#gridContainer ${tag}, #categoryList ${tag}`)).toHaveLength(0);
    }
    expect(document.getElementById("gridContainer")!.textContent).toContain(payload.replace(/【|】/g, ""));
  });
});

describe("jumps from the report", () => {
  it("toasts the success text when the jump server answers ok", async () => {
    const fetchMock = vi.fn().mockResolvedValue({ json: () => Promise.resolve({ ok: true }) });
    vi.stubGlobal("fetch", fetchMock);
    openReport(issues, [segment("1", "a", "b", { tradosSegmentId: "17", fileName: "a b.sdlxliff" }), ...segments.slice(1)]);
    click("#tableBody .id-cell");
    await vi.waitFor(() => expect(document.getElementById("toastContainer")!.textContent).toBe("Jumped to segment #17 in Trados"), {
      timeout: 5000,
    });
    expect(fetchMock).toHaveBeenCalledWith("http://127.0.0.1:23579/jump?id=17&file=a%20b.sdlxliff", { mode: "cors" });
  });

  it("falls back to the copied-id toast and the trados link when nothing answers", async () => {
    vi.stubGlobal("fetch", vi.fn().mockRejectedValue(new TypeError("Failed to fetch")));
    openReport(issues, segments);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "g" }));
    await vi.waitFor(() =>
      expect(document.getElementById("toastContainer")!.textContent).toBe("Copied segment ID #1. Press Ctrl+G in Trados to jump"),
      { timeout: 5000 },
    );
    expect((document.getElementById("trados-protocol-frame") as HTMLIFrameElement).src).toBe("trados://jump?id=1&file=job.sdlxliff");
  });

  it("G with the pointer over no row takes the first row shown, after the grouped view was left", async () => {
    const fetchMock = vi.fn().mockResolvedValue({ json: () => Promise.resolve({ ok: true }) });
    vi.stubGlobal("fetch", fetchMock);
    // Segments 3 and 4 form a group, so the grouped view starts with 3; the flat list with 1.
    const twins = [
      issue("1", "critical"),
      issue("3", "major", { category: "Spacing", message: "Double space" }),
      issue("4", "major", { category: "Spacing", message: "Double space" }),
    ];
    openReport(twins, segments);
    click("#btnModeGrouped");
    expect(document.querySelector("#groupedView [data-jump-id]")!.getAttribute("data-jump-id")).toBe("3");
    click("#btnModeFlat");
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "G" }));
    expect(fetchMock).toHaveBeenCalledWith("http://127.0.0.1:23579/jump?id=1&file=job.sdlxliff", { mode: "cors" });

    click("#btnModeGrouped");
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "g" }));
    expect(fetchMock).toHaveBeenLastCalledWith("http://127.0.0.1:23579/jump?id=3&file=job.sdlxliff", { mode: "cors" });
  });

  it("does not jump while the search field has the focus", () => {
    const fetchMock = vi.fn();
    vi.stubGlobal("fetch", fetchMock);
    openReport(issues, segments);
    (document.getElementById("searchInput") as HTMLInputElement).focus();
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "G" }));
    expect(fetchMock).not.toHaveBeenCalled();
  });
});

describe("the report page", () => {
  it("carries its language, escapes the title and ships no outside resources", () => {
    const page = generateHtmlReport({ issues: [] }, [segment("1", "a", "b")], 'x"<y>.sdlxliff', "zh");
    expect(page).toContain('<html lang="zh-CN">');
    expect(page).toContain("<title>QA Report - x&quot;&lt;y&gt;.sdlxliff</title>");
    expect(page).not.toMatch(/\b(?:src|href)=["']?(?:https?:)?\/\//);
    expect(page.match(/<\/script>/g)).toHaveLength(2); // the data block's and the viewer's own
    expect(generateHtmlReport({ issues: [] }, [], undefined, "de")).toContain('<html lang="de">');
  });

  it("starts unchecked with zero counts when there are no issues", () => {
    openReport([], segments);
    expect((document.getElementById("showOnlyIssuesCheckbox") as HTMLInputElement).checked).toBe(false);
    expect(["countCritical", "countMajor", "countMinor", "countInfo"].map((id) => document.getElementById(id)!.textContent)).toEqual(["0", "0", "0", "0"]);
    expect(shownIds()).toEqual(["1", "2", "3", "4"]);
  });
});

describe("saveReport", () => {
  it("refuses a document without a path", async () => {
    const invoke = vi.fn();
    await expect(saveReport("", "QA.html", "<html></html>", invoke)).rejects.toThrow(NO_SOURCE_PATH_MESSAGE);
    expect(invoke).not.toHaveBeenCalled();
  });

  it("saves the page's text, then opens the folder of the path written", async () => {
    const cases: { label: string; page: string; sent: string }[] = [
      { label: "plain", page: "<html>Größe \"12\" 数字 😀</html>", sent: "<html>Größe \"12\" 数字 😀</html>" },
      { label: "empty", page: "", sent: "" },
      // A lone surrogate cannot travel as JSON text the core accepts; it is written as U+FFFD.
      { label: "unpaired surrogates", page: "a\ud800b\udc00", sent: "a\ufffdb\ufffd" },
    ];
    for (const { label, page, sent } of cases) {
      const invoke = vi.fn().mockResolvedValueOnce("/jobs/QA_1.html").mockResolvedValueOnce(null);
      await expect(saveReport("/jobs/job.sdlxliff", "QA.html", page, invoke), label).resolves.toBe("/jobs/QA_1.html");
      expect(invoke.mock.calls, label).toEqual([
        ["save_report_file", { sourceFilePath: "/jobs/job.sdlxliff", fileName: "QA.html", contents: sent }],
        ["open_export_folder", { filePath: "/jobs/QA_1.html" }],
      ]);
      // What reaches the core decodes to the bytes a text encoder makes of the page.
      const wire = JSON.parse(JSON.stringify(invoke.mock.calls[0][1])) as { contents: string };
      expect(new TextEncoder().encode(wire.contents), label).toEqual(new TextEncoder().encode(page));
    }
  });

  it("passes a page in pieces on as pieces, taken only as the core's call takes them", async () => {
    const made: string[] = [];
    const page = (function* () {
      for (const piece of ["<html>", "a\ud800", "😀", "</html>"]) {
        made.push(piece);
        yield piece;
      }
    })();
    let sent: string[] = [];
    const invoke = vi.fn(async (_name: string, args: { contents?: Iterable<string> }) => {
      if (args.contents) {
        expect(made).toEqual([]);
        sent = [...args.contents];
        return "/jobs/QA.html";
      }
      return null;
    });
    await expect(saveReport("/jobs/job.sdlxliff", "QA.html", page, invoke as never)).resolves.toBe("/jobs/QA.html");
    expect(sent).toEqual(["<html>", "a\ud800", "😀", "</html>"]);
  });
});
