// The check page's whitelist wiring: the stored whitelist (or the guide's temporary
// practice list), adding an entry, the entry editor opened from an issue, and the
// manager with its language change, delete and import actions.
import { useCallback, useMemo, useState, type ReactNode } from "react";
import { toast } from "sonner";
import { localizeText } from "../i18n/localize";
import type { QAIssue, Segment } from "../results/model";
import { whitelistEntryFromIssue } from "./fromIssue";
import { whitelistMatcher } from "./matching";
import { normalizeWhitelistEntries, sameWhitelistEntry, type WhitelistEntry } from "./model";
import { useWhitelist } from "./useWhitelist";
import { WhitelistEntryEditor } from "./WhitelistEntryEditor";
import { WhitelistManagerDialog } from "./WhitelistManagerDialog";

export interface CheckPageWhitelistInput {
  uiLang: string;
  active: boolean;
  /** The guide's practice workspace: a temporary list that is never saved. */
  practice: boolean;
  segments: Segment[];
  sourceLang: string;
  targetLang: string;
  supportedLanguages?: string[];
  /** The phrase the entry editor asks for during the guide's whitelist practice. */
  practicePhrase?: string | null;
  /** Tells the guide that the practice list gained or lost an entry. */
  onPracticeAction?: (action: "whitelist-added" | "whitelist-managed") => void;
}

interface EditorRequest {
  entry: WhitelistEntry;
  text: string;
  index?: number;
}

const SOURCE_RULES = new Set(["uppercase-missing", "camelcase-missing", "untranslated"]);

/**
 * The test of one whitelist for one language pair. Made outside the hook on purpose: a
 * function made inside it would keep the whole render's scope (the page's `input`, with
 * the document's segments) for as long as the test lives, and the test outlives the
 * document, since a clear changes none of its inputs.
 */
function whitelistTest(
  whitelist: readonly WhitelistEntry[],
  targetLang: string,
  sourceLang: string,
): (issue: QAIssue, segment: Segment) => boolean {
  const matcher = whitelistMatcher(whitelist);
  return (issue, segment) => matcher(issue, targetLang, segment.target, segment.source, sourceLang);
}

export function useCheckPageWhitelist(input: CheckPageWhitelistInput) {
  const { uiLang, practice } = input;
  const onError = useCallback(
    (error: unknown) => {
      console.error("Whitelist storage failed:", error);
      toast.error(localizeText(uiLang, "whitelist 读取或保存失败，请重试。", "Could not load or save the whitelist. Please try again."));
    },
    [uiLang],
  );
  const stored = useWhitelist(onError);
  const [practiceList, setPracticeList] = useState<WhitelistEntry[]>([]);
  const [managerOpen, setManagerOpen] = useState(false);
  const [editor, setEditor] = useState<EditorRequest | null>(null);
  const whitelist = practice ? practiceList : stored.whitelist;
  const onPracticeAction = input.onPracticeAction;

  const addWhitelistEntry = useCallback(
    async (entry: WhitelistEntry): Promise<boolean> => {
      const trimmed = { ...entry, expression: entry.expression.trim() };
      if (!trimmed.expression) return false;
      if (practice) {
        setPracticeList((list) => [...list.filter((item) => !sameWhitelistEntry(item, trimmed)), trimmed]);
        onPracticeAction?.("whitelist-added");
        return true;
      }
      if (stored.whitelist.some((item) => sameWhitelistEntry(item, trimmed))) return true;
      return stored.saveWhitelist([...stored.whitelist, trimmed]);
    },
    [practice, stored, onPracticeAction],
  );

  const openWhitelistEditor = useCallback(
    (issue: QAIssue) => {
      const entry = whitelistEntryFromIssue(issue, input.targetLang, input.sourceLang);
      if (!entry) return;
      const segment = input.segments.find((candidate) => candidate.id === issue.segmentId);
      const inSource = SOURCE_RULES.has(entry.rule);
      setEditor({
        entry,
        text: (inSource ? segment?.source : segment?.target) ?? "",
        index: inSource ? issue.sourceHighlightIndex : issue.targetHighlightIndex,
      });
    },
    [input.segments, input.sourceLang, input.targetLang],
  );

  const changeLanguage = useCallback(
    (entry: WhitelistEntry, language: string) => {
      if (practice) {
        setPracticeList((list) => list.map((item) => (sameWhitelistEntry(item, entry) ? { ...item, language } : item)));
        return;
      }
      const changed = stored.whitelist.map((item) => {
        if (!sameWhitelistEntry(item, entry)) return item;
        const { categoryName: _dropped, ...rest } = item;
        return { ...rest, language };
      });
      void stored.saveWhitelist(normalizeWhitelistEntries(changed));
    },
    [practice, stored],
  );

  const deleteEntry = useCallback(
    (entry: WhitelistEntry) => {
      if (practice) {
        setPracticeList((list) => list.filter((item) => !sameWhitelistEntry(item, entry)));
        setManagerOpen(false);
        onPracticeAction?.("whitelist-managed");
        return;
      }
      void stored.saveWhitelist(stored.whitelist.filter((item) => !sameWhitelistEntry(item, entry)));
    },
    [practice, stored, onPracticeAction],
  );

  /** Whether the effective whitelist hides an issue of the open document. */
  const { targetLang, sourceLang } = input;
  const isWhitelisted = useMemo(() => whitelistTest(whitelist, targetLang, sourceLang), [whitelist, targetLang, sourceLang]);

  let dialogs: ReactNode = null;
  if (input.active) {
    dialogs = (
      <>
        {editor && (
          <WhitelistEntryEditor
            key={`${editor.entry.rule}\u0000${editor.entry.expression}\u0000${editor.index ?? ""}`}
            entry={editor.entry}
            text={editor.text}
            index={editor.index}
            uiLang={uiLang}
            previewOnly={practice}
            practicePhrase={practice && input.practicePhrase ? input.practicePhrase : undefined}
            onSave={addWhitelistEntry}
            onClose={() => setEditor(null)}
          />
        )}
        {managerOpen && (
          <WhitelistManagerDialog
            uiLang={uiLang}
            entries={whitelist}
            practiceMode={practice}
            targetLanguage={input.targetLang}
            sourceLanguage={input.sourceLang}
            supportedLanguages={input.supportedLanguages}
            onImport={practice ? undefined : stored.importWhitelist}
            onAdd={addWhitelistEntry}
            onLanguageChange={changeLanguage}
            onDelete={deleteEntry}
            onClose={() => setManagerOpen(false)}
          />
        )}
      </>
    );
  }

  return {
    whitelist,
    isWhitelisted,
    addWhitelistEntry,
    openWhitelistEditor,
    openManager: useCallback(() => setManagerOpen(true), []),
    /** Empties the guide's temporary list (nothing to do for the stored whitelist). */
    clearPracticeList: useCallback(() => setPracticeList((list) => (list.length ? [] : list)), []),
    dialogs,
  };
}
