// The interface language picker of the check page header.
import { useRef, useState } from "react";
import { motion } from "motion/react";
import { Check, ChevronDown } from "lucide-react";
import { useClickOutside } from "../shell/useClickOutside";
import { MOTION_EASE } from "../shell/motionPresets";
import { useReducedMotion } from "../shell/motionPreference";
import { glassClassName, mergeClassNames } from "../styles/classNames";
import { UI_LANGUAGES, UI_LANGUAGE_LABELS, isUiLanguage, type UiLanguage } from "./uiLanguage";

export interface UiLanguageSwitchProps {
  value: UiLanguage;
  onChange: (language: UiLanguage) => void;
}

export function UiLanguageSwitch({ value, onChange }: UiLanguageSwitchProps) {
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const reducedMotion = useReducedMotion();
  useClickOutside(rootRef, open, () => setOpen(false));

  const currentLabel = isUiLanguage(value) ? UI_LANGUAGE_LABELS[value] : UI_LANGUAGE_LABELS.zh;

  return (
    <div ref={rootRef} className="relative">
      <button
        type="button"
        aria-label="Interface language"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((wasOpen) => !wasOpen)}
        className="ui-motion-fast relative flex h-8 w-[112px] items-center justify-center rounded-md border border-[#141414]/20 bg-[#F5F5F3] text-[10px] font-semibold text-[#141414] transition-colors hover:bg-[#FAF9F7]"
      >
        <span>{currentLabel}</span>
        <ChevronDown
          size={12}
          aria-hidden
          className={mergeClassNames("ui-motion-fast absolute right-2 transition-transform", open && "rotate-180")}
        />
      </button>
      {/* Only a fade-in: on a choice the menu goes at once, before the page redraws in the
          new language, so no half-faded frosted layer is left over the panel below it. */}
      {open && (
        <motion.div
          role="menu"
          aria-label="Interface languages"
          className={glassClassName("regular", "absolute top-full right-0 z-50 mt-1 w-[144px] rounded-lg p-1")}
          initial={reducedMotion ? { opacity: 0 } : { opacity: 0, y: -4 }}
          animate={{ opacity: 1, y: 0 }}
          transition={{ duration: reducedMotion ? 0 : 0.22, ease: MOTION_EASE }}
        >
          {UI_LANGUAGES.map((language) => {
            const checked = language === value;
            return (
              <button
                key={language}
                type="button"
                role="menuitemradio"
                aria-checked={checked}
                onClick={() => {
                  onChange(language);
                  setOpen(false);
                }}
                className={mergeClassNames(
                  "flex h-7 w-full items-center justify-between rounded-md px-2 text-left text-[11px] text-[#141414] hover:bg-[#141414]/5",
                  checked && "bg-[#141414]/5 font-semibold",
                )}
              >
                <span>{UI_LANGUAGE_LABELS[language]}</span>
                {checked && <Check size={12} aria-hidden className="opacity-65" />}
              </button>
            );
          })}
        </motion.div>
      )}
    </div>
  );
}
