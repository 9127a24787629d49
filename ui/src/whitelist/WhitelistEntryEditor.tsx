// Widens an issue's expression to a phrase before it is added: the words around the
// expression in the segment text are offered as buttons, and choosing one moves the
// phrase's start or end to it.
import { useMemo, useRef, useState } from "react";
import { localizeText } from "../i18n/localize";
import { locateHighlight } from "./matching";
import type { WhitelistEntry } from "./model";
import { useDialogKeys } from "./useDialogKeys";
import "./whitelist.css";

export interface WhitelistEntryEditorProps {
  entry: WhitelistEntry;
  text: string;
  index?: number;
  uiLang: string;
  onSave: (entry: WhitelistEntry) => Promise<boolean>;
  onClose: () => void;
  previewOnly?: boolean;
  practicePhrase?: string;
}

interface Word {
  text: string;
  start: number;
  end: number;
}

const WORDS_EACH_SIDE = 3;

/** Word-like segments of `text`, their offsets shifted by `offset`. */
export function wordsOf(text: string, language: string | undefined, offset: number): Word[] {
  const words: Word[] = [];
  let segmenter: Intl.Segmenter;
  try {
    segmenter = new Intl.Segmenter(language || undefined, { granularity: "word" });
  } catch {
    segmenter = new Intl.Segmenter(undefined, { granularity: "word" });
  }
  for (const part of segmenter.segment(text)) {
    if (part.isWordLike) words.push({ text: part.segment, start: offset + part.index, end: offset + part.index + part.segment.length });
  }
  return words;
}

export function WhitelistEntryEditor(props: WhitelistEntryEditorProps) {
  const { entry, text, uiLang, onClose } = props;
  const found = useMemo(
    () => locateHighlight(text, entry.expression, props.index ?? null) ?? locateHighlight(text, entry.expression, null),
    [text, entry.expression, props.index],
  );
  const bounds = useMemo(
    () => (found === null ? null : { start: found, end: found + entry.expression.length }),
    [found, entry.expression.length],
  );
  const before = useMemo(
    () => (bounds ? wordsOf(text.slice(0, bounds.start), entry.language, 0).slice(-WORDS_EACH_SIDE) : []),
    [text, bounds, entry.language],
  );
  const after = useMemo(
    () => (bounds ? wordsOf(text.slice(bounds.end), entry.language, bounds.end).slice(0, WORDS_EACH_SIDE) : []),
    [text, bounds, entry.language],
  );
  const [start, setStart] = useState(bounds?.start ?? 0);
  const [end, setEnd] = useState(bounds?.end ?? 0);
  const [saving, setSaving] = useState(false);
  const dialog = useRef<HTMLDivElement | null>(null);
  useDialogKeys(dialog, onClose);

  const phrase = bounds ? text.slice(start, end) : entry.expression;
  const blockedByPractice = props.practicePhrase !== undefined && phrase !== props.practicePhrase;

  const chooseBefore = (word: Word) => setStart((current) => (current === word.start ? bounds!.start : word.start));
  const chooseAfter = (word: Word) => setEnd((current) => (current === word.end ? bounds!.end : word.end));

  const save = async () => {
    setSaving(true);
    try {
      if (await props.onSave({ ...entry, expression: phrase })) onClose();
    } finally {
      setSaving(false);
    }
  };

  const wordButton = (word: Word, chosen: boolean, choose: (word: Word) => void) => (
    <button
      key={word.start}
      type="button"
      className={`sorvantide-small-button sorvantide-whitelist-word${chosen ? " is-chosen" : ""}`}
      aria-pressed={chosen}
      onClick={() => choose(word)}
    >
      {word.text}
    </button>
  );

  return (
    <div className="sorvantide-modal-backdrop" onMouseDown={(event) => event.target === event.currentTarget && onClose()}>
      <div ref={dialog} className="sorvantide-modal sorvantide-whitelist-editor" role="dialog" aria-modal="true" aria-labelledby="sorvantide-whitelist-editor-title">
        <header className="sorvantide-modal-head">
          <h2 id="sorvantide-whitelist-editor-title">{localizeText(uiLang, "加入 whitelist", "Add to whitelist")}</h2>
          <button type="button" className="sorvantide-small-button" onClick={onClose} aria-label={localizeText(uiLang, "关闭", "Close")}>
            ×
          </button>
        </header>
        <div className="sorvantide-modal-body">
          <p className="sorvantide-muted">
            {localizeText(uiLang, "选择前后的词以扩展短语，中间的词会一并包含。", "Select surrounding words to extend the phrase, including the words in between.")}
          </p>
          {props.previewOnly && (
            <p className="sorvantide-practice-hint">
              {localizeText(uiLang, "引导练习：不会向 whitelist 保存任何内容。", "Guide practice: nothing will be saved to the whitelist.")}
            </p>
          )}
          <div className="sorvantide-whitelist-words">
            {before.map((word) => wordButton(word, start <= word.start, chooseBefore))}
            <strong className="sorvantide-whitelist-phrase" data-testid="whitelist-phrase">{phrase}</strong>
            {after.map((word) => wordButton(word, end >= word.end, chooseAfter))}
          </div>
        </div>
        <div className="sorvantide-modal-actions sorvantide-whitelist-editor-actions">
          <button type="button" className="sorvantide-small-button" onClick={onClose}>
            {localizeText(uiLang, "关闭", "Close")}
          </button>
          <button type="button" className="sorvantide-small-button is-emphasised" disabled={saving || blockedByPractice} onClick={() => void save()}>
            {localizeText(uiLang, "加入 whitelist", "Add to whitelist")}
          </button>
        </div>
      </div>
    </div>
  );
}
