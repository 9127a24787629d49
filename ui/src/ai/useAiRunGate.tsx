// The check page's way into an AI review: nothing starts while a run starts or runs, and
// the first run of a service waits for the user's agreement to the data notice. A
// confirmation after the document was closed or replaced starts nothing.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import type { Segment } from "../results/model";
import { AiDataConsentDialog } from "./AiDataConsentDialog";
import type { AiConfig } from "./config";
import { deriveConsentService, hasStoredConsent, storeConsent, type AiConsentService } from "./consent";

export interface AiRunGateInput {
  active: boolean;
  aiConfig: AiConfig;
  uiLang: string;
  /** The open document's version now; it changes when the document is closed or replaced. */
  documentVersion: () => number;
  segmentsCount: number;
  isAIAnalyzing: boolean;
  /** Starts the run (re-reads the file, narrows to the list). */
  startRun: (subset?: Segment[]) => Promise<void>;
}

interface PendingRequest {
  service: AiConsentService;
  customSegments?: Segment[];
  documentVersion: number;
}

export function useAiRunGate(input: AiRunGateInput): { requestAiRun: (subset?: Segment[]) => void; consentDialog: ReactNode } {
  const inputRef = useRef(input);
  inputRef.current = input;
  const agreed = useRef(new Set<string>());
  const starting = useRef(false);
  const [pending, setPending] = useState<PendingRequest | null>(null);
  const service = deriveConsentService(input.aiConfig);

  const requestAiRun = useCallback((subset?: Segment[]) => {
    const current = inputRef.current;
    if (!current.active || starting.current || current.isAIAnalyzing || current.segmentsCount === 0) return;
    if (subset && subset.length === 0) return;
    const now = deriveConsentService(current.aiConfig);
    if (!agreed.current.has(now.key) && !hasStoredConsent(now.key)) {
      setPending({ service: now, customSegments: subset, documentVersion: current.documentVersion() });
      return;
    }
    starting.current = true;
    void current.startRun(subset).finally(() => {
      starting.current = false;
    });
  }, []);

  // A change of service, or leaving the workspace, drops the question.
  useEffect(() => {
    if (pending && (!input.active || pending.service.key !== service.key)) setPending(null);
  }, [pending, input.active, service.key]);

  const onCancel = useCallback(() => setPending(null), []);
  const onConfirm = useCallback(() => {
    const request = pending;
    setPending(null);
    if (!request || request.documentVersion !== inputRef.current.documentVersion()) return;
    agreed.current.add(request.service.key);
    storeConsent(request.service.key);
    requestAiRun(request.customSegments);
  }, [pending, requestAiRun]);

  const consentDialog =
    pending && input.active && pending.service.key === service.key ? (
      <AiDataConsentDialog service={pending.service} uiLang={input.uiLang} onCancel={onCancel} onConfirm={onConfirm} />
    ) : null;
  return { requestAiRun, consentDialog };
}
