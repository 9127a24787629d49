// Searchable language picker: a button that opens a filtered list of languages.
import { Check, ChevronDown } from "lucide-react";
import { useCallback, useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { createPortal } from "react-dom";
import { filterLanguageOptions, languageOptions, normalizeLanguageCode, pickerLanguageName } from "./languages";
import { LANGUAGE_LIST_RULE } from "./pickerGeometry";
import { usePlacedList } from "./usePlacedList";

export interface LanguageComboboxProps {
  value: string;
  onChange: (code: string) => void;
  ariaLabel: string;
  allowedCodes?: string[];
}

export function LanguageCombobox({ value, onChange, ariaLabel, allowedCodes }: LanguageComboboxProps) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const buttonRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const listId = useId();

  const options = useMemo(() => {
    const all = languageOptions("en");
    if (!allowedCodes) return all;
    const allowed = new Set(allowedCodes.map(normalizeLanguageCode));
    return all.filter((o) => allowed.has(o.code));
  }, [allowedCodes]);
  const shown = useMemo(() => filterLanguageOptions(options, search), [options, search]);

  const close = useCallback(() => setOpen(false), []);
  const closeToButton = useCallback(() => {
    setOpen(false);
    buttonRef.current?.focus();
  }, []);
  const placement = usePlacedList(open, buttonRef, listRef, LANGUAGE_LIST_RULE, close);

  const listShown = placement !== null;
  useEffect(() => {
    if (listShown) searchRef.current?.focus();
  }, [listShown]);

  const pick = (code: string) => {
    onChange(code);
    setOpen(false);
    setSearch("");
  };

  const onListKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape" || event.key === "Tab") {
      if (event.key === "Escape") event.preventDefault();
      event.stopPropagation();
      closeToButton();
    }
  };

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        aria-label={ariaLabel}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        className="flex w-full items-center justify-between gap-2 rounded-md border border-black/10 bg-white/70 px-2.5 py-1.5 text-left text-sm"
        onClick={() => {
          setSearch("");
          setOpen((o) => !o);
        }}
      >
        <span className="truncate">{value ? pickerLanguageName(value, "en") : ariaLabel}</span>
        <ChevronDown size={14} aria-hidden />
      </button>
      {placement &&
        createPortal(
          <div
            ref={listRef}
            className="fixed z-50 flex flex-col overflow-hidden rounded-md border border-black/10 bg-white shadow-lg"
            style={{ left: placement.left, top: placement.top, width: placement.width, maxHeight: placement.maxHeight }}
            onKeyDown={onListKeyDown}
          >
            <input
              ref={searchRef}
              aria-label={`${ariaLabel} search`}
              placeholder="Type to filter…"
              className="border-b border-black/10 px-2.5 py-1.5 text-sm outline-none"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter" && shown.length > 0) {
                  e.preventDefault();
                  pick(shown[0].code);
                }
              }}
            />
            <div id={listId} role="listbox" aria-label={ariaLabel} className="min-h-0 flex-1 overflow-y-auto py-1">
              {shown.map((option) => {
                const selected = option.code === normalizeLanguageCode(value);
                return (
                  <button
                    key={option.code}
                    type="button"
                    role="option"
                    aria-selected={selected}
                    className="flex w-full items-center justify-between px-2.5 py-1 text-left text-sm hover:bg-black/5"
                    onClick={() => pick(option.code)}
                  >
                    <span>{option.name}</span>
                    {selected && <Check size={14} aria-hidden />}
                  </button>
                );
              })}
            </div>
          </div>,
          document.body,
        )}
    </>
  );
}
