// Mends an AI answer that is not valid JSON: code fences, runaway repetition, raw line
// breaks inside strings, and an answer cut off mid-way (open strings, members and
// containers are closed so the complete part parses).

export const EMPTY_ANSWER_TEXT = '{"issues":[], "summary":""}';

type Container = { kind: "object"; hasColon: boolean } | { kind: "list" };

export function repairAiJson(input: string): string {
  let text = input.trim();
  if (text === "") return EMPTY_ANSWER_TEXT;
  text = text.replace(/^```json\s*/i, "").replace(/```\s*$/, "").trim();
  text = text.replace(/\s{15,}/g, (run) => `${run[run.length - 1].repeat(3)}\n`);
  text = text.replace(/([\s\S])\1{30,}/g, (_run, ch: string) => `${ch.repeat(3)}...[REPETITION_DETOXED]`);
  text = text.replace(/([\s\S]{1,12}?)\1{10,}/g, (_run, seq: string) => `${seq.repeat(3)}...[SEQUENCE_REPETITION_DETOXED]`);
  const first = text.indexOf("{");
  if (first < 0) return EMPTY_ANSWER_TEXT;
  text = text.slice(first);

  const stack: Container[] = [];
  let out = "";
  let inString = false;
  let escaped = false;
  for (const ch of text) {
    if (inString) {
      if (escaped) {
        escaped = false;
        out += ch;
      } else if (ch === "\\") {
        escaped = true;
        out += ch;
      } else if (ch === '"') {
        inString = false;
        out += ch;
      } else if (ch === "\n" || ch === "\r") {
        out += "\\n";
      } else {
        out += ch;
      }
      continue;
    }
    const top = stack[stack.length - 1];
    switch (ch) {
      case '"':
        inString = true;
        break;
      case "{":
        stack.push({ kind: "object", hasColon: false });
        break;
      case "[":
        stack.push({ kind: "list" });
        break;
      case "}":
        if (top?.kind === "object") stack.pop();
        break;
      case "]":
        if (top?.kind === "list") stack.pop();
        break;
      case ":":
        if (top?.kind === "object") top.hasColon = true;
        break;
      case ",":
        if (top?.kind === "object") top.hasColon = false;
        break;
    }
    out += ch;
  }

  if (inString) {
    if (escaped) out = out.slice(0, -1);
    out += '"';
    const top = stack[stack.length - 1];
    if (top?.kind === "object" && !top.hasColon) {
      out += ':""';
      top.hasColon = true;
    }
  }

  // A dangling separator goes; the member before a comma was complete, while a name
  // left before its colon gets an empty value when the containers are closed.
  out = out.trim();
  while (out.endsWith(",") || out.endsWith(":")) {
    const top = stack[stack.length - 1];
    if (top?.kind === "object") top.hasColon = out.endsWith(",");
    out = out.slice(0, -1).trim();
  }
  for (let i = stack.length - 1; i >= 0; i -= 1) {
    const container = stack[i];
    if (container.kind === "object") {
      if (!container.hasColon && out.endsWith('"')) out += ':""';
      out += "}";
    } else {
      out += "]";
    }
  }
  out = out.replace(/,(\s*[}\]])/g, "$1");
  // A backslash-u with fewer than four hex digits is a broken escape, but only when its
  // backslash is not itself escaped: escape pairs are matched from the left, so the
  // "\\u" of "C:\\users" is an escaped backslash and a plain "u" and stays.
  out = out.replace(/\\(?:\\|u(?![0-9a-fA-F]{4})[0-9a-fA-F]{0,3})/g, (escape) => (escape === "\\\\" ? escape : ""));
  return out;
}

/** Parses an answer, repairing it once when it is not valid JSON. */
export function parseWithRepair(text: string): { value: unknown } | { failure: "invalid" | "no-object" } {
  if (text.trim() === "") return { value: { issues: [], summary: "" } };
  try {
    return { value: JSON.parse(text) };
  } catch {
    // The repair turns a text without any object into an empty answer; an answer that
    // held no JSON at all did not check anything, so it fails instead of passing as clean.
    if (!text.includes("{")) return { failure: "no-object" };
    const repaired = repairAiJson(text);
    const first = repaired.indexOf("{");
    const last = repaired.lastIndexOf("}");
    if (first < 0 || last < first) return { failure: "no-object" };
    try {
      return { value: JSON.parse(repaired.slice(first, last + 1)) };
    } catch {
      return { failure: "invalid" };
    }
  }
}
