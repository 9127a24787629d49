// The glossary's records: terms and the files they came from. Both lists live only in the
// check page's state; optional fields are left out rather than set empty.

export interface TermEntry {
  /** Unique within the list: "<fileId>_<n>", "<fileId>_<conceptId>" or "manual_<ms>_<rand>". */
  id: string;
  /** The source term, trimmed, never empty. */
  source: string;
  /** The preferred target term, trimmed; may be empty. */
  target: string;
  sourceVariants?: string[];
  targetVariants?: string[];
  /** Unicode-mode pattern used for the source when the source language is German. */
  germanSourcePattern?: string;
  /** Unicode-mode pattern used for the target when the target language is German. */
  germanTargetPattern?: string;
  forbiddenTargets?: string[];
  caseSensitive?: boolean;
  occurrencePolicy?: "every";
  checkTargetWithoutSource?: boolean;
  note?: string;
  /** The `TermFile` id, or "manual" for terms typed in. */
  fileId: string;
  fileName: string;
}

export interface TermFile {
  /** "file_<ms>_<five of 0-9a-z>". */
  id: string;
  name: string;
  size: number;
  termCount: number;
  uploadTime: number;
}

/** Shown by the glossary panel while an import runs. */
export interface GlossaryImportProgress {
  fileName: string;
  requestId?: string;
  completed?: number;
  total?: number;
}

/** The result of reading one glossary file. */
export interface GlossaryImportResult {
  fileInfo: TermFile;
  terms: TermEntry[];
}

export const MANUAL_FILE_ID = "manual";

/** How consumers name an entry: its id, or its source when the id is empty. */
export function termKey(term: Pick<TermEntry, "id" | "source">): string {
  return term.id ? term.id : term.source;
}

const RANDOM_ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyz";

/** Five random characters from 0-9 and a-z (the suffix of file and manual term ids). */
export function randomIdSuffix(random: () => number = Math.random): string {
  let out = "";
  for (let i = 0; i < 5; i += 1) out += RANDOM_ALPHABET[Math.floor(random() * RANDOM_ALPHABET.length) % RANDOM_ALPHABET.length];
  return out;
}

export function newTermFileId(now: number = Date.now()): string {
  return `file_${now}_${randomIdSuffix()}`;
}

export function newManualTermId(now: number = Date.now()): string {
  return `manual_${now}_${randomIdSuffix()}`;
}
