// Stands in for the check page until the review workspace lands: it owns the interface
// language like the real page will, and shows the empty state.
import { resultsTexts, useUiLanguage } from "../i18n";
import { CheckHeader } from "./CheckHeader";
import type { CheckPageSlotProps } from "./checkPageSlot";

export function CheckPagePlaceholder({ guideWorkspace }: CheckPageSlotProps) {
  const [uiLang, setUiLang] = useUiLanguage();
  const texts = resultsTexts[uiLang];
  return (
    <div className="flex h-full flex-col bg-[#E4E3E0] text-[#141414]" data-guide-workspace-page={guideWorkspace || undefined}>
      <CheckHeader uiLang={uiLang} setUiLang={setUiLang} onClearAll={() => {}} />
      <main className="flex min-h-0 flex-1 flex-col items-center justify-center gap-1 text-center">
        <p className="text-sm font-semibold">{texts.noSegments}</p>
        <p className="text-xs text-[#141414]/60">{texts.uploadHint}</p>
      </main>
    </div>
  );
}
