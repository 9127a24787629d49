// Re-reads the open file before a check run. The core compares the text with the open
// document's and parses only when it changed; runs of several engines that start
// together share one re-read of the same path.
import { callCommand } from "../bridge/commands";
import { Channel } from "../bridge/events";
import { decodeOpenedDocument, type ParsedDocument } from "./parsedDocument";
import { PARSING_CANCELLED, runDocumentCommand, type DocumentWorkspace, type Invoke } from "./parseSdlxliff";

export const FILE_SYNC_CANCELLED = "File sync cancelled";

export interface FileSyncResult {
  /** The document version the page now holds (unchanged when `result` is null). */
  version: number;
  /** The re-parsed document, or null when the file's text had not changed. */
  result: ParsedDocument | null;
}

export interface FileSyncRunner {
  run(path: string, fileName: string, knownVersion: number): Promise<FileSyncResult>;
  cancel(): void;
}

interface RunInFlight {
  path: string;
  controller: AbortController;
  promise: Promise<FileSyncResult>;
}

export function createFileSyncRunner(
  workspace: DocumentWorkspace = "check",
  invoke: Invoke = callCommand,
): FileSyncRunner {
  let current: RunInFlight | null = null;

  function run(path: string, fileName: string, knownVersion: number): Promise<FileSyncResult> {
    // A run for the same path is already reading: share it.
    if (current && current.path === path) return current.promise;
    current?.controller.abort();
    const controller = new AbortController();
    // The core says when the re-read turns into a parse: a cancel before that stops the
    // sync, a cancel after it stops the parse.
    let parsing = false;
    const phase = new Channel<{ phase?: string }>((message) => {
      if (message.phase === "parsing") parsing = true;
    });
    const sync = runDocumentCommand<"sync_translation_file", FileSyncResult>(
      "sync_translation_file",
      { filePath: path, fileName, knownVersion, workspace, phase },
      controller.signal,
      () => (parsing ? PARSING_CANCELLED : FILE_SYNC_CANCELLED),
      (answer) => {
        if (answer === null) return { version: knownVersion, result: null };
        const opened = decodeOpenedDocument(answer);
        return { version: opened.version, result: opened.document };
      },
      invoke,
    );
    const entry: RunInFlight = { path, controller, promise: sync };
    const forget = () => {
      phase.close();
      if (current === entry) current = null;
    };
    sync.then(forget, forget);
    current = entry;
    return sync;
  }

  function cancel() {
    const entry = current;
    current = null;
    entry?.controller.abort();
  }

  return { run, cancel };
}
