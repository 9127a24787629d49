// A finding's message with emphasis. Everything is built from text nodes; the
// message is never parsed as mark-up.
import type { ReactNode } from "react";

const PATTERNS: { regex: RegExp; render: (m: RegExpExecArray, key: string) => ReactNode }[] = [
  {
    regex: /【([^】]*)】/,
    render: (m, key) => <span key={key} className="sorvantide-msg-badge">{m[1]}</span>,
  },
  {
    regex: /原文“([^”]*)”，译文“([^”]*)”[。.]?/,
    render: (m, key) => (
      <span key={key}>
        原文“<strong className="sorvantide-msg-red">{m[1]}</strong>”，译文“<strong className="sorvantide-msg-red">{m[2]}</strong>”
        {m[0].endsWith("。") ? "。" : m[0].endsWith(".") ? "." : ""}
      </span>
    ),
  },
  {
    regex: /[A-Z][A-Za-z0-9_-]*\s→\s[A-Z][A-Za-z0-9_-]*/,
    render: (m, key) => <strong key={key}>{m[0]}</strong>,
  },
  {
    regex: /标识末尾的字母 s/,
    render: (_m, key) => <span key={key}>标识末尾的字母 <strong>s</strong></span>,
  },
  {
    regex: /“([^”]*)”/,
    render: (m, key) => {
      const punctuationOnly = /^[\p{P}\p{S}\s]+$/u.test(m[1]);
      return (
        <span key={key}>
          “<strong className={punctuationOnly ? "sorvantide-msg-red" : undefined}>{m[1]}</strong>”
        </span>
      );
    },
  },
];

const WORDISH = /[A-Za-z0-9_]/;

function emphasiseHighlights(text: string, highlights: string[], keyPrefix: string): ReactNode[] {
  if (!text) return [];
  const out: ReactNode[] = [];
  let cursor = 0;
  let plain = "";
  while (cursor < text.length) {
    let matched: string | null = null;
    for (const highlight of highlights) {
      if (!text.startsWith(highlight, cursor)) continue;
      const before = text[cursor - 1];
      const after = text[cursor + highlight.length];
      const glued =
        (WORDISH.test(highlight[0]) && before !== undefined && WORDISH.test(before)) ||
        (WORDISH.test(highlight[highlight.length - 1]) && after !== undefined && WORDISH.test(after));
      if (!glued) {
        matched = highlight;
        break;
      }
    }
    if (matched) {
      if (plain) out.push(plain);
      plain = "";
      out.push(<strong key={`${keyPrefix}${cursor}`}>{matched}</strong>);
      cursor += matched.length;
    } else {
      plain += text[cursor];
      cursor++;
    }
  }
  if (plain) out.push(plain);
  return out;
}

export function prepareHighlightTexts(texts: (string | undefined)[]): string[] {
  const distinct = new Set<string>();
  for (const text of texts) if (text && text.trim() && text.length <= 120) distinct.add(text);
  return [...distinct].sort((a, b) => b.length - a.length);
}

export function MessageText({ message, highlights }: { message: string; highlights: string[] }) {
  const out: ReactNode[] = [];
  let rest = message;
  let n = 0;
  while (rest) {
    let best: { index: number; match: RegExpExecArray; render: (typeof PATTERNS)[number]["render"] } | null = null;
    for (const pattern of PATTERNS) {
      const match = pattern.regex.exec(rest);
      if (match && (!best || match.index < best.index)) best = { index: match.index, match, render: pattern.render };
    }
    if (!best) {
      out.push(...emphasiseHighlights(rest, highlights, `h${n}-`));
      break;
    }
    out.push(...emphasiseHighlights(rest.slice(0, best.index), highlights, `h${n}-`));
    out.push(best.render(best.match, `p${n}`));
    rest = rest.slice(best.index + best.match[0].length);
    n++;
  }
  return <>{out}</>;
}
