// A searchable model list with free entry: the recommended entries first, all on demand,
// prefix matches before other matches, and any typed name usable as a custom model.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import { createPortal } from "react-dom";
import { ChevronDown, X } from "lucide-react";
import { formatLocalizedText, localizeText } from "../i18n";

export interface ModelComboboxProps {
  uiLang: string;
  value: string;
  onChange: (value: string) => void;
  models: string[];
  placeholder?: string;
  disabled?: boolean;
  topCount?: number;
}

/** Entries that begin with the query, then entries that contain it elsewhere (case ignored). */
export function filterModels(models: readonly string[], query: string): string[] {
  const q = query.trim().toLowerCase();
  if (q === "") return [...models];
  const starts = models.filter((model) => model.toLowerCase().startsWith(q));
  const contains = models.filter((model) => !model.toLowerCase().startsWith(q) && model.toLowerCase().includes(q));
  return [...starts, ...contains];
}

function placeList(input: HTMLElement): CSSProperties {
  const rect = input.getBoundingClientRect();
  const width = Math.max(rect.width, 280);
  const left = Math.min(Math.max(rect.left, 8), Math.max(8, window.innerWidth - width - 8));
  const top = rect.bottom + 4;
  const room = window.innerHeight - top - 16;
  return { position: "fixed", left, top, width, maxHeight: Math.min(Math.max(room, 160), 320) };
}

export function ModelCombobox({ uiLang, value, onChange, models, placeholder, disabled, topCount = 5 }: ModelComboboxProps) {
  const say = (zh: string, en: string) => localizeText(uiLang, zh, en);
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [showAll, setShowAll] = useState(false);
  const [highlight, setHighlight] = useState(-1);
  const [style, setStyle] = useState<CSSProperties>({});
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);

  const trimmed = query.trim();
  const entries = useMemo(() => {
    if (trimmed !== "") return filterModels(models, trimmed);
    if (showAll) return [...models];
    const top = models.slice(0, topCount);
    return value && !top.includes(value) ? [value, ...top.slice(0, Math.max(topCount - 1, 0))] : top;
  }, [models, trimmed, showAll, topCount, value]);
  const customOption = trimmed !== "" && !models.some((model) => model.toLowerCase() === trimmed.toLowerCase());
  const optionCount = entries.length + (customOption ? 1 : 0);

  const pick = (next: string) => {
    onChange(next);
    setQuery("");
    setOpen(false);
    setHighlight(-1);
  };

  useLayoutEffect(() => {
    if (!open || !inputRef.current) return;
    const place = () => inputRef.current && setStyle(placeList(inputRef.current));
    place();
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    return () => {
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
    };
  }, [open]);

  // A press outside the input and the list commits a typed name, then closes.
  const latest = useRef({ query, value, onChange });
  latest.current = { query, value, onChange };
  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      const target = event.target as Node;
      if (inputRef.current?.parentElement?.contains(target) || listRef.current?.contains(target)) return;
      const typed = latest.current.query.trim();
      if (typed !== "" && typed !== latest.current.value) latest.current.onChange(typed);
      setQuery("");
      setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    return () => document.removeEventListener("mousedown", onDown);
  }, [open]);

  const onKeyDown = (event: React.KeyboardEvent<HTMLInputElement>) => {
    if (!open) {
      if (event.key === "ArrowDown" || event.key === "Enter") {
        event.preventDefault();
        setOpen(true);
      }
      return;
    }
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (optionCount === 0) return;
      const step = event.key === "ArrowDown" ? 1 : -1;
      setHighlight((at) => (at < 0 ? (step > 0 ? 0 : optionCount - 1) : (at + step + optionCount) % optionCount));
    } else if (event.key === "Enter") {
      event.preventDefault();
      if (highlight >= 0 && highlight < entries.length) pick(entries[highlight]);
      else if (highlight === entries.length && customOption) pick(trimmed);
      else if (customOption) pick(trimmed);
      else if (trimmed !== "") pick(entries[0] ?? trimmed);
    } else if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      setQuery("");
      setOpen(false);
    }
  };

  const header =
    trimmed !== ""
      ? `${say("匹配", "Matches")} (${entries.length})`
      : showAll
        ? formatLocalizedText(uiLang, "全部模型 ({0})", "All models ({0})", models.length)
        : formatLocalizedText(uiLang, "推荐 ({0})", "Recommended ({0})", Math.min(topCount, models.length));

  const list = open
    ? createPortal(
        <div
          ref={listRef}
          data-sorvantide-combobox
          role="listbox"
          style={style}
          className="z-[200] overflow-y-auto rounded-md border border-black/15 bg-white text-xs text-[#141414] shadow-lg"
        >
          <div className="flex items-center justify-between px-2 py-1 text-[10px] uppercase text-black/50">
            <span>{header}</span>
            {trimmed === "" && models.length > topCount && (
              <button type="button" className="normal-case text-blue-700" onMouseDown={(e) => e.preventDefault()} onClick={() => setShowAll((all) => !all)}>
                {showAll
                  ? formatLocalizedText(uiLang, "仅显示前 {0} 个推荐", "Show top {0} recommendations", topCount)
                  : formatLocalizedText(uiLang, "显示全部 {0} 个模型", "Show all {0} models", models.length)}
              </button>
            )}
          </div>
          {trimmed === "" && !showAll && models.length > topCount && (
            <div className="px-2 pb-1 text-[10px] text-black/40">{say("输入以搜索任意模型", "Type to search any model")}</div>
          )}
          {entries.map((model, index) => (
            <div
              key={model}
              role="option"
              aria-selected={model === value}
              className={`flex cursor-pointer items-center justify-between px-2 py-1 ${index === highlight ? "bg-black/10" : "hover:bg-black/5"}`}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => pick(model)}
            >
              <span className="truncate">{model}</span>
              <span className="flex gap-1 text-[9px]">
                {trimmed === "" && !showAll && index < topCount && <span className="rounded bg-orange-100 px-1 text-orange-700">HOT</span>}
                {model === value && <span className="text-green-700">{say("已选择", "Selected")}</span>}
              </span>
            </div>
          ))}
          {customOption && (
            <div
              role="option"
              aria-selected={false}
              className={`cursor-pointer px-2 py-1 ${highlight === entries.length ? "bg-black/10" : "hover:bg-black/5"}`}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => pick(trimmed)}
              data-custom-model-option
            >
              {say("使用自定义模型：", "Use custom model: ")}
              <strong>{trimmed}</strong>
            </div>
          )}
          {entries.length === 0 && !customOption && (
            <div className="px-2 py-1 text-black/50">{say("没有匹配的模型。按 Enter 使用输入的名称。", "No matching models. Press Enter to use the entered name.")}</div>
          )}
        </div>,
        document.body,
      )
    : null;

  return (
    <div className="relative flex items-center">
      <input
        ref={inputRef}
        type="text"
        role="combobox"
        aria-expanded={open}
        disabled={disabled}
        value={open ? query : value}
        placeholder={open ? say("搜索模型或输入自定义名称...", "Search models or enter a custom name...") : placeholder || say("搜索或输入模型名称...", "Search or enter a model name...")}
        className="w-full rounded-md border border-black/20 px-2 py-1 pr-12 text-xs"
        onFocus={() => setOpen(true)}
        onChange={(event) => {
          setQuery(event.target.value);
          setHighlight(-1);
          setOpen(true);
        }}
        onKeyDown={onKeyDown}
        data-model-input
      />
      {value !== "" && !disabled && (
        <button
          type="button"
          title={say("清除模型名称", "Clear model name")}
          className="absolute right-6 text-black/40"
          onClick={() => {
            onChange("");
            setOpen(true);
            inputRef.current?.focus();
          }}
        >
          <X size={12} aria-hidden />
        </button>
      )}
      <button type="button" aria-hidden tabIndex={-1} className="absolute right-1 text-black/40" disabled={disabled} onClick={() => setOpen((o) => !o)}>
        <ChevronDown size={12} />
      </button>
      {list}
    </div>
  );
}
