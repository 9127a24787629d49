// Draws one piece of text with its placed highlights, missing-text markers and
// white-space marks.
import type { ReactNode } from "react";
import { zhEn } from "../texts";
import type { Placement, TextHighlight } from "./highlights";
import { renderWhitespaceMarks } from "./WhitespaceText";
import type { WhitespaceOptions } from "./whitespace";

export const HIGHLIGHT_COLOURS = ["red", "blue", "purple", "teal", "amber", "pink", "cyan", "lime"] as const;

export function highlightColourClass(highlight: TextHighlight): string {
  if (highlight.dimmed) return "sorvantide-hl sorvantide-hl-dimmed";
  const index = highlight.highlightColorIndex;
  const slot = typeof index === "number" && Number.isInteger(index) ? ((index % 8) + 8) % 8 : 0;
  return `sorvantide-hl sorvantide-hl-${HIGHLIGHT_COLOURS[slot]}`;
}

export function MissingMarker({ missingText, uiLang }: { missingText: string; uiLang?: string }) {
  return (
    <span className="sorvantide-missing-marker" title={`${zhEn(uiLang, "此处缺失：", "Missing here: ")}${missingText}`}>
      ▯
    </span>
  );
}

export function renderPlacement<H extends TextHighlight>(
  text: string,
  placement: Placement<H>,
  whitespace: WhitespaceOptions & { contextOffset?: number },
  keyPrefix = "",
): ReactNode[] {
  const out: ReactNode[] = [];
  const baseOffset = whitespace.contextOffset ?? 0;
  const plain = (from: number, to: number) => {
    if (to <= from) return;
    out.push(
      <span key={`${keyPrefix}t${from}`}>
        {renderWhitespaceMarks(text.slice(from, to), { ...whitespace, contextOffset: baseOffset + from })}
      </span>,
    );
  };
  let cursor = 0;
  let markerIndex = 0;
  const flushMarkers = (upTo: number) => {
    while (markerIndex < placement.markers.length && placement.markers[markerIndex].position <= upTo) {
      const marker = placement.markers[markerIndex];
      plain(cursor, marker.position);
      cursor = Math.max(cursor, marker.position);
      out.push(<MissingMarker key={`${keyPrefix}m${markerIndex}`} missingText={marker.missingText} uiLang={whitespace.uiLang} />);
      markerIndex++;
    }
  };
  for (const range of placement.ranges) {
    flushMarkers(range.start);
    plain(cursor, range.start);
    out.push(
      <strong key={`${keyPrefix}h${range.start}`} className={highlightColourClass(range.highlight)}>
        {renderWhitespaceMarks(text.slice(range.start, range.end), { ...whitespace, contextOffset: baseOffset + range.start })}
      </strong>,
    );
    cursor = range.end;
  }
  flushMarkers(text.length);
  plain(cursor, text.length);
  return out;
}
