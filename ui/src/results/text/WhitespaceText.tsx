import { Fragment, type ReactNode } from "react";
import { analyzeWhitespace, type WhitespaceOptions } from "./whitespace";

/** Text with its unusual white space wrapped in marked spans. */
export function renderWhitespaceMarks(text: string, options: WhitespaceOptions = {}): ReactNode {
  const pieces = analyzeWhitespace(text, options);
  if (pieces.length === 1 && !pieces[0].mark) return text;
  return pieces.map((piece, i) =>
    piece.mark ? (
      <span key={i} className={`abnormal-space abnormal-space-${piece.mark}`} title={piece.title}>
        {piece.text}
      </span>
    ) : (
      <Fragment key={i}>{piece.text}</Fragment>
    ),
  );
}
