import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const toasts: { kind: string; text: string }[] = [];
vi.mock("sonner", () => ({
  toast: {
    success: (text: string) => toasts.push({ kind: "success", text }),
    error: (text: string) => toasts.push({ kind: "error", text }),
  },
}));

const { WhitelistEntryEditor } = await import("./WhitelistEntryEditor");
const { WhitelistManagerDialog } = await import("./WhitelistManagerDialog");
import type { WhitelistEntry } from "./model";

afterEach(cleanup);

const related: WhitelistEntry = { rule: "uppercase-missing", expression: "RELATED", language: "en" };

describe("WhitelistEntryEditor", () => {
  it("widens the phrase with the words around the expression and saves it", async () => {
    const onSave = vi.fn(async () => true);
    const onClose = vi.fn();
    render(
      <WhitelistEntryEditor entry={related} text="CROSS-REFERENCE TO RELATED APPLICATIONS AND PATENTS" index={19} uiLang="en" onSave={onSave} onClose={onClose} />,
    );
    const phrase = () => screen.getByTestId("whitelist-phrase").textContent;
    expect(screen.getAllByRole("button", { pressed: false }).map((b) => b.textContent)).toEqual(["CROSS", "REFERENCE", "TO", "APPLICATIONS", "AND", "PATENTS"]);
    fireEvent.click(screen.getByRole("button", { name: "AND" }));
    expect(phrase()).toBe("RELATED APPLICATIONS AND");
    fireEvent.click(screen.getByRole("button", { name: "AND" }));
    expect(phrase()).toBe("RELATED");
    fireEvent.click(screen.getByRole("button", { name: "TO" }));
    fireEvent.click(screen.getByRole("button", { name: "APPLICATIONS" }));
    expect(phrase()).toBe("TO RELATED APPLICATIONS");
    fireEvent.click(screen.getAllByRole("button", { name: "Add to whitelist" })[0]);
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onSave).toHaveBeenCalledWith({ ...related, expression: "TO RELATED APPLICATIONS" });
  });

  it("waits for the practice phrase and closes on Escape", () => {
    const onClose = vi.fn();
    render(
      <WhitelistEntryEditor entry={related} text="RELATED APPLICATIONS" uiLang="en" onSave={async () => true} onClose={onClose} previewOnly practicePhrase="RELATED APPLICATIONS" />,
    );
    expect(screen.getByText("Guide practice: nothing will be saved to the whitelist.")).toBeTruthy();
    const add = screen.getAllByRole("button", { name: "Add to whitelist" })[0] as HTMLButtonElement;
    expect(add.disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "APPLICATIONS" }));
    expect(add.disabled).toBe(false);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(onClose).toHaveBeenCalled();
  });
});

describe("WhitelistManagerDialog", () => {
  const entries: WhitelistEntry[] = [
    related,
    { rule: "untranslated", expression: "Hello world" },
    { rule: "lt-typos", expression: "Zeugs", language: "de", categoryName: "Mögliche Tippfehler" },
  ];
  beforeEach(() => void (toasts.length = 0));

  const renderManager = (overrides: Partial<Parameters<typeof WhitelistManagerDialog>[0]> = {}) => {
    const props = {
      uiLang: "en",
      entries,
      onAdd: vi.fn(async () => true),
      onDelete: vi.fn(),
      onClose: vi.fn(),
      onLanguageChange: vi.fn(),
      onImport: vi.fn(async (incoming: WhitelistEntry[]) => ({ entries: [...entries, ...incoming], added: incoming.length, duplicates: 0 })),
      targetLanguage: "de-DE",
      sourceLanguage: "en-US",
      ...overrides,
    };
    render(<WhitelistManagerDialog {...props} />);
    return props;
  };

  it("lists each tab's entries, filters them and asks for a language where one is missing", () => {
    const props = renderManager();
    expect(screen.getByRole("tab", { name: "Local (2)" })).toBeTruthy();
    expect(screen.getByText("Language required to activate")).toBeTruthy();
    fireEvent.change(screen.getAllByLabelText("Language")[0], { target: { value: "en" } });
    expect(props.onLanguageChange).toHaveBeenCalledWith(entries[1], "en");
    fireEvent.change(screen.getByLabelText("Search entries"), { target: { value: "zzz" } });
    expect(screen.getByText("No matching entries.")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "LanguageTool (1)" }));
    expect(screen.getByText("Zeugs")).toBeTruthy();
    expect(screen.getByText("Mögliche Tippfehler")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Delete" }));
    expect(props.onDelete).toHaveBeenCalledWith(entries[2]);
  });

  it("adds under the document's language and refuses an entry that exists", async () => {
    const props = renderManager();
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    fireEvent.change(screen.getByLabelText("Rule"), { target: { value: "uppercase-missing" } });
    expect((screen.getAllByLabelText("Language")[0] as HTMLSelectElement).value).toBe("en");
    fireEvent.change(screen.getByLabelText("Expression"), { target: { value: " RELATED " } });
    expect(screen.getByText("Already in the ignore list")).toBeTruthy();
    const submit = screen.getAllByRole("button", { name: "Add" }).find((b) => b.getAttribute("type") === "submit") as HTMLButtonElement;
    expect(submit.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Expression"), { target: { value: "NASA" } });
    fireEvent.click(submit);
    await waitFor(() => expect(props.onAdd).toHaveBeenCalledWith({ rule: "uppercase-missing", expression: "NASA", language: "en" }));
    await waitFor(() => expect((screen.getByLabelText("Expression") as HTMLInputElement).value).toBe(""));
  });

  it("imports a file and reports bad or oversized files with one message", async () => {
    const props = renderManager();
    const input = screen.getByTestId("whitelist-import-file");
    const file = (text: string) => new File([text], "list.json", { type: "application/json" });
    fireEvent.change(input, { target: { files: [file(JSON.stringify([{ rule: "untranslated", expression: "New", language: "en" }]))] } });
    await waitFor(() => expect(toasts).toEqual([{ kind: "success", text: "Added 1 entries; skipped 0 duplicates" }]));
    expect(props.onImport).toHaveBeenCalledWith([{ rule: "untranslated", expression: "New", language: "en" }]);

    toasts.length = 0;
    fireEvent.change(input, { target: { files: [file(JSON.stringify({ format: "other", version: 1, entries: [] }))] } });
    fireEvent.change(input, { target: { files: [file(" ".repeat(2 * 1024 * 1024 + 1))] } });
    const failure = { kind: "error", text: "Could not import the whitelist. Check the JSON file and try again." };
    await waitFor(() => expect(toasts).toEqual([failure, failure]));
    expect(props.onImport).toHaveBeenCalledTimes(1);
  });
});
