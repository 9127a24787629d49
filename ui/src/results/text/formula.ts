// Formulas inside segments: spotting them in inline tags, turning simple LaTeX into
// MathML, and reducing any MathML to presentation mark-up before it is shown.
import DOMPurify from "dompurify";

export interface FormulaInfo {
  isFormula: boolean;
  formulaContent: string;
  formulaType: "mathml" | "latex" | "text" | "";
  displayTitle: "MathML" | "Formula" | "Equation" | "";
}

const NO_FORMULA: FormulaInfo = { isFormula: false, formulaContent: "", formulaType: "", displayTitle: "" };

export function decodeBasicEntities(text: string): string {
  return text
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'")
    .replace(/&#39;/g, "'")
    .replace(/&amp;/g, "&");
}

export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

function attributeValue(tag: string, names: string[]): string | undefined {
  for (const name of names) {
    const match = new RegExp(`\\s${name}\\s*=\\s*(?:"([^"]*)"|'([^']*)')`, "i").exec(tag);
    if (match) {
      const value = decodeBasicEntities(match[1] ?? match[2] ?? "").trim();
      if (value) return value;
    }
  }
  return undefined;
}

export const FORMULA_ATTRIBUTES = ["equiv-text", "data", "alt", "tex", "formula"];

export function formulaAttribute(tag: string): string | undefined {
  return attributeValue(tag, FORMULA_ATTRIBUTES);
}

export function detectFormula(rawTag: string): FormulaInfo {
  const mathml = /<math[\s>][\s\S]*?<\/math>/i.exec(rawTag);
  if (mathml) return { isFormula: true, formulaContent: mathml[0], formulaType: "mathml", displayTitle: "MathML" };
  const escaped = /&lt;math[\s\S]*?&lt;\/math&gt;/i.exec(rawTag);
  if (escaped) {
    return { isFormula: true, formulaContent: decodeBasicEntities(escaped[0]), formulaType: "mathml", displayTitle: "MathML" };
  }
  const value = attributeValue(rawTag, ["equiv-text", "data", "alt", "tex", "formula"]);
  if (value) {
    if (value.includes("<math") || value.includes("&lt;math")) {
      return { isFormula: true, formulaContent: decodeBasicEntities(value), formulaType: "mathml", displayTitle: "Formula" };
    }
    const type = /[\\^_]/.test(value) ? "latex" : "text";
    return { isFormula: true, formulaContent: value, formulaType: type, displayTitle: "Formula" };
  }
  const lower = rawTag.toLowerCase();
  const ctype = /\sctype\s*=\s*["']([^"']*)["']/.exec(lower)?.[1] ?? "";
  const idValues = [...lower.matchAll(/\s(?:id|mid|xid)\s*=\s*["']([^"']*)["']/g)].map((m) => m[1]);
  const isFormulaTag =
    /equation|formula|math/.test(ctype) ||
    idValues.some((id) => /formula|math|equation/.test(id) || /eq[\d_-]*$/.test(id)) ||
    /^<\/?(equation|math|formula)[\s/>]/.test(lower) ||
    lower.includes("equation");
  if (isFormulaTag) {
    return {
      isFormula: true,
      formulaContent: rawTag,
      formulaType: "text",
      displayTitle: lower.includes("equation") ? "Equation" : "Formula",
    };
  }
  return NO_FORMULA;
}

const LATEX_SYMBOLS: [string, string][] = [
  ["\\alpha", "α"], ["\\beta", "β"], ["\\gamma", "γ"], ["\\delta", "δ"], ["\\epsilon", "ε"],
  ["\\zeta", "ζ"], ["\\eta", "η"], ["\\theta", "θ"], ["\\lambda", "λ"], ["\\mu", "μ"],
  ["\\pi", "π"], ["\\rho", "ρ"], ["\\sigma", "σ"], ["\\tau", "τ"], ["\\phi", "φ"],
  ["\\omega", "ω"], ["\\Delta", "Δ"], ["\\Theta", "Θ"], ["\\Lambda", "Λ"], ["\\Sigma", "Σ"],
  ["\\Omega", "Ω"], ["\\sum", "∑"], ["\\prod", "∏"], ["\\int", "∫"], ["\\infty", "∞"],
  ["\\partial", "∂"], ["\\nabla", "∇"], ["\\pm", "±"], ["\\times", "×"], ["\\div", "÷"],
  ["\\neq", "≠"], ["\\leq", "≤"], ["\\geq", "≥"], ["\\approx", "≈"], ["\\in", "∈"],
  ["\\subset", "⊂"], ["\\cup", "∪"], ["\\cap", "∩"], ["\\forall", "∀"], ["\\exists", "∃"],
  ["\\to", "→"], ["\\rightarrow", "→"], ["\\Leftarrow", "⇐"], ["\\Rightarrow", "⇒"], ["\\Leftrightarrow", "⇔"],
];

/**
 * Converts the small LaTeX subset found in translation files to MathML. The LaTeX
 * comes from the file, so it is escaped before any mark-up is built around it.
 */
export function latexToMathml(latex: string): string {
  let text = latex.trim();
  const wrappers: [string, string][] = [["$", "$"], ["\\(", "\\)"], ["\\[", "\\]"]];
  for (const [open, close] of wrappers) {
    if (text.length >= open.length + close.length && text.startsWith(open) && text.endsWith(close)) {
      text = text.slice(open.length, text.length - close.length);
      break;
    }
  }
  let out = escapeHtml(text);
  for (const [command, symbol] of LATEX_SYMBOLS) out = out.split(command).join(`<mo>${symbol}</mo>`);
  out = out
    .replace(/\\frac\{([^{}]*)\}\{([^{}]*)\}/g, "<mfrac><mrow><mi>$1</mi></mrow><mrow><mi>$2</mi></mrow></mfrac>")
    .replace(/\\sqrt\{([^{}]*)\}/g, "<msqrt><mrow><mi>$1</mi></mrow></msqrt>")
    .replace(/([A-Za-z0-9)}])\^\{([^{}]*)\}/g, "<msup><mi>$1</mi><mrow><mn>$2</mn></mrow></msup>")
    .replace(/([A-Za-z0-9)}])\^([A-Za-z0-9])/g, "<msup><mi>$1</mi><mn>$2</mn></msup>")
    .replace(/([A-Za-z0-9)}])_\{([^{}]*)\}/g, "<msub><mi>$1</mi><mrow><mn>$2</mn></mrow></msub>")
    .replace(/([A-Za-z0-9)}])_([A-Za-z0-9])/g, "<msub><mi>$1</mi><mn>$2</mn></msub>");
  return `<math xmlns="http://www.w3.org/1998/Math/MathML" display="inline">${out}</math>`;
}

const MATHML_ELEMENTS = [
  "math", "semantics", "annotation", "mrow", "mi", "mn", "mo", "ms", "mtext", "mspace", "mfrac", "msqrt",
  "mroot", "msup", "msub", "msubsup", "munder", "mover", "munderover", "mmultiscripts", "mprescripts",
  "none", "mtable", "mtr", "mtd", "mlabeledtr", "mstyle", "mpadded", "mphantom", "menclose", "merror", "mfenced",
];

const MATHML_ATTRIBUTES = [
  "xmlns", "display", "mathvariant", "mathsize", "mathcolor", "mathbackground", "dir", "displaystyle",
  "scriptlevel", "fence", "separator", "stretchy", "symmetric", "largeop", "movablelimits", "accent",
  "accentunder", "form", "lspace", "rspace", "minsize", "maxsize", "linethickness", "numalign", "denomalign",
  "bevelled", "columnalign", "rowalign", "columnspan", "rowspan", "columnlines", "rowlines", "frame",
  "notation", "width", "height", "depth", "open", "close", "separators", "encoding",
];

/** Reduces mark-up to MathML elements and their presentation attributes. */
export function sanitizeMathml(markup: string): string {
  return DOMPurify.sanitize(markup, {
    ALLOWED_TAGS: MATHML_ELEMENTS,
    ALLOWED_ATTR: MATHML_ATTRIBUTES,
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
    FORBID_ATTR: ["href", "xlink:href", "src", "style", "class", "id"],
  } as never) as unknown as string;
}
