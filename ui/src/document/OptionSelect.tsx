// A plain option picker (the translation domain): a button and a list under it.
import { Check, ChevronDown } from "lucide-react";
import { useCallback, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { OPTION_LIST_RULE } from "./pickerGeometry";
import { usePlacedList } from "./usePlacedList";

export interface SelectOption {
  value: string;
  label: string;
}

export interface OptionSelectProps {
  id: string;
  value: string;
  options: SelectOption[];
  onChange: (value: string) => void;
  ariaLabel: string;
}

export function OptionSelect({ id, value, options, onChange, ariaLabel }: OptionSelectProps) {
  const [open, setOpen] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const close = useCallback(() => setOpen(false), []);
  const placement = usePlacedList(open, buttonRef, listRef, OPTION_LIST_RULE, close);
  const current = options.find((o) => o.value === value);

  return (
    <>
      <button
        id={id}
        ref={buttonRef}
        type="button"
        aria-label={ariaLabel}
        aria-haspopup="listbox"
        aria-expanded={open}
        className="flex w-full items-center justify-between gap-2 rounded-md border border-black/10 bg-white/70 px-2.5 py-1.5 text-left text-sm"
        onClick={() => setOpen((o) => !o)}
      >
        <span className="truncate">{current ? current.label : value}</span>
        <ChevronDown size={14} aria-hidden />
      </button>
      {placement &&
        createPortal(
          <div
            ref={listRef}
            role="listbox"
            aria-label={ariaLabel}
            className="fixed z-50 overflow-y-auto rounded-md border border-black/10 bg-white py-1 shadow-lg"
            style={{ left: placement.left, top: placement.top, width: placement.width, maxHeight: placement.maxHeight }}
            onKeyDown={(e) => {
              if (e.key === "Escape") {
                e.preventDefault();
                e.stopPropagation();
                setOpen(false);
              }
            }}
          >
            {options.map((option) => {
              const selected = option.value === value;
              return (
                <button
                  key={option.value}
                  type="button"
                  role="option"
                  aria-selected={selected}
                  className={`flex w-full items-center justify-between px-2.5 py-1 text-left text-sm hover:bg-black/5 ${selected ? "font-semibold" : ""}`}
                  onClick={() => {
                    onChange(option.value);
                    setOpen(false);
                  }}
                >
                  <span>{option.label}</span>
                  {selected && <Check size={14} aria-hidden />}
                </button>
              );
            })}
          </div>,
          document.body,
        )}
    </>
  );
}
