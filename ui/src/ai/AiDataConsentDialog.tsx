// The data notice before the first AI review of a service: what stays on the computer,
// what goes to which service, and an agreement box that enables the confirm button.
import { useId, useRef, useState } from "react";
import { AlertTriangle } from "lucide-react";
import { isUiLanguage } from "../i18n";
import { useDialogKeys } from "../whitelist/useDialogKeys";
import type { AiConsentService } from "./consent";
import { aiConsentTexts } from "./consentTexts";

export interface AiDataConsentDialogProps {
  service: AiConsentService;
  uiLang: string;
  onCancel: () => void;
  onConfirm: () => void;
}

export function AiDataConsentDialog({ service, uiLang, onCancel, onConfirm }: AiDataConsentDialogProps) {
  const lang = isUiLanguage(uiLang) ? uiLang : "en";
  const t = aiConsentTexts[lang];
  const [agreed, setAgreed] = useState(false);
  const dialog = useRef<HTMLDivElement>(null);
  useDialogKeys(dialog, onCancel);
  const titleId = useId();
  const joiner = lang === "zh" || lang === "ja" ? "、" : ", ";
  return (
    <div className="fixed inset-0 z-[100] flex items-center justify-center bg-black/40" data-guide-modal>
      <div
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="flex max-h-[90vh] w-[560px] max-w-[92vw] flex-col gap-3 overflow-y-auto rounded-xl bg-white p-5 text-sm text-[#141414] shadow-xl"
        data-ai-consent-dialog
      >
        <header>
          <h2 id={titleId} className="text-base font-semibold">
            {t.title}
          </h2>
          <p className="text-black/70">{t.intro}</p>
        </header>
        <section className="rounded-lg bg-black/[0.03] p-3">
          <h3 className="font-semibold">{t.localTitle}</h3>
          <p className="text-black/70">{t.localBody}</p>
        </section>
        <section className="rounded-lg bg-amber-50 p-3">
          <h3 className="flex items-center gap-1 font-semibold">
            <AlertTriangle size={14} aria-hidden className="text-amber-600" />
            {t.aiTitle}
          </h3>
          <p>
            {t.aiBody}{" "}
            {t.payload.map((item, index) => (
              <span key={item}>
                {index > 0 && joiner}
                <strong>{item}</strong>
              </span>
            ))}
          </p>
          <p className="mt-1 text-black/70">{t.warning}</p>
        </section>
        <section className="rounded-lg border border-black/10 p-3">
          <h3 className="font-semibold">{t.service}</h3>
          <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1">
            <dt className="text-black/60">{t.platform}</dt>
            <dd data-consent-platform>{service.label}</dd>
            {service.model !== "" && (
              <>
                <dt className="text-black/60">{t.model}</dt>
                <dd data-consent-model>{service.model}</dd>
              </>
            )}
            {service.endpoint !== "" && (
              <>
                <dt className="text-black/60">{t.endpoint}</dt>
                <dd className="break-all" data-consent-endpoint>
                  {service.endpoint}
                </dd>
              </>
            )}
          </dl>
        </section>
        <p className="text-black/70">{t.policy}</p>
        <footer className="flex flex-col gap-2 border-t border-black/10 pt-3">
          <label className="flex items-start gap-2">
            <input type="checkbox" checked={agreed} onChange={(event) => setAgreed(event.target.checked)} data-consent-agree />
            <span>{t.agree}</span>
          </label>
          <p className="text-xs text-black/60">{t.remember}</p>
          <div className="flex justify-end gap-2">
            <button type="button" className="rounded-md border border-black/20 px-3 py-1" onClick={onCancel}>
              {t.cancel}
            </button>
            <button
              type="button"
              disabled={!agreed}
              className="rounded-md bg-[#141414] px-3 py-1 text-white disabled:opacity-40"
              onClick={onConfirm}
              data-consent-confirm
            >
              {t.confirm}
            </button>
          </div>
        </footer>
      </div>
    </div>
  );
}
