// The pages' typed calls of the core's commands. The names, kinds and windows come from
// the core's catalogue (commandCatalogue.ts, written from the core's command table);
// this file adds what each command takes and answers. A page calls
// `callCommand("read_check_file", { filePath })`: an unknown name, a missing argument or
// a wrong result type does not compile. docs/architecture.md ("Declaring a command").
import { COMMAND_ERROR_CODES, COMMANDS, FRAMEWORK_COMMANDS } from "./commandCatalogue";
import type { Channel } from "./events";
import { invokeCommand, isCommandError } from "./ipc";
import type { LtPackageCatalog, LtQueueResult, LtStatus } from "../grammar/statusTypes";
import type { TermEntry, TermFile } from "../glossary/model";
import type {
  ImportProgress as TermbaseImportProgress,
  TermbaseImportResult,
} from "../glossary/termbase/termbaseTypes";
import type { TrayLabels, UpdateStatus } from "../update/updateTypes";
import type { FindingsReplyText } from "../local-qa/findingsReply";

export type CommandName = keyof typeof COMMANDS;
export type FrameworkCommandName = keyof typeof FRAMEWORK_COMMANDS;
export type CommandErrorCode = (typeof COMMAND_ERROR_CODES)[keyof typeof COMMAND_ERROR_CODES];

/** The arguments of a command that takes none. */
type NoArgs = Record<string, never>;

/** The workspace whose document a command means: the user's check page or the guide's practice. */
export type DocumentWorkspace = "check" | "practice";

/** A whitelist entry as the core's store reads and writes it. */
export interface StoreWhitelistEntry {
  rule: string;
  expression: string;
  language?: string;
  categoryName?: string;
}

/**
 * A document command's raw text reply: one string, or a large one in the pieces it reached
 * the page in (`InvokeOptions.textInPieces`); the document decoder takes either.
 */
export type DocumentReplyText = string | readonly string[];

/** What each command takes (camelCase keys; `?` optional) and what it resolves with. */
/**
 * How far a long open has come: reading the file (bytes read), then parsing it (bytes the
 * reader went through, and segments made).
 */
export interface DocumentProgress {
  phase: "reading" | "parsing";
  bytesRead: number;
  totalBytes: number;
  segmentsParsed: number;
}

export type CommandSignatures = {
  read_check_file: { args: { filePath: string }; result: string };
  open_translation_file: {
    args: {
      filePath: string;
      fileName?: string;
      requestId: string;
      workspace?: DocumentWorkspace;
      progress?: Channel<DocumentProgress>;
    };
    result: DocumentReplyText;
  };
  parse_translation_text: {
    args: {
      content: string;
      fileName?: string;
      requestId: string;
      workspace?: DocumentWorkspace;
      progress?: Channel<DocumentProgress>;
    };
    result: DocumentReplyText;
  };
  sync_translation_file: {
    args: {
      filePath: string;
      fileName?: string;
      requestId: string;
      knownVersion: number;
      workspace?: DocumentWorkspace;
      /** Hears `{ phase: "parsing" }` when the re-read turns into a parse. */
      phase?: Channel<{ phase?: string }>;
      progress?: Channel<DocumentProgress>;
    };
    result: DocumentReplyText | null;
  };
  cancel_document_parse: { args: { requestId: string }; result: null };
  close_translation_document: { args: { version: number; workspace?: DocumentWorkspace }; result: null };
  run_local_qa: {
    args: {
      requestId: string;
      segmentIds?: string[];
      terminology?: unknown[];
      options: unknown;
      uiLang: string;
      targetLang?: string;
      context: { regexTerminology?: boolean; sourceLang?: string; translationDomain?: string };
      documentVersion: number;
    };
    /** The findings, a line each (docs/findings-reply.md); read by `decodeFindingsReply`. */
    result: FindingsReplyText;
  };
  cancel_local_qa: { args: { requestId: string }; result: boolean };
  /** Reads the first sheet of a spreadsheet glossary (xlsx, xls, csv) into terms. */
  import_glossary_spreadsheet: {
    args: { path: string; fileId: string; name?: string; languages?: string[] };
    result: { fileInfo: TermFile; terms: TermEntry[] };
  };
  /** Writes the glossary workbook where the save dialog says; null when it was cancelled. */
  export_glossary_workbook: {
    args: { sourceHeader: string; targetHeader: string; rows: [string, string][] };
    result: string | null;
  };
  get_motion_preference: { args: NoArgs; result: boolean };
  open_external_url: { args: { url: string }; result: null };
  check_app_update: { args: NoArgs; result: UpdateStatus };
  install_app_update: { args: { expectedSha256: string }; result: null };
  show_update_window: { args: NoArgs; result: null };
  sync_update_tray: { args: { labels: TrayLabels; enabled: boolean; guideEnabled: boolean }; result: null };
  create_main_window: { args: NoArgs; result: null };
  reveal_main_window: { args: NoArgs; result: null };
  close_startup_splash: { args: NoArgs; result: null };
  load_qa_whitelist: { args: { origin: string; legacy: StoreWhitelistEntry[] }; result: StoreWhitelistEntry[] };
  update_qa_whitelist: {
    args: { previous: StoreWhitelistEntry[]; next: StoreWhitelistEntry[] };
    result: StoreWhitelistEntry[];
  };
  import_qa_whitelist: {
    args: { incoming: StoreWhitelistEntry[] };
    result: { entries: StoreWhitelistEntry[]; added: number; duplicates: number };
  };
  export_qa_whitelist: { args: NoArgs; result: boolean };
  check_lt_status: { args: NoArgs; result: LtStatus };
  start_lt_server: { args: NoArgs; result: LtStatus };
  stop_lt_server: { args: NoArgs; result: boolean };
  check_lt_text: { args: { text: string; lang: string; disabledCategories?: string }; result: string };
  check_lt_batch: {
    args: { segments: { id: string; text: string }[]; lang: string; disabledCategories?: string };
    result: { id: string; response: string }[];
  };
  open_lt_extension_folder: { args: NoArgs; result: string };
  get_lt_package_catalog: { args: NoArgs; result: LtPackageCatalog };
  install_lt_package: { args: { componentId: string }; result: null };
  install_lt_package_from_archive: {
    args: { componentId: string; archivePath: string; catalog: LtPackageCatalog };
    result: null;
  };
  install_lt_package_queue: { args: { languageIds: string[]; force: boolean }; result: LtQueueResult };
  cancel_lt_package_operation: { args: NoArgs; result: boolean };
  remove_lt_language_package: { args: { language: string }; result: null };
  uninstall_lt_service: { args: NoArgs; result: null };
  reinstall_lt_service: { args: NoArgs; result: null };
  migrate_legacy_lt: { args: NoArgs; result: null };
  /**
   * `contents`: the report's text, or its pieces back to back, taken as they are made
   * (the core also takes a list of byte values).
   */
  save_report_file: { args: { sourceFilePath: string; fileName: string; contents: string | Iterable<string> }; result: string };
  open_export_folder: { args: { filePath: string }; result: null };
  save_export_file: { args: { defaultFileName: string; contents: string }; result: string | null };
  set_provider_api_key: { args: { provider: string; apiKey: string }; result: null };
  has_provider_api_key: { args: { provider: string }; result: boolean };
  delete_provider_api_key: { args: { provider: string }; result: null };
  load_vantaproof_ai_config: { args: NoArgs; result: unknown };
  save_vantaproof_ai_config: { args: { config: unknown }; result: string };
  import_vantaproof_config: {
    args: NoArgs;
    result: { provider: string; model: string; baseUrl: string | null; importedApiKey: boolean; configPath: string };
  };
  sync_vantaproof_config: { args: { provider: string; model: string; baseUrl: string | null }; result: string };
  migrate_vantaproof_webview_keys: { args: NoArgs; result: { migrated: boolean; geminiKeyCount: number } };
  call_ai: {
    args: {
      request: {
        provider: string;
        model: string;
        prompt: string;
        baseUrl?: string | null;
        jsonMode: boolean;
        apiVersion?: string | null;
      };
    };
    result: string;
  };
  forward_ai_request: {
    args: {
      requestId: string;
      provider: string;
      model: string;
      baseUrl: string | null;
      apiVersion?: string | null;
      kind: "review" | "verifier" | "models";
      modelsSource?: "custom" | "gemini" | "openrouter";
      body?: string;
    };
    result: { status: number; body: string };
  };
  cancel_ai_request: { args: { requestId: string }; result: null };
  set_provider_api_key_slot: { args: { provider: string; slot: number; key: string; active: boolean }; result: null };
  has_provider_api_key_slot: { args: { provider: string; slot: number }; result: boolean };
  activate_provider_api_key_slot: { args: { provider: string; slot: number }; result: boolean };
  delete_provider_api_key_slot: { args: { provider: string; slot: number; slotCount: number }; result: null };
  take_pending_check_requests: { args: NoArgs; result: unknown[] };
  goto_trados_segment: {
    args: { segmentId: string; fileName?: string | null; requireMatchingDoc?: boolean };
    result: { activated: boolean; filterCleared: boolean };
  };
  open_doc_in_trados: { args: { filePath: string }; result: null };
  import_sdltb: {
    args: {
      path: string;
      sourceLanguage: string;
      targetLanguage: string;
      requestId: string;
      /** Hears `{ completed, total }` each time the reader finished more entries. */
      progress: Channel<TermbaseImportProgress>;
      /** A GlossaryConverter.exe the user chose. */
      converterPath?: string;
    };
    result: TermbaseImportResult;
  };
  cancel_sdltb_import: { args: { requestId: string }; result: null };
};

// The signatures name exactly the catalogue's commands: a command the core adds or drops
// fails the type check here until its signature follows.
type SameKeys<A, B> = [Exclude<A, B>, Exclude<B, A>] extends [never, never] ? true : false;
const signaturesMatchTheCatalogue: SameKeys<keyof CommandSignatures, CommandName> = true;
void signaturesMatchTheCatalogue;

export type CommandArgsOf<N extends CommandName> = CommandSignatures[N]["args"];
export type CommandResultOf<N extends CommandName> = CommandSignatures[N]["result"];

/**
 * The commands whose text reply is a `DocumentReplyText` or a `FindingsReplyText`: their
 * decoders cut it up as it comes.
 */
const TEXT_IN_PIECES: ReadonlySet<CommandName> = new Set<CommandName>([
  "open_translation_file",
  "parse_translation_text",
  "sync_translation_file",
  "run_local_qa",
]);

/** The commands that send one long text argument as the request's body (`InvokeOptions.textArgument`). */
const TEXT_ARGUMENTS: ReadonlyMap<CommandName, string> = new Map<CommandName, string>([["save_report_file", "contents"]]);

/**
 * Calls a core command: resolves with its result, rejects with its rejection value.
 * Commands that take no arguments are called with the name alone.
 */
export function callCommand<N extends CommandName>(name: N, args?: CommandArgsOf<N>): Promise<CommandResultOf<N>> {
  return invokeCommand<CommandResultOf<N>>(name, args ?? {}, {
    textInPieces: TEXT_IN_PIECES.has(name),
    textArgument: TEXT_ARGUMENTS.get(name),
  });
}

/** The shape of `callCommand`, for modules that take it as a parameter (tests pass fakes). */
export type Invoke = typeof callCommand;

/** True when `reason` is the core's `CommandError` with this code. */
export function hasErrorCode(reason: unknown, code: CommandErrorCode): boolean {
  return isCommandError(reason) && reason.code === code;
}
