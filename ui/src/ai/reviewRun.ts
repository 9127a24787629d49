// The AI review run: unique segments cut into batches, sent to the provider through an
// injected transport (the core forwards them and adds the key), answers repaired,
// normalised, mapped back to segments, verified (Azure), filtered and fanned out to
// repeated segments. A failed batch ends the whole run; a cancel ends it quietly.
import { checkPageTexts, isUiLanguage, localizeText, resultsTexts } from "../i18n";
import type { QAIssue, Segment } from "../results/model";
import type { AiConfig } from "./config";
import { DEFAULT_AZURE_API_VERSION } from "./config";
import { buildReviewPrompt, buildVerifierPrompt, outputLanguageName, outputLanguageRule, type AiCategoryFlags, type PromptInput } from "./prompts";
import { parseWithRepair } from "./repair";
import { batchSummary, validationSummary } from "./runTexts";
import { localizeAiIssue, sanitizeAiIssue, type AiIssueCandidate } from "./sanitize";
import { batchTerms, termMatchers, type AiTerm } from "./terms";

export const CANCELLED = "Cancelled";
export const PRECISION_BATCH_SIZES: readonly number[] = [100, 60, 35, 15, 8];

export type AiRequestKind = "review" | "verifier";

export interface AiForwardRequest {
  kind: AiRequestKind;
  provider: string;
  model: string;
  baseUrl: string;
  apiVersion?: string;
  body: string;
  signal: AbortSignal;
}

export interface AiForwardAnswer {
  status: number;
  body: string;
}

/** Sends one provider request; rejects with an Error (name "TimeoutError" on a time-out). */
export type AiTransport = (request: AiForwardRequest) => Promise<AiForwardAnswer>;

export interface AiRunDependencies {
  transport: AiTransport;
  hasKey: (provider: string) => Promise<boolean>;
  random?: () => number;
  log?: Pick<Console, "warn" | "error">;
}

/** The run's inputs besides the segments (the check page's state at the start). */
export interface AiRunInput {
  aiConfig: AiConfig;
  precision: number;
  filePrompt: string | null;
  customPrompt: string;
  terminology: readonly AiTerm[];
  qaSettings: AiCategoryFlags;
  sourceLang: string;
  targetLang: string;
  translationDomain: string;
  regexTerminology: boolean;
  uiLang: string;
}

export interface AiRunControl {
  signal: AbortSignal;
  isCancelled: () => boolean;
  onProgress: (progress: { current: number; total: number }) => void;
  onStatus: (message: string) => void;
}

interface ProviderLimits {
  budget: number;
  parallel: number;
  pauseMs: number;
}

export function providerLimits(provider: string, segmentCount: number): ProviderLimits {
  if (provider === "azure") return { budget: 12_000, parallel: 1, pauseMs: 2_000 };
  if (provider === "gemini") return { budget: 8_000, parallel: segmentCount > 200 ? 2 : 1, pauseMs: 800 };
  return { budget: 10_000, parallel: segmentCount > 500 ? 10 : 6, pauseMs: 0 };
}

export function batchSizeFor(precision: number): number {
  const index = Math.min(Math.max(Math.round(precision), 1), 5) - 1;
  return PRECISION_BATCH_SIZES[index];
}

/**
 * The key under which repeated segments are sent once. A JSON pair cannot collide the
 * way a joined text would ("a|||b" + "c" against "a" + "b|||c").
 */
export function repeatKey(segment: { source: string; target: string }): string {
  return JSON.stringify([segment.source, segment.target]);
}

export interface UniqueSegments {
  unique: Segment[];
  idsByKey: Map<string, string[]>;
}

export function uniqueSegments(segments: readonly Segment[]): UniqueSegments {
  const unique: Segment[] = [];
  const idsByKey = new Map<string, string[]>();
  for (const segment of segments) {
    if (segment.source.trim() === "" && segment.target.trim() === "") continue;
    const key = repeatKey(segment);
    const ids = idsByKey.get(key);
    if (ids) {
      ids.push(segment.id);
    } else {
      idsByKey.set(key, [segment.id]);
      unique.push({ ...segment });
    }
  }
  return { unique, idsByKey };
}

export function cutBatches<T extends { source: string; target: string }>(segments: readonly T[], size: number, budget: number): T[][] {
  const batches: T[][] = [];
  let current: T[] = [];
  let chars = 0;
  for (const segment of segments) {
    const length = segment.source.length + segment.target.length;
    if (current.length > 0 && (current.length >= size || chars + length > budget)) {
      batches.push(current);
      current = [];
      chars = 0;
    }
    current.push(segment);
    chars += length;
  }
  if (current.length > 0) batches.push(current);
  return batches;
}

// --- request bodies -------------------------------------------------------------

const JSON_SCHEMA_LINE =
  '{ "issues": [ { "segmentId": string, "severity": string, "category": string, "message": string, "suggestion": string, "sourceHighlight": string, "targetHighlight": string } ], "summary": string }';

export function geminiReviewBody(systemPrompt: string, userMessage: string): string {
  return JSON.stringify({
    contents: [{ parts: [{ text: userMessage }] }],
    systemInstruction: { parts: [{ text: systemPrompt }] },
    generationConfig: {
      responseMimeType: "application/json",
      maxOutputTokens: 16384,
      responseSchema: {
        type: "OBJECT",
        properties: {
          issues: {
            type: "ARRAY",
            items: {
              type: "OBJECT",
              properties: {
                segmentId: { type: "STRING" },
                severity: { type: "STRING", description: "error, warning, or info" },
                category: { type: "STRING" },
                message: { type: "STRING", description: "Brief description of the issue (max 200 chars)" },
                suggestion: {
                  type: "STRING",
                  description: "Complete corrected target segment ready for direct replacement; empty for source-only errors",
                },
                sourceHighlight: { type: "STRING", description: "Exact problematic substring from source (max 50 chars)" },
                targetHighlight: { type: "STRING", description: "Exact problematic substring from target (max 50 chars)" },
              },
              required: ["segmentId", "severity", "category", "message"],
            },
          },
          summary: { type: "STRING" },
        },
        required: ["issues", "summary"],
      },
    },
  });
}

export function chatReviewBody(provider: string, model: string, systemPrompt: string, userMessage: string, uiLang: string): string {
  const system =
    `${systemPrompt}\n\nIMPORTANT: You MUST respond in valid JSON format matching the schema: ${JSON_SCHEMA_LINE}. Do NOT repeat yourself excessively.` +
    `\n\n${outputLanguageRule(uiLang)}`;
  const body: Record<string, unknown> = {
    messages: [
      { role: "system", content: system },
      { role: "user", content: userMessage },
    ],
    response_format: { type: "json_object" },
    max_tokens: 4096,
    temperature: provider === "azure" ? 0.1 : 0.3,
    top_p: 0.7,
  };
  if (provider !== "azure") body.model = model;
  return JSON.stringify(body);
}

export function verifierBody(prompt: string): string {
  return JSON.stringify({
    messages: [
      {
        role: "system",
        content: "Act as a conservative translation-QA verifier. Return valid JSON only. Do not preserve a candidate merely because another model proposed it.",
      },
      { role: "user", content: prompt },
    ],
    response_format: { type: "json_object" },
    max_tokens: 4096,
    temperature: 0,
    top_p: 1,
  });
}

export function batchUserMessage(batch: readonly { source: string; target: string }[], number: number, total: number): string {
  const lines = batch.map(
    (segment, index) => `[ID: S${index + 1}] Source: ${JSON.stringify(segment.source)} | Target: ${JSON.stringify(segment.target)}`,
  );
  return [`Check these segments (Batch ${number}/${total}). Return each issue with the exact short ID shown below:`, ...lines].join("\n");
}

// --- answers --------------------------------------------------------------------

function parseBody(body: string): unknown {
  try {
    return JSON.parse(body);
  } catch {
    return null;
  }
}

/** The failure of a 2xx answer that holds no answer text (a blocked prompt, a refusal). */
export function emptyAnswerMessage(provider: string): string {
  if (provider === "azure") return "Azure OpenAI returned no text response.";
  if (provider === "deepseek") return "DeepSeek returned no text response.";
  if (provider === "gemini") return "Gemini returned no text. The prompt may have been blocked.";
  return "The provider returned no text response.";
}

/**
 * The answer text of a provider's 2xx body. A body that is not a JSON object (a proxy's
 * page), that carries an `error`, or that holds no text fails the try with its reason:
 * such an answer checked nothing and must not pass as a batch without findings.
 */
export function answerText(provider: string, answer: AiForwardAnswer, log?: Pick<Console, "warn">): string {
  const parsed = parseBody(answer.body) as Record<string, any> | null;
  if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) {
    throw new Error(`The provider's answer could not be read (HTTP ${answer.status}): ${answer.body.trim().slice(0, 100)}`);
  }
  if (parsed.error !== undefined && parsed.error !== null) {
    if (provider === "gemini") throw new Error(`Gemini API Error: ${answer.status} ${JSON.stringify(parsed)}`);
    // The error's own code (a 429 behind a gateway that answers 200) decides retries and the text shown.
    const code = Number.isInteger(parsed.error?.code) ? parsed.error.code : answer.status;
    const detail = parsed.error?.message;
    throw new Error(`API Error ${code}: ${typeof detail === "string" && detail !== "" ? detail : JSON.stringify(parsed.error)}`);
  }
  let text: unknown;
  if (provider === "gemini") {
    text = parsed.candidates?.[0]?.content?.parts?.[0]?.text;
  } else {
    const choice = parsed.choices?.[0];
    if (choice?.finish_reason === "length") log?.warn("AI response was truncated (finish_reason=length)");
    text = choice?.message?.content;
  }
  if (typeof text !== "string" || text.trim() === "") throw new Error(emptyAnswerMessage(provider));
  return text;
}

/** Fails a try for a non-2xx answer with the text the error mapping reads. */
export function statusFailure(provider: string, answer: AiForwardAnswer): Error | null {
  if (answer.status >= 200 && answer.status < 300) return null;
  const parsed = parseBody(answer.body) as Record<string, any> | null;
  if (provider === "gemini") return new Error(`Gemini API Error: ${answer.status} ${JSON.stringify(parsed ?? {})}`);
  if (answer.status === 402) return new Error("Insufficient account balance. Please check your AI provider's billing settings.");
  const detail = parsed?.error?.message;
  const text = typeof detail === "string" && detail !== "" ? detail : answer.body || "Unknown Error";
  return new Error(`API Error ${answer.status}: ${text}`);
}

const KNOWN_SEVERITIES = new Set(["critical", "major", "minor", "info", "error", "warning"]);
const SEVERITY_WORDS: Readonly<Record<string, string>> = {
  blocker: "critical",
  fatal: "critical",
  severe: "critical",
  high: "major",
  serious: "major",
  medium: "minor",
  moderate: "minor",
  low: "minor",
  trivial: "minor",
};

/**
 * A severity the results view can show. The prompt asks for four words, but a model may
 * answer with another; such a finding would match no severity filter and stay hidden,
 * so unknown words take the nearest class, and "info" when there is none.
 */
export function shownSeverity(word: string): string {
  if (KNOWN_SEVERITIES.has(word)) return word;
  return SEVERITY_WORDS[word] ?? "info";
}

function normalizeAnswer(value: unknown): { issues: AiIssueCandidate[]; summary: string } {
  const answer = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  const rawIssues = Array.isArray(answer.issues) ? answer.issues : [];
  const summary = typeof answer.summary === "string" ? answer.summary : value == null ? "" : "... (Summary truncated)";
  const issues: AiIssueCandidate[] = [];
  for (const raw of rawIssues) {
    if (!raw || typeof raw !== "object") continue;
    const issue = raw as Record<string, unknown>;
    if (!issue.segmentId || !issue.message) continue;
    const severity = (typeof issue.severity === "string" && issue.severity ? issue.severity : "info").toLowerCase().trim();
    issues.push({
      ...issue,
      segmentId: String(issue.segmentId).trim(),
      severity: shownSeverity(severity),
      category: typeof issue.category === "string" ? issue.category : "",
      message: String(issue.message),
      sourceHighlight: (typeof issue.sourceHighlight === "string" ? issue.sourceHighlight : "").slice(0, 50),
      targetHighlight: (typeof issue.targetHighlight === "string" ? issue.targetHighlight : "").slice(0, 50),
    });
  }
  return { issues, summary };
}

// --- the run --------------------------------------------------------------------

class CancelledError extends Error {
  constructor() {
    super(CANCELLED);
    this.name = "CancelledError";
  }
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}

function isTimeout(error: unknown): boolean {
  const name = (error as { name?: string } | null)?.name;
  return name === "TimeoutError" || name === "AbortError" || messageOf(error).toUpperCase().includes("TIMEOUT");
}

interface RetryPolicy {
  tries: number;
  baseDelayMs: number;
  timeoutMs: number;
}

const REVIEW_RETRY: RetryPolicy = { tries: 5, baseDelayMs: 3_000, timeoutMs: 180_000 };
const VERIFIER_RETRY: RetryPolicy = { tries: 3, baseDelayMs: 2_000, timeoutMs: 120_000 };

/** Waits, or fails with "Cancelled" as soon as the signal aborts. */
function pause(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal.aborted) return reject(new CancelledError());
    const timer = setTimeout(() => {
      signal.removeEventListener("abort", onAbort);
      resolve();
    }, ms);
    const onAbort = () => {
      clearTimeout(timer);
      reject(new CancelledError());
    };
    signal.addEventListener("abort", onAbort, { once: true });
  });
}

interface RunState {
  signal: AbortSignal;
  cancelled: () => boolean;
  onStatus: (message: string) => void;
  random: () => number;
}

/** One provider request with time-outs and back-off on rate limits and server errors. */
export async function withRetry<T>(attempt: (signal: AbortSignal) => Promise<T>, policy: RetryPolicy, run: RunState): Promise<T> {
  for (let tryNumber = 0; ; tryNumber += 1) {
    if (run.cancelled()) throw new CancelledError();
    const tryController = new AbortController();
    const timer = setTimeout(() => tryController.abort(new DOMException("Request timed out", "TimeoutError")), policy.timeoutMs);
    const onRunAbort = () => tryController.abort(run.signal.reason);
    run.signal.addEventListener("abort", onRunAbort, { once: true });
    try {
      return await attempt(tryController.signal);
    } catch (error) {
      const message = messageOf(error);
      if (run.cancelled() || run.signal.aborted || message === CANCELLED) throw new CancelledError();
      const upper = message.toUpperCase();
      const retryable =
        ["429", "RESOURCE_EXHAUSTED", "RATE_LIMIT", "QUOTA", "503", "502", "500"].some((word) => upper.includes(word)) ||
        tryController.signal.aborted ||
        isTimeout(error);
      const account = ["401", "402", "AUTH", "BALANCE"].some((word) => upper.includes(word));
      if (!retryable || account || tryNumber >= policy.tries - 1) throw error;
      const delay = policy.baseDelayMs * 2 ** tryNumber + run.random() * 1000;
      run.onStatus(`Retrying in ${Math.round(delay / 1000)}s...`);
      await pause(delay, run.signal);
    } finally {
      clearTimeout(timer);
      run.signal.removeEventListener("abort", onRunAbort);
    }
  }
}

/** The text shown for a failed batch. */
export function batchFailureText(message: string, provider: string, batchNumber: number, uiLang: string): string {
  const texts = resultsTexts[isUiLanguage(uiLang) ? uiLang : "en"];
  const upper = message.toUpperCase();
  if (["429", "RESOURCE_EXHAUSTED", "QUOTA"].some((word) => upper.includes(word))) return texts.quotaError;
  if (["401", "AUTH", "INVALID_ARGUMENT"].some((word) => upper.includes(word))) return texts.invalidKey(provider === "gemini" ? "Gemini" : "AI");
  if (upper.includes("JSON") || upper.includes("TRUNCATED")) return texts.truncatedBatch(batchNumber);
  return message;
}

/**
 * The text shown for a failure outside the batches. A rate limit is shown as the quota
 * text (it is not a balance problem); a 402 or a balance message as the balance text.
 */
export function runFailureText(message: string, uiLang: string): string {
  const lang = isUiLanguage(uiLang) ? uiLang : "en";
  const upper = message.toUpperCase();
  if (upper.includes("429") || upper.includes("RESOURCE_EXHAUSTED")) return resultsTexts[lang].quotaError;
  if (upper.includes("402") || upper.includes("BALANCE")) return checkPageTexts[lang].errorBalance;
  return `${checkPageTexts[lang].errorAI} (${message.slice(0, 100)})`;
}

/** A failure the page shows as it stands (already mapped). */
export class AiRunFailure extends Error {
  constructor(message: string) {
    super(message);
    this.name = "AiRunFailure";
  }
}

export interface AiRunResult {
  issues: QAIssue[];
  summary: string;
}

function applyDecisions(candidates: AiIssueCandidate[], value: unknown): AiIssueCandidate[] {
  const decisions = (value as { decisions?: unknown } | null)?.decisions;
  if (!Array.isArray(decisions)) throw new Error("Azure verifier returned no decisions array.");
  const byId = new Map<string, Record<string, unknown>>();
  for (const decision of decisions) {
    if (decision && typeof decision === "object" && typeof (decision as { candidateId?: unknown }).candidateId === "string") {
      byId.set(((decision as { candidateId: string }).candidateId).trim().toUpperCase(), decision as Record<string, unknown>);
    }
  }
  const kept: AiIssueCandidate[] = [];
  candidates.forEach((candidate, index) => {
    const decision = byId.get(`C${index + 1}`);
    if (!decision || typeof decision.keep !== "boolean") return void kept.push(candidate);
    if (!decision.keep) return;
    const next = { ...candidate };
    for (const key of ["category", "message"] as const) {
      if (typeof decision[key] === "string" && (decision[key] as string).trim() !== "") next[key] = (decision[key] as string).trim();
    }
    for (const key of ["suggestion", "sourceHighlight", "targetHighlight"] as const) {
      if (typeof decision[key] === "string") next[key] = (decision[key] as string).trim();
    }
    kept.push(next);
  });
  return kept;
}

export async function runAiReview(segments: readonly Segment[], input: AiRunInput, control: AiRunControl, deps: AiRunDependencies): Promise<AiRunResult> {
  const log = deps.log ?? console;
  const { aiConfig, uiLang } = input;
  const provider = aiConfig.provider;
  const baseUrl = aiConfig.baseUrl ?? "";
  if (provider === "azure" && (baseUrl.trim() === "" || aiConfig.model.trim() === "")) {
    throw new AiRunFailure(localizeText(uiLang, "请填写 Azure 资源地址和部署名称。", "Enter the Azure resource endpoint and deployment name."));
  }
  const model = provider === "gemini" ? aiConfig.model || "gemini-3.5-flash" : provider === "azure" ? aiConfig.model : aiConfig.model || "deepseek-v4-flash";
  const apiVersion = provider === "azure" ? aiConfig.azureConfig?.apiVersion || DEFAULT_AZURE_API_VERSION : undefined;

  // The run's own stop: the page's cancel, or the first failed batch.
  const stop = new AbortController();
  const onPageAbort = () => stop.abort(CANCELLED);
  control.signal.addEventListener("abort", onPageAbort, { once: true });
  if (control.signal.aborted) stop.abort(CANCELLED);
  let failure: string | null = null;
  const cancelled = () => stop.signal.aborted || control.isCancelled();
  const state: RunState = { signal: stop.signal, cancelled, onStatus: control.onStatus, random: deps.random ?? Math.random };

  try {
    const { unique, idsByKey } = uniqueSegments(segments);
    const limits = providerLimits(provider, segments.length);
    const batches = cutBatches(unique, batchSizeFor(input.precision), limits.budget);
    const total = batches.length;
    control.onProgress({ current: 0, total });
    const matchers = termMatchers(input.terminology, input.regexTerminology);
    const promptInput: PromptInput = { ...input, filePrompt: input.filePrompt, customPrompt: input.customPrompt };
    const analyzing = checkPageTexts[isUiLanguage(uiLang) ? uiLang : "en"].analyzing;

    const results: ({ issues: AiIssueCandidate[]; summary: string } | undefined)[] = new Array(total);
    let done = 0;
    let returned = 0;
    let invalid = 0;

    const send = (kind: AiRequestKind, body: string, policy: RetryPolicy) =>
      withRetry(
        async (signal) => {
          if (kind === "review" && provider === "gemini" && !(await deps.hasKey("gemini"))) {
            throw new Error("Please enter your Gemini API Key in Model Settings.");
          }
          const answer = await deps.transport({ kind, provider, model, baseUrl, apiVersion, body, signal });
          if (kind === "verifier" && (answer.status < 200 || answer.status >= 300)) {
            throw new Error(`Azure verification error ${answer.status}: ${answer.body || "Unknown Error"}`);
          }
          const failed = kind === "review" ? statusFailure(provider, answer) : null;
          if (failed) throw failed;
          return answerText(provider, answer, log);
        },
        policy,
        state,
      );

    const processBatch = async (index: number, batch: Segment[]) => {
      if (cancelled()) return;
      const number = index + 1;
      const terms = batchTerms(matchers, batch);
      const systemPrompt = buildReviewPrompt(promptInput, terms);
      const userMessage = batchUserMessage(batch, number, total);
      control.onStatus(`${analyzing} ${number}/${total}`);
      const body = provider === "gemini" ? geminiReviewBody(systemPrompt, userMessage) : chatReviewBody(provider, model, systemPrompt, userMessage, uiLang);
      const text = await send("review", body, REVIEW_RETRY);
      const parsed = parseWithRepair(text);
      if ("failure" in parsed) {
        if (parsed.failure === "no-object") throw new Error("AI failed to return a valid JSON response.");
        throw new Error(
          provider === "gemini"
            ? "AI returned invalid or truncated JSON structure. Please try again or reduce batch size."
            : "AI returned an unterminated or invalid JSON response. This usually happens when the analysis is too long.",
        );
      }
      const answer = normalizeAnswer(parsed.value);
      returned += answer.issues.length;

      const byShortId = new Map(batch.map((segment, i) => [`S${i + 1}`, segment]));
      const byOwnId = new Map(batch.map((segment) => [segment.id, segment]));
      let candidates: AiIssueCandidate[] = [];
      for (const issue of answer.issues) {
        const id = issue.segmentId.trim();
        const segment = byShortId.get(id.toUpperCase()) ?? byOwnId.get(id);
        if (!segment) {
          log.warn(`Ignoring AI issue with unknown batch ID: ${id}`);
          invalid += 1;
          continue;
        }
        candidates.push({ ...issue, segmentId: segment.id });
      }

      if (provider === "azure" && candidates.length > 0 && !cancelled()) {
        control.onStatus(`${analyzing} ${number}/${total} · QA`);
        const segmentsById = new Map(batch.map((segment) => [segment.id, segment]));
        try {
          const prompt = buildVerifierPrompt(candidates, segmentsById, terms, outputLanguageName(uiLang));
          const verdict = await send("verifier", verifierBody(prompt), VERIFIER_RETRY);
          let value: unknown;
          try {
            value = JSON.parse(verdict);
          } catch {
            const repaired = parseWithRepair(verdict);
            value = "value" in repaired ? repaired.value : { decisions: [] };
          }
          candidates = applyDecisions(candidates, value);
        } catch (error) {
          if (error instanceof CancelledError || cancelled()) throw new CancelledError();
          log.warn("Candidate verification failed; using sanitized first-pass results.", error);
        }
      }

      const segmentsById = new Map(batch.map((segment) => [segment.id, segment]));
      const kept: AiIssueCandidate[] = [];
      for (const candidate of candidates) {
        const segment = segmentsById.get(candidate.segmentId)!;
        const clean = sanitizeAiIssue(candidate, segment, matchers.filter((m) => terms.includes(m.term)));
        if (clean) kept.push(localizeAiIssue(clean, uiLang));
      }
      results[index] = { issues: kept, summary: answer.summary };
      done += 1;
      control.onProgress({ current: done, total });
    };

    const queue = batches.map((batch, index) => ({ index, batch }));
    const worker = async () => {
      while (queue.length > 0 && !cancelled()) {
        const next = queue.shift()!;
        try {
          await processBatch(next.index, next.batch);
        } catch (error) {
          if (error instanceof CancelledError || messageOf(error) === CANCELLED) return;
          log.error(`Error in batch ${next.index + 1}:`, error);
          if (failure === null) failure = batchFailureText(messageOf(error), provider, next.index + 1, uiLang);
          stop.abort(CANCELLED);
          return;
        }
        try {
          if (provider === "azure") await pause(limits.pauseMs, stop.signal);
          else if (provider === "gemini" && queue.length > 0) await pause(limits.pauseMs, stop.signal);
        } catch {
          return;
        }
      }
    };
    await Promise.all(Array.from({ length: Math.min(limits.parallel, total) }, worker));

    if (failure !== null) throw new AiRunFailure(failure);
    if (cancelled()) throw new CancelledError();

    const stored = results.filter((entry): entry is { issues: AiIssueCandidate[]; summary: string } => entry !== undefined);
    const keptCount = stored.reduce((sum, entry) => sum + entry.issues.length, 0);
    const issues = fanOut(stored.flatMap((entry) => entry.issues), unique, idsByKey);
    const joined = stored.map((entry) => entry.summary).filter((summary) => summary.trim() !== "").join(" | ");
    const head = validationSummary(uiLang, returned, keptCount, invalid);
    const lang = isUiLanguage(uiLang) ? uiLang : "en";
    const tail = total > 1 ? `${batchSummary(uiLang, total)} ${joined.slice(0, 200)}...` : joined || resultsTexts[lang].analysisComplete;
    return { issues, summary: `${head} ${tail}` };
  } catch (error) {
    if (error instanceof AiRunFailure || error instanceof CancelledError) throw error;
    if (cancelled() || messageOf(error) === CANCELLED) throw new CancelledError();
    log.error("AI QA Error:", error);
    throw new AiRunFailure(runFailureText(messageOf(error), uiLang));
  } finally {
    control.signal.removeEventListener("abort", onPageAbort);
  }
}

/** Every segment of a repeated pair gets its own copy of the pair's findings. */
function fanOut(findings: AiIssueCandidate[], unique: readonly Segment[], idsByKey: Map<string, string[]>): QAIssue[] {
  const keyById = new Map(unique.map((segment) => [segment.id, repeatKey(segment)]));
  const seen = new Set<string>();
  const out: QAIssue[] = [];
  for (const finding of findings) {
    const ids = idsByKey.get(keyById.get(finding.segmentId) ?? "") ?? [finding.segmentId];
    for (const id of ids) {
      const copy = { ...finding, segmentId: id, origin: "ai" } as QAIssue;
      const identity = [copy.segmentId, copy.severity, copy.category, copy.message].join("\u0000");
      if (seen.has(identity)) continue;
      seen.add(identity);
      out.push(copy);
    }
  }
  return out;
}

export { CancelledError as AiRunCancelled };
