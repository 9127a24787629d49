// The one-click panel: proposes a German pattern per shown term, lets the user check,
// edit, select and apply them. Its state lives only while it is open.
import { useVirtualizer } from "@tanstack/react-virtual";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type MutableRefObject } from "react";
import { formatLocalizedText, localizeText } from "../i18n";
import {
  DEFAULT_GERMAN_OPTIONS,
  REASON_HAS_PATTERN,
  REASON_INVALID_REGEX,
  REASON_READY,
  generateGermanTermPattern,
  wrapTermPattern,
  type GermanPatternChange,
  type GermanPatternProposal,
  type GermanVariantOptions,
  type PatternSide,
  type PreviewPart,
} from "./germanVariants";
import { termKey, type TermEntry } from "./model";

export interface GermanVariantsPreviewProps {
  terms: TermEntry[];
  side: PatternSide;
  onApply: (changes: GermanPatternChange[]) => void;
  uiLang: string;
  /**
   * Set by the panel: drops a running hand edit and answers true, else answers false.
   * The dialog asks it first on Escape, so an Escape in the edit field goes no further.
   */
  escapeRef?: MutableRefObject<(() => boolean) | null>;
}

export interface PreviewRow {
  key: string;
  text: string;
  proposal: GermanPatternProposal;
  handEdited: boolean;
  selectable: boolean;
}

// Pattern syntax in a hand-edited body: classes, groups, alternatives, quantifiers, escapes.
const EDIT_SYNTAX = /\[(?:\\.|[^\]\\])*\]|\(\?:|\\.|[()|?*+]|\{\d+(?:,\d*)?\}/g;

export function editedPreviewParts(body: string): PreviewPart[] {
  const parts: PreviewPart[] = [];
  let cursor = 0;
  for (const match of body.matchAll(EDIT_SYNTAX)) {
    const at = match.index ?? 0;
    if (at > cursor) parts.push({ text: body.slice(cursor, at), added: false });
    parts.push({ text: match[0], added: true });
    cursor = at + match[0].length;
  }
  if (cursor < body.length) parts.push({ text: body.slice(cursor), added: false });
  return parts;
}

/** Every shown term's proposal, with the user's edits and confirmations applied. */
export function previewProposals(
  terms: readonly TermEntry[],
  side: PatternSide,
  options: GermanVariantOptions,
  edits: ReadonlyMap<string, string>,
  confirmed: ReadonlySet<string>,
): PreviewRow[] {
  return terms.map((term) => {
    const key = termKey(term);
    const text = side === "source" ? term.source : term.target;
    const existing = side === "source" ? term.germanSourcePattern : term.germanTargetPattern;
    if (existing) {
      const proposal: GermanPatternProposal = {
        ...generateGermanTermPattern("", options),
        body: text,
        status: "skipped",
        reason: REASON_HAS_PATTERN,
      };
      return { key, text, proposal, handEdited: false, selectable: false };
    }
    let proposal = generateGermanTermPattern(text, options);
    const edit = edits.get(key);
    if (edit !== undefined) {
      const body = edit.trim();
      const pattern = wrapTermPattern(body);
      proposal = {
        ...proposal,
        body,
        pattern: pattern ?? "",
        status: pattern ? "ready" : "review",
        reason: pattern ? REASON_READY : REASON_INVALID_REGEX,
        previewParts: editedPreviewParts(body),
        needsNounReview: false,
      };
      return { key, text, proposal, handEdited: true, selectable: !!pattern };
    }
    if (proposal.status === "review" && confirmed.has(key)) proposal = { ...proposal, status: "ready", reason: REASON_READY };
    const selectable = proposal.status === "ready" || (proposal.status === "review" && !!proposal.pattern);
    return { key, text, proposal, handEdited: false, selectable };
  });
}

export function GermanVariantsPreview({ terms, side, onApply, uiLang, escapeRef }: GermanVariantsPreviewProps) {
  const [options, setOptions] = useState<GermanVariantOptions>(DEFAULT_GERMAN_OPTIONS);
  const [edits, setEdits] = useState<Map<string, string>>(new Map());
  const [confirmed, setConfirmed] = useState<Set<string>>(new Set());
  const [deselected, setDeselected] = useState<Set<string>>(new Set());
  const [editing, setEditing] = useState<{ key: string; text: string } | null>(null);
  const [applied, setApplied] = useState(false);
  const scrollRef = useRef<HTMLDivElement>(null);

  const all = useMemo(() => previewProposals(terms, side, options, edits, confirmed), [terms, side, options, edits, confirmed]);
  const rows = all.filter((row) => row.proposal.status !== "skipped" && (row.proposal.words.length > 0 || row.handEdited));
  const isTicked = (row: PreviewRow) => row.proposal.status === "ready" && !deselected.has(row.key);
  const toApply = rows.filter(isTicked);
  const selectable = rows.filter((row) => row.selectable);
  const allTicked = selectable.length > 0 && selectable.every(isTicked);
  const reviewCount = all.filter((row) => row.proposal.status === "review").length;
  const skippedCount = all.filter((row) => row.proposal.status === "skipped").length;
  const frozen = applied;

  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => 44,
    overscan: 5,
    initialRect: { width: 800, height: 400 },
  });

  const setTicked = (row: PreviewRow, ticked: boolean) => {
    if (frozen || editing) return;
    if (ticked && row.proposal.status === "review") setConfirmed((current) => new Set(current).add(row.key));
    setDeselected((current) => {
      const next = new Set(current);
      if (ticked) next.delete(row.key);
      else next.add(row.key);
      return next;
    });
  };

  const toggleAll = () => {
    if (frozen || editing) return;
    if (allTicked) {
      setDeselected(new Set(selectable.map((row) => row.key)));
      return;
    }
    setConfirmed((current) => {
      const next = new Set(current);
      for (const row of selectable) if (row.proposal.status === "review") next.add(row.key);
      return next;
    });
    setDeselected(new Set());
  };

  const apply = () => {
    if (frozen || editing || toApply.length === 0) return;
    setApplied(true);
    onApply(
      toApply.map((row) => ({ id: row.key, text: row.text, replacementText: row.proposal.body, side, pattern: row.proposal.pattern })),
    );
  };

  const finishEdit = (keep: boolean) => {
    if (!editing) return;
    if (keep) setEdits((current) => new Map(current).set(editing.key, editing.text));
    setEditing(null);
  };

  const editingRef = useRef(editing);
  editingRef.current = editing;
  useEffect(() => {
    if (!escapeRef) return;
    escapeRef.current = () => {
      if (!editingRef.current) return false;
      setEditing(null);
      return true;
    };
    return () => {
      escapeRef.current = null;
    };
  }, [escapeRef]);

  const onEditKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.nativeEvent.isComposing) return;
    if (event.key === "Enter") {
      event.preventDefault();
      finishEdit(true);
    } else if (event.key === "Escape") {
      // The edit is dropped here; the dialog does not see this Escape.
      event.preventDefault();
      event.stopPropagation();
      event.nativeEvent.stopImmediatePropagation();
      finishEdit(false);
    }
  };

  const sideLabel = side === "source" ? localizeText(uiLang, "原文", "Source") : localizeText(uiLang, "译文", "Target");
  const optionBoxes: Array<{ key: keyof GermanVariantOptions; label: string; hint?: string }> = [
    { key: "genitive", label: localizeText(uiLang, "名词词形（属格 / 复数）", "Noun forms (genitive / plural)") },
    {
      key: "adjectives",
      label: localizeText(uiLang, "形容词词尾", "Adjective endings"),
      hint: localizeText(
        uiLang,
        "匹配小写的 e、er、en、em 和 es 词尾；已有词尾需要确认。",
        "Match lowercase e, er, en, em and es endings; existing inflections require confirmation.",
      ),
    },
    { key: "articles", label: "der ↔ einer / des ↔ eines" },
  ];

  return (
    <div className="sorvantide-german-preview" data-german-preview>
      <div className="flex flex-wrap items-center gap-3 text-xs">
        {optionBoxes.map((box) => (
          <label key={box.key} className="flex items-center gap-1" title={box.hint}>
            <input
              type="checkbox"
              checked={options[box.key]}
              disabled={frozen}
              onChange={(event) => setOptions((current) => ({ ...current, [box.key]: event.target.checked }))}
            />
            {box.label}
          </label>
        ))}
      </div>
      <p className="text-xs text-black/60" data-german-summary>
        {formatLocalizedText(
          uiLang,
          "处理德语{0}术语；应用后将替换为预览中的正则。可应用 {1} · 需确认 {2} · 已跳过 {3}",
          "Process German {0} terms; applying replaces them with the previewed regex. Ready {1} · Review {2} · Skipped {3}",
          sideLabel,
          toApply.length,
          reviewCount,
          skippedCount,
        )}
      </p>
      {rows.length === 0 ? (
        <p className="text-sm text-black/60">
          {localizeText(uiLang, "未找到可转换的术语。请检查当前筛选条件和所选转换选项。", "No convertible terms found. Check the current filters and selected conversion options.")}
        </p>
      ) : (
        <div ref={scrollRef} className="sorvantide-german-preview-list">
          <div style={{ height: virtualizer.getTotalSize(), position: "relative" }}>
            {virtualizer.getVirtualItems().map((item) => {
              const row = rows[item.index];
              const ticked = isTicked(row);
              const isEditing = editing?.key === row.key;
              return (
                <div
                  key={row.key}
                  data-german-row={row.key}
                  className={applied && ticked ? "sorvantide-german-row sorvantide-glossary-transfer-out" : "sorvantide-german-row"}
                  style={{ position: "absolute", top: 0, left: 0, width: "100%", transform: `translateY(${item.start}px)` }}
                >
                  <input
                    type="checkbox"
                    checked={ticked}
                    disabled={frozen || !row.selectable}
                    aria-label={`${localizeText(uiLang, "应用", "Apply")} ${row.text}`}
                    onChange={(event) => setTicked(row, event.target.checked)}
                  />
                  {isEditing ? (
                    <input
                      autoFocus
                      className="sorvantide-german-edit"
                      value={editing.text}
                      onChange={(event) => setEditing({ key: row.key, text: event.target.value })}
                      onKeyDown={onEditKey}
                      onBlur={() => finishEdit(true)}
                    />
                  ) : (
                    <span
                      role="button"
                      tabIndex={frozen ? -1 : 0}
                      className="sorvantide-german-body"
                      onClick={() => !frozen && setEditing({ key: row.key, text: row.proposal.body })}
                      onKeyDown={(event) => {
                        if (frozen || (event.key !== "Enter" && event.key !== " ")) return;
                        event.preventDefault();
                        setEditing({ key: row.key, text: row.proposal.body });
                      }}
                    >
                      {row.proposal.adjectiveChanges.length > 0 && !row.handEdited && <span className="text-black/50">{row.text} → </span>}
                      {row.proposal.previewParts.map((part, index) =>
                        part.added ? <strong key={index}>{part.text}</strong> : <span key={index}>{part.text}</span>,
                      )}
                    </span>
                  )}
                  {row.proposal.status === "review" && row.proposal.needsNounReview && (
                    <span className="sorvantide-german-hint">{localizeText(uiLang, "需要确认", "Review required")}</span>
                  )}
                  {row.proposal.reason === REASON_INVALID_REGEX && (
                    <span className="sorvantide-german-hint">{localizeText(uiLang, "正则无效", "Invalid regex")}</span>
                  )}
                </div>
              );
            })}
          </div>
        </div>
      )}
      <div className="flex items-center justify-end gap-2">
        {selectable.length > 0 && (
          <button type="button" className="sorvantide-glossary-button" disabled={frozen} onClick={toggleAll}>
            {allTicked ? localizeText(uiLang, "取消全选", "Deselect all") : localizeText(uiLang, "全选", "Select all")}
          </button>
        )}
        {(toApply.length > 0 || applied) && (
          <button type="button" className="sorvantide-glossary-button sorvantide-glossary-action" disabled={frozen} onClick={apply}>
            {applied ? localizeText(uiLang, "已应用", "Applied") : formatLocalizedText(uiLang, "应用 {0} 条规则", "Apply {0} rules", toApply.length)}
          </button>
        )}
      </div>
    </div>
  );
}
