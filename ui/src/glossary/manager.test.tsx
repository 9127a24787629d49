import { act, cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// jsdom lays nothing out: the virtualised lists get a viewport to render their rows into
// (the suite restores mocks after every test, so this runs before each).
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockReturnValue({
    x: 0, y: 0, top: 0, left: 0, right: 1000, bottom: 600, width: 1000, height: 600, toJSON: () => ({}),
  } as DOMRect);
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(36);
  vi.spyOn(Element.prototype, "clientHeight", "get").mockReturnValue(600);
  vi.spyOn(Element.prototype, "clientWidth", "get").mockReturnValue(1000);
});
afterEach(cleanup);

const toasts: Array<{ kind: string; text: string }> = [];
vi.mock("sonner", () => {
  const record = (kind: string) => (text: string) => toasts.push({ kind, text });
  return { toast: { info: record("info"), error: record("error"), success: record("success"), warning: record("warning") } };
});
const calls: Array<{ name: string; args: Record<string, unknown> }> = [];
let answer: unknown = null;
vi.mock("../bridge/ipc", async (original) => ({
  ...(await original<typeof import("../bridge/ipc")>()),
  isDesktopShell: () => true,
  invokeCommand: async (name: string, args: Record<string, unknown>) => {
    calls.push({ name, args });
    return answer;
  },
}));

const { GlossaryManagerDialog } = await import("./GlossaryManagerDialog");
const { useGlossary } = await import("./useGlossary");
const { wrapTermPattern } = await import("./germanVariants");
import type { GlossaryManagerDialogProps } from "./GlossaryManagerDialog";
import type { TermEntry, TermFile } from "./model";
import type { QAIssue } from "../results/model";

const file: TermFile = { id: "file_1_aaaaa", name: "terms.xlsx", size: 100, termCount: 2, uploadTime: 1 };
const pattern = wrapTermPattern("elektrische[rnms]? Pumpe")!;
const terms: TermEntry[] = [
  { id: "file_1_aaaaa_1", source: "pump", target: "elektrische[rnms]? Pumpe", germanTargetPattern: pattern, targetVariants: ["Pumpe"], fileId: file.id, fileName: file.name },
  { id: "file_1_aaaaa_2", source: "valve", target: "Ventil", sourceVariants: ["valves"], forbiddenTargets: ["Klappe"], fileId: file.id, fileName: file.name },
  { id: "manual_1_bbbbb", source: "seal", target: "Dichtung", note: "typed", fileId: "manual", fileName: "Manually Added" },
];

function renderManager(overrides: Partial<GlossaryManagerDialogProps> = {}) {
  const props: GlossaryManagerDialogProps = {
    isOpen: true,
    focusRequest: null,
    onClose: vi.fn(),
    terminology: terms,
    termFiles: [file],
    uiLang: "en",
    sourceLang: "en",
    targetLang: "de-DE",
    onApplyGermanPatterns: vi.fn(),
    onUpdateTerm: vi.fn(),
    onDeleteTerm: vi.fn(),
    onAddTerm: vi.fn(),
    ...overrides,
  };
  const view = render(<GlossaryManagerDialog {...props} />);
  return { props, view };
}

const rowKeys = () => [...document.querySelectorAll("[data-term-key]")].map((row) => row.getAttribute("data-term-key"));
const button = (name: string) => screen.getByRole("button", { name });

describe("GlossaryManagerDialog", () => {
  beforeEach(() => {
    toasts.length = 0;
    calls.length = 0;
    answer = null;
  });
  afterEach(() => vi.useRealTimers());

  it("shows pattern bodies with variants, and searching a forbidden target finds its term", () => {
    renderManager();
    expect(rowKeys()).toEqual(terms.map((t) => t.id));
    expect(document.querySelector("[data-term-key='file_1_aaaaa_1'] [data-term-target]")!.textContent).toBe("elektrische[rnms]? Pumpe|Pumpe");
    expect(document.querySelector("[data-term-key='file_1_aaaaa_2'] [data-term-target]")!.textContent).toBe("VentilForbidden: Klappe");
    fireEvent.change(screen.getByPlaceholderText("Search terms..."), { target: { value: "KLAPPE" } });
    expect(rowKeys()).toEqual(["file_1_aaaaa_2"]);
    fireEvent.change(screen.getByPlaceholderText("Search terms..."), { target: { value: "nothing like it" } });
    expect(screen.getByText("Try adjusting your search terms")).toBeTruthy();
  });

  it("filters by origin: a file's terms, or the ones typed in", () => {
    renderManager();
    const select = screen.getByRole("combobox", { name: "Origin" });
    fireEvent.change(select, { target: { value: "manual" } });
    expect(rowKeys()).toEqual(["manual_1_bbbbb"]);
    fireEvent.change(select, { target: { value: file.id } });
    expect(rowKeys()).toEqual(["file_1_aaaaa_1", "file_1_aaaaa_2"]);
  });

  it("adds terms, refusing an empty target, and Escape closes the add form before the dialog", () => {
    const { props } = renderManager();
    fireEvent.click(button("Add Term"));
    const source = screen.getByPlaceholderText("Enter source term...");
    fireEvent.change(source, { target: { value: " gasket " } });
    fireEvent.keyDown(source, { key: "Enter" });
    expect(toasts).toEqual([{ kind: "warning", text: "Source and target terms are required" }]);
    fireEvent.change(screen.getByPlaceholderText("Enter target translation..."), { target: { value: "Dichtring" } });
    fireEvent.keyDown(source, { key: "Enter" });
    expect(props.onAddTerm).toHaveBeenCalledWith({ source: "gasket", target: "Dichtring" });
    expect(toasts.at(-1)).toEqual({ kind: "success", text: 'Added term "gasket"' });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.queryByPlaceholderText("Enter source term...")).toBeNull();
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it("edits a converted term by its body and saves on Enter; deletes with a toast", () => {
    const { props } = renderManager();
    fireEvent.doubleClick(document.querySelector("[data-term-key='file_1_aaaaa_1']")!);
    const inputs = document.querySelectorAll<HTMLInputElement>("[data-term-key='file_1_aaaaa_1'] input");
    expect([...inputs].map((input) => input.value)).toEqual(["pump", "elektrische[rnms]? Pumpe", ""]);
    fireEvent.change(inputs[1], { target: { value: "  " } });
    fireEvent.keyDown(inputs[1], { key: "Enter" });
    expect(props.onUpdateTerm).not.toHaveBeenCalled();
    fireEvent.change(inputs[1], { target: { value: "Pumpe " } });
    fireEvent.change(inputs[2], { target: { value: " main " } });
    fireEvent.keyDown(inputs[1], { key: "Enter" });
    expect(props.onUpdateTerm).toHaveBeenCalledWith("file_1_aaaaa_1", { source: "pump", target: "Pumpe", note: "main" });
    fireEvent.click(document.querySelector("[data-term-key='manual_1_bbbbb'] button[aria-label='Delete']")!);
    expect(props.onDeleteTerm).toHaveBeenCalledWith("manual_1_bbbbb");
    expect(toasts.at(-1)).toEqual({ kind: "info", text: 'Deleted term "seal"' });
  });

  it("a focus request with one match opens it for editing, whatever the search was", () => {
    const { props, view } = renderManager();
    fireEvent.change(screen.getByPlaceholderText("Search terms..."), { target: { value: "seal" } });
    view.rerender(<GlossaryManagerDialog {...props} focusRequest={{ ids: ["file_1_aaaaa_2"], sequence: 1 }} />);
    expect(rowKeys()).toEqual(["file_1_aaaaa_2"]);
    expect((screen.getByPlaceholderText("Search terms...") as HTMLInputElement).value).toBe("");
    expect(document.querySelectorAll("[data-term-key='file_1_aaaaa_2'] input").length).toBe(3);
  });

  describe("a term opened from a finding", () => {
    const adapter: TermEntry = { id: "manual_1_adapt", source: "power adapter", target: "Netzteil", fileId: "manual", fileName: "Manually Added" };
    const open = () => {
      const { props, view } = renderManager({ terminology: [...terms, adapter] });
      view.rerender(<GlossaryManagerDialog {...props} terminology={[...terms, adapter]} focusRequest={{ ids: [adapter.id], sequence: 1 }} />);
      const inputs = [...document.querySelectorAll<HTMLInputElement>(`[data-term-key='${adapter.id}'] input`)];
      expect(inputs.map((input) => input.value)).toEqual(["power adapter", "Netzteil", ""]);
      return { props, inputs };
    };

    it("shows it for editing without a text cursor in it", () => {
      open();
      expect(document.activeElement?.tagName).not.toBe("INPUT");
      // The user's own edit request does put the cursor into the source.
      cleanup();
      renderManager();
      fireEvent.click(document.querySelector("[data-term-key='manual_1_bbbbb'] button[aria-label='Edit']")!);
      expect(document.activeElement).toBe(document.querySelector("[data-term-key='manual_1_bbbbb'] input"));
    });

    const leaveField = (input: HTMLInputElement) => fireEvent.blur(input, { relatedTarget: document.body });
    it.each([
      ["a stray key, Escape, then the field losing the focus", "power adapterr", (input: HTMLInputElement) => {
        fireEvent.keyDown(input, { key: "Escape" });
        leaveField(input);
      }, null],
      ["moving on without a change", "power adapter ", leaveField, null],
      ["Enter", "power adapterr", (input: HTMLInputElement) => fireEvent.keyDown(input, { key: "Enter" }), { source: "power adapterr", target: "Netzteil" }],
    ] as [string, string, (input: HTMLInputElement) => void, object | null][])("after %s the term is as confirmed", (_name, typed, finish, saved) => {
      const { props, inputs } = open();
      fireEvent.change(inputs[0], { target: { value: typed } });
      finish(inputs[0]);
      if (saved) expect(props.onUpdateTerm).toHaveBeenCalledWith(adapter.id, saved);
      else expect(props.onUpdateTerm).not.toHaveBeenCalled();
      expect(document.querySelectorAll(`[data-term-key='${adapter.id}'] input`)).toHaveLength(0);
      expect(props.onClose).not.toHaveBeenCalled();
    });
  });

  it("exports every term, filters notwithstanding, and shows where it was saved", async () => {
    answer = "/home/u/Glossary.xlsx";
    renderManager();
    fireEvent.change(screen.getByPlaceholderText("Search terms..."), { target: { value: "seal" } });
    await act(async () => fireEvent.click(button("Export Glossary (.xlsx)")));
    expect(calls).toEqual([
      {
        name: "export_glossary_workbook",
        args: {
          sourceHeader: "English",
          targetHeader: "German (Germany)",
          rows: [
            ["pump", "elektrische[rnms]? Pumpe|Pumpe"],
            ["valve|valves", "Ventil"],
            ["seal", "Dichtung"],
          ],
        },
      },
    ]);
    expect(document.querySelector("[data-glossary-saved]")!.textContent).toContain("/home/u/Glossary.xlsx");
    await act(async () => fireEvent.click(button("Open folder")));
    expect(calls.at(-1)).toEqual({ name: "open_export_folder", args: { filePath: "/home/u/Glossary.xlsx" } });
  });

  it("offers the one-click conversion on the German side, with a direction choice only when both are German", () => {
    const german = renderManager({ sourceLang: "de-DE", targetLang: "zh" });
    fireEvent.click(button("One-click regex"));
    expect(document.querySelector("[data-german-preview]")).not.toBeNull();
    expect(screen.queryByText("Process: ")).toBeNull();
    german.view.unmount();
    renderManager({ sourceLang: "de", targetLang: "DE-at" });
    fireEvent.click(button("One-click regex"));
    expect((screen.getByRole("combobox", { name: /Process/ }) as HTMLSelectElement).value).toBe("target");
    renderManager({ sourceLang: "en", targetLang: "zh" }).view.unmount();
  });

  it("the one-click panel applies the ready rows and highlights them after closing", () => {
    vi.useFakeTimers();
    const onApply = vi.fn();
    renderManager({
      sourceLang: "en",
      targetLang: "de",
      terminology: [{ id: "t1", source: "method", target: "Verfahren zur Herstellung einer Platte", fileId: "f", fileName: "g" }],
      onApplyGermanPatterns: onApply,
    });
    fireEvent.click(button("One-click regex"));
    // Escape in a hand edit drops the edit only; the panel stays open.
    fireEvent.click(document.querySelector(".sorvantide-german-body")!);
    fireEvent.change(document.querySelector(".sorvantide-german-edit")!, { target: { value: "broken(" } });
    fireEvent.keyDown(window, { key: "Escape" });
    expect(document.querySelector(".sorvantide-german-edit")).toBeNull();
    expect(document.querySelector("[data-german-preview]")).not.toBeNull();
    fireEvent.click(button("Apply 1 rules"));
    expect(onApply).toHaveBeenCalledWith([
      {
        id: "t1",
        text: "Verfahren zur Herstellung einer Platte",
        replacementText: "Verfahren(?:s|e[sn]?)? zur Herstellung (?:einer|der) Platte",
        side: "target",
        pattern: wrapTermPattern("Verfahren(?:s|e[sn]?)? zur Herstellung (?:einer|der) Platte"),
      },
    ]);
    expect(button("Applied")).toBeTruthy();
    act(() => vi.advanceTimersByTime(260));
    expect(document.querySelector("[data-german-preview]")).toBeNull();
    expect(document.querySelector("[data-term-key='t1']")!.className).toContain("sorvantide-glossary-regex-flash");
    act(() => vi.advanceTimersByTime(2600));
    expect(document.querySelector("[data-term-key='t1']")!.className).not.toContain("sorvantide-glossary-regex-flash");
  });
});

describe("useGlossary", () => {
  const localRun = { isLocalAnalyzing: false, canRerun: true, rerun: vi.fn() };
  const clearError = vi.fn();
  const setup = () =>
    renderHook(() => useGlossary({ uiLang: "en", sourceLang: "en", targetLang: "de", documentKey: "doc", localRun, clearError }));

  beforeEach(() => {
    toasts.length = 0;
    localRun.rerun.mockClear();
  });

  it("adds manual terms in front, removes a file with exactly its terms, and re-runs after a plain edit only", async () => {
    const { result } = setup();
    act(() => result.current.addManualTerm({ source: " gasket ", target: " Dichtring ", note: "n" }));
    const manual = result.current.terminology[0];
    expect(manual).toMatchObject({ source: "gasket", target: "Dichtring", note: "n", fileId: "manual", fileName: "Manually Added" });
    expect(manual.id).toMatch(/^manual_\d+_[0-9a-z]{5}$/);

    act(() => result.current.updateTerm(manual.id, { source: "gasket", target: "Dichtring?" }));
    expect(localRun.rerun).not.toHaveBeenCalled();
    act(() => result.current.updateTerm(manual.id, { source: "gasket", target: "Dichtungsring" }));
    expect(localRun.rerun).toHaveBeenCalledTimes(1);
    expect(result.current.terminology[0].note).toBeUndefined();

    act(() => result.current.removeTermFile("no-such-file"));
    expect(result.current.terminology).toHaveLength(1);
    act(() => result.current.deleteTerm(manual.id));
    expect(result.current.terminology).toHaveLength(0);
  });

  it("opens the manager on the finding's term whose target is the clicked candidate, or says it is gone", () => {
    const { result } = setup();
    act(() => result.current.addManualTerm({ source: "pump", target: "Pumpe" }));
    act(() => result.current.addManualTerm({ source: "pump", target: "Förderpumpe" }));
    const [second, first] = result.current.terminology;
    const issue = { terminologyIds: [first.id, second.id] } as QAIssue;
    act(() => result.current.openTermForEdit(issue, "Pumpe"));
    expect(result.current.managerOpen).toBe(true);
    expect(result.current.focusRequest).toEqual({ ids: [first.id], sequence: 1 });
    act(() => result.current.openTermForEdit(issue, "Kreiselpumpe"));
    expect(result.current.focusRequest).toEqual({ ids: [second.id, first.id], sequence: 2 });
    act(() => result.current.openTermForEdit({ terminologyIds: ["gone"] } as QAIssue, "x"));
    expect(toasts).toEqual([{ kind: "info", text: "The term has been removed. Run local checks again." }]);
    act(() => result.current.openManager());
    expect(result.current.focusRequest).toBeNull();
  });

  it("a second import while one runs changes nothing", async () => {
    answer = new Promise(() => {});
    const { result } = setup();
    let first: Promise<void> | undefined;
    act(() => {
      first = result.current.importGlossaryFiles([{ kind: "spreadsheet", name: "a.csv", nativePath: "/a.csv" }]);
    });
    await act(async () => result.current.importGlossaryFiles([{ kind: "spreadsheet", name: "b.csv", nativePath: "/b.csv" }]));
    expect(toasts).toEqual([{ kind: "info", text: "A glossary import is already running" }]);
    expect(clearError).toHaveBeenCalledTimes(1);
    expect(result.current.importProgress).toEqual({ fileName: "a.csv" });
    expect(calls.filter((c) => c.name === "import_glossary_spreadsheet").map((c) => [c.args.path, c.args.languages])).toEqual([
      ["/a.csv", ["en", "de"]],
    ]);
    void first;
  });
});

describe("GermanVariantsPreview", () => {
  const previewTerms: TermEntry[] = [
    { id: "r", source: "a", target: "Verfahren zur Herstellung einer Platte", fileId: "f", fileName: "g" },
    { id: "v", source: "b", target: "Gehäuse der Pumpe", fileId: "f", fileName: "g" },
    { id: "p", source: "c", target: "elektrische Welle", germanTargetPattern: wrapTermPattern("elektrische[rnms]? Welle"), fileId: "f", fileName: "g" },
    { id: "w", source: "d", target: "Pumpe", fileId: "f", fileName: "g" },
  ];
  const summary = () => document.querySelector("[data-german-summary]")!.textContent;

  it("counts ready, review and skipped terms; select all confirms review rows; a broken hand edit cannot be applied", async () => {
    const { GermanVariantsPreview } = await import("./GermanVariantsPreview");
    const onApply = vi.fn();
    render(<GermanVariantsPreview terms={previewTerms} side="target" onApply={onApply} uiLang="en" />);
    expect(summary()).toBe("Process German Target terms; applying replaces them with the previewed regex. Ready 1 · Review 1 · Skipped 2");
    expect([...document.querySelectorAll("[data-german-row]")].map((row) => row.getAttribute("data-german-row"))).toEqual(["r", "v"]);
    expect(screen.getByText("Review required")).toBeTruthy();

    fireEvent.click(button("Select all"));
    expect(summary()).toContain("Ready 2 · Review 0");
    expect(button("Deselect all")).toBeTruthy();

    fireEvent.click(document.querySelectorAll<HTMLElement>(".sorvantide-german-body")[1]);
    const field = document.querySelector<HTMLInputElement>(".sorvantide-german-edit")!;
    fireEvent.change(field, { target: { value: "Gehäuse(" } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(screen.getByText("Invalid regex")).toBeTruthy();
    fireEvent.click(button("Apply 1 rules"));
    expect(onApply).toHaveBeenCalledWith([expect.objectContaining({ id: "r", side: "target" })]);
    expect((button("Applied") as HTMLButtonElement).disabled).toBe(true);
  });
});
