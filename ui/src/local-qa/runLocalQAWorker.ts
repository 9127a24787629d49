// Runs the local rule engine in the core. The page keeps the contract of a one-shot
// worker: one promise per run, settled once; an abort rejects at once with an
// AbortError and tells the core to stop; the core checks the open document itself,
// so only segment ids travel to it.
import { callCommand, hasErrorCode, type Invoke } from "../bridge/commands";
import { COMMAND_ERROR_CODES } from "../bridge/commandCatalogue";
import { rejectionMessage } from "../bridge/ipc";
import type { LocalEngine, LocalQAContext } from "../results/runner/engines";
import type { QAIssue, Segment } from "../results/model";
import { markStep } from "../document/parsedDocument";
import { decodeFindingsReply } from "./findingsReply";

export const LOCAL_QA_CANCELLED = "Local QA cancelled";
export const LOCAL_QA_FAILED = "Local QA worker failed";
export const LOCAL_QA_UNREADABLE = "Could not read local QA worker result";

/** The run's arguments, in the order the engine takes them. */
export type LocalQAWorkerArgs<Term = unknown, Settings = unknown> = [
  segments: Segment[],
  terminology: Term[],
  options: Settings,
  uiLang: string,
  targetLang: string,
  context: LocalQAContext,
];

export type { Invoke };

let requestCounter = 0;
function nextRequestId(): string {
  requestCounter += 1;
  return `local-qa-${Date.now().toString(36)}-${requestCounter}`;
}

export function localQAAbortError(): DOMException {
  return new DOMException(LOCAL_QA_CANCELLED, "AbortError");
}

/** Whether `segments` are every segment of the document, in its order. */
function coversDocument(segments: readonly Segment[], document: readonly Segment[]): boolean {
  if (segments.length !== document.length) return false;
  for (let i = 0; i < segments.length; i++) if (segments[i] !== document[i]) return false;
  return true;
}

/**
 * Checks `args`' segments of the core's document `documentVersion` (the version the page
 * shows); a document that is no longer open fails the run instead of checking another.
 */
export function runLocalQAWorker<Term, Settings>(
  args: LocalQAWorkerArgs<Term, Settings>,
  signal: AbortSignal,
  documentVersion: number,
  invoke: Invoke = callCommand,
): Promise<QAIssue[]> {
  if (signal.aborted) return Promise.reject(localQAAbortError());
  const [segments, terminology, options, uiLang, targetLang, context] = args;
  const requestId = nextRequestId();

  return new Promise<QAIssue[]>((resolve, reject) => {
    let settled = false;
    const finish = (settle: () => void) => {
      if (settled) return;
      settled = true;
      signal.removeEventListener("abort", onAbort);
      settle();
    };
    function onAbort() {
      finish(() => reject(localQAAbortError()));
      // The core stops between segments; its late "cancelled" answer is ignored.
      invoke("cancel_local_qa", { requestId }).catch(() => undefined);
    }
    signal.addEventListener("abort", onAbort, { once: true });

    let request: Promise<unknown>;
    try {
      request = invoke("run_local_qa", {
        requestId,
        documentVersion,
        // A run of the whole document names no segments: the core checks all of them.
        ...(coversDocument(segments, context.sourceContext) ? {} : { segmentIds: segments.map((segment) => segment.id) }),
        terminology,
        options,
        uiLang,
        targetLang,
        // The core knows every segment of the open document; the source context stays here.
        context: {
          regexTerminology: context.regexTerminology,
          sourceLang: context.sourceLang,
          translationDomain: context.translationDomain,
        },
      });
    } catch (error) {
      finish(() => reject(error instanceof Error ? error : new Error(rejectionMessage(error))));
      return;
    }
    markStep("local-run-requested");
    request.then(
      (reply) => {
        if (settled) return;
        markStep("findings-received");
        let issues: QAIssue[];
        try {
          issues = decodeFindingsReply(reply).issues;
          markStep("findings-decoded");
        } catch (error) {
          console.error(error);
          finish(() => reject(new Error(LOCAL_QA_UNREADABLE)));
          return;
        }
        finish(() => resolve(issues));
      },
      (reason) => {
        if (hasErrorCode(reason, COMMAND_ERROR_CODES.cancelled)) {
          finish(() => reject(localQAAbortError()));
          return;
        }
        const message = rejectionMessage(reason);
        finish(() => reject(new Error(message || LOCAL_QA_FAILED)));
      },
    );
  });
}

/**
 * The local engine of the run hook (`useQARunner`), backed by the core. `documentVersion`
 * answers the version of the document the page shows when a run starts.
 */
export function createLocalEngine<Term, Settings>(
  documentVersion: () => number,
  invoke: Invoke = callCommand,
): LocalEngine<Term, Settings> {
  return (input, signal) =>
    runLocalQAWorker<Term, Settings>(
      [input.segments, input.terminology, input.qaSettings, input.uiLang, input.targetLang, input.context],
      signal,
      documentVersion(),
      invoke,
    );
}
