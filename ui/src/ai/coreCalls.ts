// The AI side's calls of the core. Provider requests leave the pages without a key: the
// core resolves the address, adds the key from the credential store and hands back the
// status and body. Aborting a request asks the core to drop it.
import { callCommand, isCommandError, rejectionMessage, type Invoke } from "../bridge";
import type { AiForwardAnswer, AiForwardRequest, AiTransport } from "./reviewRun";

export type ModelsSource = "custom" | "gemini" | "openrouter";

/** An error that keeps the core's code, status and retry hint. */
export class AiCommandError extends Error {
  code: string;
  status: number | null;
  retryable: boolean;
  constructor(message: string, code = "", status: number | null = null, retryable = false) {
    super(message);
    this.name = code === "timeout" ? "TimeoutError" : "AiCommandError";
    this.code = code;
    this.status = status;
    this.retryable = retryable;
  }
}

export function toAiError(reason: unknown, fallback = "AI request failed"): AiCommandError {
  if (reason instanceof AiCommandError) return reason;
  if (isCommandError(reason)) return new AiCommandError(reason.message || fallback, reason.code, reason.status ?? null, reason.retryable ?? false);
  const message = rejectionMessage(reason);
  return new AiCommandError(message || fallback);
}

function newRequestId(): string {
  return globalThis.crypto?.randomUUID?.() ?? `ai-${Date.now()}-${Math.random().toString(36).slice(2)}`;
}

interface ForwardArgs {
  provider: string;
  model: string;
  baseUrl: string;
  apiVersion?: string;
  kind: "review" | "verifier" | "models";
  modelsSource?: ModelsSource;
  body?: string;
}

/** Sends one request through the core; an abort cancels it there and rejects at once. */
export async function forwardAiRequest(args: ForwardArgs, signal: AbortSignal | undefined, invoke: Invoke = callCommand): Promise<AiForwardAnswer> {
  const requestId = newRequestId();
  if (signal?.aborted) throw abortReason(signal);
  const call = invoke("forward_ai_request", { requestId, ...args });
  if (!signal) return call.catch((reason) => Promise.reject(toAiError(reason)));
  return new Promise<AiForwardAnswer>((resolve, reject) => {
    const onAbort = () => {
      invoke("cancel_ai_request", { requestId }).catch(() => {});
      reject(abortReason(signal));
    };
    signal.addEventListener("abort", onAbort, { once: true });
    call.then(
      (answer) => {
        signal.removeEventListener("abort", onAbort);
        resolve(answer);
      },
      (reason) => {
        signal.removeEventListener("abort", onAbort);
        reject(toAiError(reason));
      },
    );
  });
}

function abortReason(signal: AbortSignal): Error {
  const reason = signal.reason;
  if (reason instanceof Error) return reason;
  if (reason instanceof DOMException) return reason;
  return new DOMException(typeof reason === "string" ? reason : "Aborted", "AbortError");
}

export function coreTransport(invoke: Invoke = callCommand): AiTransport {
  return (request: AiForwardRequest) =>
    forwardAiRequest(
      {
        provider: request.provider,
        model: request.model,
        baseUrl: request.baseUrl,
        ...(request.apiVersion ? { apiVersion: request.apiVersion } : {}),
        kind: request.kind,
        body: request.body,
      },
      request.signal,
      invoke,
    );
}

export async function hasProviderKey(provider: string, invoke: Invoke = callCommand): Promise<boolean> {
  try {
    return await invoke("has_provider_api_key", { provider });
  } catch {
    return false;
  }
}

export interface CallAiSettings {
  provider: string;
  model: string;
  baseURL?: string;
  apiVersion?: string;
}

/** One prompt through the core's gateway; failures keep the core's code and status. */
export async function callAi(prompt: string, settings: CallAiSettings, jsonMode: boolean, invoke: Invoke = callCommand): Promise<string> {
  try {
    return await invoke("call_ai", {
      request: {
        provider: settings.provider,
        model: settings.model,
        prompt,
        ...(settings.baseURL ? { baseUrl: settings.baseURL } : {}),
        jsonMode,
        ...(settings.apiVersion ? { apiVersion: settings.apiVersion } : {}),
      },
    });
  } catch (reason) {
    throw toAiError(reason);
  }
}
