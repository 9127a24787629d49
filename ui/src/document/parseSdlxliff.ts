// Parsing a translation file, page side. The core reads, parses and keeps the document;
// these functions keep the page's contract: one promise per parse, settled once; an
// abort rejects at once with an AbortError and tells the core to stop.
import {
  callCommand,
  hasErrorCode,
  type CommandArgsOf,
  type CommandResultOf,
  type DocumentProgress,
  type DocumentWorkspace,
  type Invoke,
} from "../bridge/commands";
import { Channel } from "../bridge/events";
import { COMMAND_ERROR_CODES } from "../bridge/commandCatalogue";
import { rejectionMessage } from "../bridge/ipc";
import { decodeOpenedDocument, markStep, type OpenedDocument, type ParsedDocument } from "./parsedDocument";

export const PARSING_CANCELLED = "Parsing cancelled";
export const PARSING_FAILED = "SDLXLIFF parsing failed";
export const PARSING_RESULT_UNREADABLE = "SDLXLIFF parsing result could not be transferred";

export type { DocumentProgress, DocumentWorkspace, Invoke };

/**
 * Runs `start` with a progress channel that calls `onProgress` while the core reads a
 * large file (none without `onProgress`), and closes the channel when it settles.
 */
function withProgress<T>(
  onProgress: ((progress: DocumentProgress) => void) | undefined,
  start: (progress: { progress?: Channel<DocumentProgress> }) => Promise<T>,
): Promise<T> {
  if (!onProgress) return start({});
  const progress = new Channel<DocumentProgress>(onProgress);
  const done = start({ progress });
  const close = () => progress.close();
  done.then(close, close);
  return done;
}

/** The commands that parse a file and publish it as the open document. */
export type DocumentCommand = "open_translation_file" | "parse_translation_text" | "sync_translation_file";

let requestCounter = 0;
/** A request id unique within the page load. */
export function nextParseRequestId(prefix = "parse"): string {
  requestCounter += 1;
  return `${prefix}-${Date.now().toString(36)}-${requestCounter}`;
}

export function abortError(message: string): DOMException {
  return new DOMException(message, "AbortError");
}

export function isAbortError(reason: unknown): boolean {
  return reason instanceof DOMException && reason.name === "AbortError";
}

/**
 * Runs one cancellable document command. `onAnswer` turns the core's answer into the
 * result; an abort rejects with `abortMessage` (or what it answers at the abort) and
 * sends the core a cancel (its late answer is ignored).
 */
export function runDocumentCommand<N extends DocumentCommand, T>(
  command: N,
  args: Omit<CommandArgsOf<N>, "requestId">,
  signal: AbortSignal | undefined,
  abortMessage: string | (() => string),
  onAnswer: (answer: CommandResultOf<N>) => T,
  invoke: Invoke = callCommand,
): Promise<T> {
  const abortText = () => (typeof abortMessage === "string" ? abortMessage : abortMessage());
  if (signal?.aborted) return Promise.reject(abortError(abortText()));
  const requestId = nextParseRequestId(command);
  return new Promise<T>((resolve, reject) => {
    let settled = false;
    const finish = (settle: () => void) => {
      if (settled) return;
      settled = true;
      signal?.removeEventListener("abort", onAbort);
      settle();
    };
    function onAbort() {
      finish(() => reject(abortError(abortText())));
      invoke("cancel_document_parse", { requestId }).catch(() => undefined);
    }
    signal?.addEventListener("abort", onAbort, { once: true });

    let request: Promise<CommandResultOf<N>>;
    try {
      markStep("document-requested");
      const withId = { ...args, requestId } as CommandArgsOf<N>;
      request = (invoke as (name: N, args: CommandArgsOf<N>) => Promise<CommandResultOf<N>>)(command, withId);
    } catch (error) {
      finish(() => reject(error));
      return;
    }
    request.then(
      (answer) => {
        let value: T;
        try {
          value = onAnswer(answer);
        } catch {
          finish(() => reject(new Error(PARSING_RESULT_UNREADABLE)));
          return;
        }
        finish(() => resolve(value));
      },
      (reason: unknown) => {
        if (hasErrorCode(reason, COMMAND_ERROR_CODES.cancelled)) {
          finish(() => reject(abortError(PARSING_CANCELLED)));
          return;
        }
        const message = reason === undefined || reason === null ? "" : rejectionMessage(reason);
        finish(() => reject(new Error(message || PARSING_FAILED)));
      },
    );
  });
}

/** Parses a text the page holds (a file object, the practice document) as `workspace`'s document. */
export function parseSdlxliffText(
  content: string,
  fileName: string,
  signal?: AbortSignal,
  workspace: DocumentWorkspace = "check",
  invoke: Invoke = callCommand,
  onProgress?: (progress: DocumentProgress) => void,
): Promise<OpenedDocument> {
  return withProgress(onProgress, (progress) =>
    runDocumentCommand(
      "parse_translation_text",
      { content, fileName, workspace, ...progress },
      signal,
      PARSING_CANCELLED,
      decodeOpenedDocument,
      invoke,
    ),
  );
}

/** The page's parse function: the parsed document of `content`. */
export function parseSdlxliff(
  content: string,
  fileName: string,
  signal?: AbortSignal,
  invoke: Invoke = callCommand,
): Promise<ParsedDocument> {
  return parseSdlxliffText(content, fileName, signal, "check", invoke).then((opened) => opened.document);
}

/**
 * Has the core read and parse the file at `filePath` as `workspace`'s document (the text
 * never crosses the bridge).
 */
export function openSdlxliffFile(
  filePath: string,
  fileName: string,
  signal?: AbortSignal,
  workspace: DocumentWorkspace = "check",
  invoke: Invoke = callCommand,
  onProgress?: (progress: DocumentProgress) => void,
): Promise<OpenedDocument> {
  return withProgress(onProgress, (progress) =>
    runDocumentCommand(
      "open_translation_file",
      { filePath, fileName, workspace, ...progress },
      signal,
      PARSING_CANCELLED,
      decodeOpenedDocument,
      invoke,
    ),
  );
}

/** Tells the core `workspace` no longer shows document `version`. */
export function closeDocument(
  version: number,
  workspace: DocumentWorkspace = "check",
  invoke: Invoke = callCommand,
): Promise<void> {
  return invoke("close_translation_document", { version, workspace }).then(() => undefined);
}

/** The file's whole text, read by the core (see docs/document-commands.md). */
export function readCheckFile(filePath: string, invoke: Invoke = callCommand): Promise<string> {
  return invoke("read_check_file", { filePath });
}
