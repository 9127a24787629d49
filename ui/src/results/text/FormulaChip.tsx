import { memo, useEffect, useMemo, useRef, useState } from "react";
import { isChineseUi } from "../texts";
import { latexToMathml, sanitizeMathml } from "./formula";

export interface FormulaChipProps {
  formula: string;
  type: "mathml" | "latex" | "text" | "";
  rawTag?: string;
  uiLang?: string;
}

/** A formula drawn inline; its mark-up is reduced to MathML presentation before insertion. */
export const FormulaChip = memo(function FormulaChip({ formula, type, rawTag, uiLang }: FormulaChipProps) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const markup = useMemo(() => {
    if (type === "mathml") return sanitizeMathml(formula);
    if (type === "latex") return sanitizeMathml(latexToMathml(formula));
    return null;
  }, [formula, type]);
  const chinese = isChineseUi(uiLang);
  const title = chinese ? "公式" : (rawTag ?? "").toLowerCase().includes("equation") ? "Equation" : "Formula";
  const tooltip = copied ? (chinese ? "已复制" : "Copied") : rawTag || formula;

  const copy = (event: React.MouseEvent) => {
    event.stopPropagation();
    void navigator.clipboard?.writeText(formula || rawTag || "").catch(() => undefined);
    setCopied(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), 1500);
  };

  return (
    <span className="sorvantide-formula-chip" title={tooltip} aria-label={title} onClick={copy} role="button" tabIndex={-1}>
      <span className="sorvantide-formula-prefix">ƒ(x) </span>
      <span className="sorvantide-formula-title">{title}</span>{" "}
      {markup !== null ? (
        <span className="sorvantide-formula-math" dangerouslySetInnerHTML={{ __html: markup }} />
      ) : (
        <span className="sorvantide-formula-text">{formula}</span>
      )}
    </span>
  );
});
