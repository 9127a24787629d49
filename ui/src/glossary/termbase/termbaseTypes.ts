// The termbase import's records as the core sends them (a leaf module: the bridge's
// command signatures use them too).

/** One concept of the termbase with its terms in the two chosen languages. */
export interface Concept {
  conceptId: string;
  sourceTerms: string[];
  targetTerms: string[];
}

/** How far the reader is: entries done of entries in all. */
export interface ImportProgress {
  completed: number;
  total: number;
}

/** What import_sdltb answers. */
export interface TermbaseImportResult {
  concepts: Concept[];
  /** Concepts in the termbase as the reader counted them. */
  total: number;
  /** Concepts without terms in both languages. */
  skipped: number;
  /** Size of the .sdltb file in bytes. */
  size: number;
}
