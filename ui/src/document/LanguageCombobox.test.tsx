import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { LanguageCombobox } from "./LanguageCombobox";

describe("LanguageCombobox", () => {
  it("lists the allowed languages, picks with Enter and closes with Escape", () => {
    const onChange = vi.fn();
    render(<LanguageCombobox value="de" onChange={onChange} ariaLabel="Target language" allowedCodes={["de-DE", "fr"]} />);
    const button = screen.getByRole("button", { name: "Target language" });
    expect(button.textContent).toContain("German");
    fireEvent.click(button);
    expect(screen.getAllByRole("option").map((o) => o.textContent)).toEqual(["French", "German"]);
    const search = screen.getByLabelText("Target language search");
    expect(document.activeElement).toBe(search);
    fireEvent.change(search, { target: { value: "fr" } });
    fireEvent.keyDown(search, { key: "Enter" });
    expect(onChange).toHaveBeenCalledWith("fr");
    expect(screen.queryByRole("listbox")).toBeNull();

    fireEvent.click(button);
    act(() => {
      fireEvent.keyDown(screen.getByLabelText("Target language search"), { key: "Escape" });
    });
    expect(screen.queryByRole("listbox")).toBeNull();
    expect(document.activeElement).toBe(button);
  });
});
