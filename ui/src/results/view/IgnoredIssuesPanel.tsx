// The modal list of ignored findings, grouped by ignore operation, where they are
// reviewed and restored.
import { useEffect, useMemo, useRef, useState } from "react";
import type { IgnoredIssueRecord } from "../ignoreStore";
import { getIssueKey } from "../issueKey";
import { getIssueOrigin, stripCategoryPrefix, displayCategory } from "../issues";
import type { QAIssue, Segment } from "../model";
import { diffSegments } from "../text/diff";
import { fillArgs, zhEn } from "../texts";
import type { FindingActions } from "./FindingItem";
import { Lazy, LazyArea } from "./lazy";
import { SegmentRow } from "./SegmentRow";

export interface IgnoredIssuesPanelProps {
  records: IgnoredIssueRecord[];
  issues: QAIssue[];
  segments: Segment[];
  uiLang: string;
  isWhitelisted?: (issue: QAIssue) => boolean;
  onRestore: (keys: string[]) => void;
  onClose: () => void;
  practiceInstruction?: string | null;
}

interface Operation {
  id: string;
  order: number;
  records: IgnoredIssueRecord[];
}

export function groupOperations(records: IgnoredIssueRecord[]): Operation[] {
  const operations = new Map<string, Operation>();
  for (const record of records) {
    const id = `${record.order}\u0000${getIssueOrigin(record.issue)}\u0000${record.issue.category}`;
    let operation = operations.get(id);
    if (!operation) {
      operation = { id, order: record.order, records: [] };
      operations.set(id, operation);
    }
    operation.records.push(record);
  }
  return [...operations.values()].sort((a, b) => b.order - a.order);
}

const ORIGIN_BADGE = { local: "Local", languagetool: "LT", ai: "AI" } as const;
const COLLAPSE_HEIGHT = 320;

function OperationCard({
  operation,
  issueByKey,
  segmentById,
  uiLang,
  selected,
  onToggle,
  onRestore,
  isWhitelisted,
}: {
  operation: Operation;
  issueByKey: Map<string, QAIssue>;
  segmentById: Map<string, Segment>;
  uiLang: string;
  selected: Set<string>;
  onToggle: (keys: string[], on: boolean) => void;
  onRestore: (keys: string[]) => void;
  isWhitelisted?: (issue: QAIssue) => boolean;
}) {
  const first = operation.records[0];
  const keys = operation.records.map((r) => r.key);
  const origin = getIssueOrigin(first.issue);
  const live = (record: IgnoredIssueRecord) => issueByKey.has(record.key) && segmentById.has(record.issue.segmentId);
  const anyLive = operation.records.some(live);
  const messages = [
    ...new Set(
      operation.records.map((r) =>
        stripCategoryPrefix((issueByKey.get(r.key) ?? r.issue).message, r.issue.category).replace(/[【】]/g, ""),
      ),
    ),
  ].join(" · ");
  const bySegment = useMemo(() => {
    const map = new Map<string, { segment: Segment; issues: QAIssue[] }>();
    for (const record of operation.records) {
      const segment = segmentById.get(record.segment.id) ?? record.segment;
      const issue = issueByKey.get(record.key) ?? record.issue;
      const entry = map.get(segment.id);
      if (entry) entry.issues.push(issue);
      else map.set(segment.id, { segment, issues: [issue] });
    }
    return [...map.values()];
  }, [operation, segmentById, issueByKey]);
  const [expanded, setExpanded] = useState(false);
  const cardRef = useRef<HTMLElement | null>(null);
  const collapsible = bySegment.length > 8;
  const [tall, setTall] = useState(false);
  useEffect(() => {
    if (cardRef.current && cardRef.current.scrollHeight > COLLAPSE_HEIGHT) setTall(true);
  }, []);
  const collapsed = !expanded && (collapsible || tall);
  const rows = collapsed && collapsible ? bySegment.slice(0, 4) : bySegment;
  const time = new Date(first.ignoredAt).toLocaleTimeString(uiLang, { hour12: false, hour: "2-digit", minute: "2-digit", second: "2-digit" });
  const allSelected = keys.every((k) => selected.has(k));
  const actions: FindingActions = { uiLang, onIgnoreIssue: () => undefined };
  const grouped = first.grouped;

  // Consistency findings ignored as a group show where each member differs.
  const diffHighlights = (segment: Segment, issue: QAIssue): { source?: QAIssue[]; target?: QAIssue[] } | undefined => {
    const groupKey = issue.inconsistentGroupKey;
    if (!grouped || !groupKey) return undefined;
    const byTarget = groupKey.startsWith("tgt:");
    const text = (s: { source: string; target: string }) => (byTarget ? s.source : s.target);
    const others = [
      ...bySegment.map((b) => b.segment).filter((s) => s.id !== segment.id),
      ...(issue.conflictingSegments ?? []).filter((c) => c.segmentId !== segment.id),
    ];
    const other = others[0];
    if (!other) return undefined;
    let offset = 0;
    const highlights = [];
    for (const part of diffSegments(text(segment), text(other))) {
      if (part.isDifferent && part.text.trim()) highlights.push({ text: part.text, index: offset });
      offset += part.text.length;
    }
    const fake: QAIssue = { segmentId: segment.id, severity: "minor", category: "", message: "" };
    return byTarget
      ? { source: [{ ...fake, sourceHighlights: highlights }] }
      : { target: [{ ...fake, targetHighlights: highlights }] };
  };

  return (
    <section ref={cardRef} className={`sorvantide-ignored-card${collapsed && tall ? " is-collapsed" : ""}`}>
      <header className="sorvantide-ignored-card-head">
        <input type="checkbox" checked={allSelected} onChange={(e) => onToggle(keys, e.target.checked)} aria-label={time} />
        <span className="sorvantide-muted">{time}</span>
        <span>{grouped ? zhEn(uiLang, "组", "Group") : `#${first.segment.displayId}`}</span>
        <span className={`sorvantide-badge sorvantide-origin-${origin}`}>{ORIGIN_BADGE[origin]}</span>
        <span>{displayCategory(first.issue.category)}</span>
        <button type="button" className="sorvantide-small-button" onClick={() => onRestore(keys)}>
          {anyLive ? zhEn(uiLang, "恢复", "Restore") : zhEn(uiLang, "删除记录", "Remove record")}
        </button>
      </header>
      <p className="sorvantide-ignored-messages">{messages}</p>
      {operation.records.map((record) => {
        const current = issueByKey.get(record.key);
        const notes: string[] = [];
        if (!live(record)) notes.push(zhEn(uiLang, "已不在当前结果中", "No longer in current results"));
        else if (current && isWhitelisted?.(current)) {
          notes.push(zhEn(uiLang, "恢复后仍被白名单隐藏；请在白名单中管理。", "Still hidden by the whitelist after restoring; manage it in the whitelist."));
        }
        return notes.length ? <p key={record.key} className="sorvantide-ignored-note">#{record.segment.displayId}: {notes.join(" ")}</p> : null;
      })}
      <div className="sorvantide-ignored-rows" style={collapsed && tall ? { maxHeight: COLLAPSE_HEIGHT, overflow: "hidden" } : undefined}>
        {rows.map(({ segment, issues }) => (
          <SegmentRow
            key={segment.id}
            segment={segment}
            findings={issues}
            tabFindings={issues}
            selectedCategory={null}
            showTags
            tagMode="compact"
            isActive={false}
            compact
            columnRatio={0.5}
            actions={actions}
            extraHighlights={diffHighlights(segment, issues[0])}
          />
        ))}
      </div>
      {(collapsible || tall) && (
        <button
          type="button"
          className="sorvantide-small-button"
          onClick={() => {
            setExpanded((v) => !v);
            if (expanded) cardRef.current?.scrollIntoView?.({ block: "nearest" });
          }}
        >
          {expanded ? zhEn(uiLang, "收起", "Collapse") : zhEn(uiLang, "全部展开", "Expand all")}
        </button>
      )}
    </section>
  );
}

export function IgnoredIssuesPanel(props: IgnoredIssuesPanelProps) {
  const { records, uiLang } = props;
  const operations = useMemo(() => groupOperations(records), [records]);
  const issueByKey = useMemo(() => new Map(props.issues.map((issue) => [getIssueKey(issue), issue])), [props.issues]);
  const segmentById = useMemo(() => new Map(props.segments.map((s) => [s.id, s])), [props.segments]);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const dialogRef = useRef<HTMLDivElement | null>(null);
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const onClose = props.onClose;

  useEffect(() => {
    const previous = document.activeElement as HTMLElement | null;
    dialogRef.current?.querySelector<HTMLElement>("button:not(:disabled), input:not(:disabled)")?.focus();
    return () => previous?.focus?.();
  }, []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopImmediatePropagation();
        onClose();
        return;
      }
      if (event.key !== "Tab" || !dialogRef.current) return;
      const focusable = [...dialogRef.current.querySelectorAll<HTMLElement>("button:not(:disabled), input[type=checkbox]:not(:disabled)")];
      if (focusable.length === 0) return;
      const at = focusable.indexOf(document.activeElement as HTMLElement);
      const next = event.shiftKey ? (at <= 0 ? focusable.length - 1 : at - 1) : at === focusable.length - 1 ? 0 : at + 1;
      event.preventDefault();
      focusable[next].focus();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onClose]);

  const allKeys = records.map((r) => r.key);
  const allSelected = allKeys.length > 0 && allKeys.every((k) => selected.has(k));
  const toggle = (keys: string[], on: boolean) =>
    setSelected((previous) => {
      const next = new Set(previous);
      for (const key of keys) (on ? next.add(key) : next.delete(key));
      return next;
    });

  return (
    <div className="sorvantide-modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div ref={dialogRef} className="sorvantide-modal sorvantide-ignored-panel" role="dialog" aria-modal="true" aria-labelledby="sorvantide-ignored-title">
        <header className="sorvantide-modal-head">
          <h2 id="sorvantide-ignored-title">{fillArgs(zhEn(uiLang, "已忽略的问题 ({0})", "Ignored issues ({0})"), operations.length)}</h2>
          <button type="button" className="sorvantide-small-button" onClick={onClose} aria-label={zhEn(uiLang, "关闭", "Close")}>×</button>
        </header>
        {props.practiceInstruction && <p className="sorvantide-practice-hint">{props.practiceInstruction}</p>}
        <div className="sorvantide-modal-actions">
          <label>
            <input type="checkbox" checked={allSelected} disabled={records.length === 0} onChange={(e) => toggle(allKeys, e.target.checked)} />
            {zhEn(uiLang, "全选", "Select all")}
          </label>
          <button
            type="button"
            className="sorvantide-small-button"
            disabled={selected.size === 0}
            onClick={() => {
              props.onRestore([...selected]);
              setSelected(new Set());
            }}
          >
            {zhEn(uiLang, "恢复所选", "Restore selected")}
          </button>
          <button
            type="button"
            data-guide="restore-ignored"
            className={`sorvantide-small-button${props.practiceInstruction ? " is-emphasised" : ""}`}
            disabled={records.length === 0}
            onClick={() => props.onRestore(allKeys)}
          >
            {zhEn(uiLang, "全部恢复", "Restore all")}
          </button>
        </div>
        <div ref={scrollRef} className="sorvantide-modal-body">
          {records.length === 0 ? (
            <p className="sorvantide-muted">{zhEn(uiLang, "没有已忽略的问题", "No ignored issues")}</p>
          ) : (
            <LazyArea root={scrollRef} margin={160}>
              {operations.map((operation, index) => (
                <Lazy key={operation.id} eager={index === 0} initialHeight={320}>
                  {() => (
                    <OperationCard
                      operation={operation}
                      issueByKey={issueByKey}
                      segmentById={segmentById}
                      uiLang={uiLang}
                      selected={selected}
                      onToggle={toggle}
                      onRestore={props.onRestore}
                      isWhitelisted={props.isWhitelisted}
                    />
                  )}
                </Lazy>
              ))}
            </LazyArea>
          )}
        </div>
      </div>
    </div>
  );
}
