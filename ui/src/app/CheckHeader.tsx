// The check page's header: mode switch on the left; AI settings, "clear all" and the
// interface language on the right.
import type { ReactNode } from "react";
import { Trash2 } from "lucide-react";
import { localizeText, UiLanguageSwitch, type UiLanguage } from "../i18n";
import { ModeSwitch } from "./ModeSwitch";

export interface CheckHeaderProps {
  /** Slot for the AI settings popover (its own feature); nothing is shown without it. */
  aiSettings?: ReactNode;
  uiLang: UiLanguage;
  setUiLang: (language: UiLanguage) => void;
  onClearAll: () => void;
}

const ignoreModeChange = () => {};

export function CheckHeader({ aiSettings, uiLang, setUiLang, onClearAll }: CheckHeaderProps) {
  return (
    <header className="relative z-40 flex h-12 shrink-0 items-center justify-between border-b border-[#141414]/20 bg-[#ECEBE8] px-4">
      <ModeSwitch activeMode="check" language={uiLang} onModeChange={ignoreModeChange} translateDisabled />
      <div className="flex items-center gap-3">
        {aiSettings}
        <button
          type="button"
          onClick={onClearAll}
          className="ui-motion-fast flex h-8 items-center gap-1.5 rounded-md border border-red-600/60 px-3 text-[11px] font-semibold text-red-700 transition-colors hover:bg-red-50"
        >
          <Trash2 size={13} aria-hidden />
          <span>{localizeText(uiLang, "清除所有内容", "Clear all content")}</span>
        </button>
        <UiLanguageSwitch value={uiLang} onChange={setUiLang} />
      </div>
    </header>
  );
}
