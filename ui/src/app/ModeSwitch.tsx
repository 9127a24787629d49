// The header's two-tab mode switch. Only Check mode exists; "AI Translation" says so.
import { Languages, ShieldCheck } from "lucide-react";
import { motion } from "motion/react";
import { toast } from "sonner";
import type { UiLanguage } from "../i18n";
import { useReducedMotion } from "../shell/motionPreference";
import { mergeClassNames } from "../styles/classNames";

export type WorkspaceMode = "translate" | "check";

export const modeSwitchTexts: Record<UiLanguage, { translate: string; check: string; comingSoon: string }> = {
  zh: { translate: "AI 翻译", check: "AI 检查", comingSoon: "敬请期待" },
  en: { translate: "AI Translation", check: "AI Check", comingSoon: "Coming soon" },
  de: { translate: "KI-Übersetzung", check: "KI-Prüfung", comingSoon: "Demnächst verfügbar" },
  ja: { translate: "AI 翻訳", check: "AI チェック", comingSoon: "近日公開" },
  ko: { translate: "AI 번역", check: "AI 검사", comingSoon: "곧 제공 예정" },
  fr: { translate: "Traduction IA", check: "Vérification IA", comingSoon: "Bientôt disponible" },
  es: { translate: "Traducción IA", check: "Revisión IA", comingSoon: "Próximamente" },
};

const THUMB_SPRING = { type: "spring", stiffness: 520, damping: 23, mass: 0.58 } as const;

export interface ModeSwitchProps {
  activeMode: WorkspaceMode;
  language: UiLanguage;
  onModeChange: (mode: WorkspaceMode) => void;
  translateDisabled: boolean;
}

export function ModeSwitch({ activeMode, language, onModeChange, translateDisabled }: ModeSwitchProps) {
  const reducedMotion = useReducedMotion();
  const texts = modeSwitchTexts[language] ?? modeSwitchTexts.en;
  const tabs = [
    { mode: "translate" as const, label: texts.translate, Icon: Languages, disabled: translateDisabled },
    { mode: "check" as const, label: texts.check, Icon: ShieldCheck, disabled: false },
  ];

  const choose = (mode: WorkspaceMode, disabled: boolean) => {
    if (disabled) {
      toast.info(texts.comingSoon, { id: "mode-switch-coming-soon" });
      return;
    }
    if (mode !== activeMode) onModeChange(mode);
  };

  return (
    <div
      role="tablist"
      aria-label="Sorvantide mode"
      className="relative grid h-8 w-[208px] grid-cols-2 rounded-md border border-[#141414]/20 bg-[#D8D6D1] p-0.5 shadow-[inset_0_1px_2px_rgba(20,20,20,0.18)]"
    >
      <motion.div
        aria-hidden
        className="absolute top-0.5 bottom-0.5 left-0.5 w-[calc(50%-2px)] rounded-[5px] bg-[#4C78A8] shadow-[0_2px_0_#365F8B,0_4px_9px_rgba(54,95,139,0.24),inset_0_1px_0_rgba(255,255,255,0.28)]"
        initial={false}
        animate={{ x: activeMode === "check" ? "100%" : "0%" }}
        transition={reducedMotion ? { duration: 0 } : THUMB_SPRING}
      />
      {tabs.map(({ mode, label, Icon, disabled }) => {
        const selected = mode === activeMode;
        return (
          <button
            key={mode}
            type="button"
            role="tab"
            aria-selected={selected}
            aria-disabled={disabled || undefined}
            onClick={() => choose(mode, disabled)}
            className={mergeClassNames(
              "relative z-10 flex items-center justify-center gap-1.5 rounded-[5px] text-[11px] font-semibold tracking-tight",
              selected ? "text-white" : "text-[#141414]/55",
              disabled && "text-[#141414]/40",
            )}
          >
            <Icon size={13} strokeWidth={2} aria-hidden />
            <span className="truncate">{label}</span>
          </button>
        );
      })}
    </div>
  );
}
