// Page side of the command transport: every call is a POST to the core's IPC scheme,
// answered exactly once. See docs/ipc.md for the wire format.
// The dispatcher must exist for large bodies to arrive, whatever else the page imports.
import "./events";
import { pageProtocol } from "./page-origin";
import { SharedBodyCall, type SharedBody } from "./shared-body";

/** The error record that some commands reject with instead of a message string. */
export interface CommandError {
  code: string;
  message: string;
  status: number | null;
  retryable: boolean;
}

/** What a rejected command carries: a message string or a `CommandError`. */
export type CommandRejection = string | CommandError;

export type CommandArgs = Record<string, unknown>;

export interface InvokeOptions {
  /**
   * A raw text reply may resolve with its pieces (an array of strings, back to back) as a
   * large body arrives through shared memory, instead of one joined string. For callers
   * that cut the text up anyway: joining a reply of hundreds of MiB holds it twice.
   */
  textInPieces?: boolean;
  /**
   * The name of one text argument to send outside the JSON, the others going as JSON in a
   * header: a text of hundreds of MiB then is not copied into a JSON string here nor
   * parsed out of one in the core (docs/ipc.md, "A text argument"). Its value is a string
   * or pieces of one (an array of strings, back to back); the page's web extension hands
   * it to the core as a memory file, else it is the request's raw body.
   */
  textArgument?: string;
}

const PAGE_PROTOCOL = "sorvantide:";
const IPC_ORIGIN = "sorvantide-ipc://localhost/";
const REPLY_HEADER = "X-Sorvantide-Reply";
const BODY_HEADER = "X-Sorvantide-Body";
const CALL_HEADER = "X-Sorvantide-Call";
const TEXT_ARGUMENT_HEADER = "X-Sorvantide-Text-Argument";
const ARGUMENTS_HEADER = "X-Sorvantide-Arguments";
const TEXT_LENGTH_HEADER = "X-Sorvantide-Text-Length";
const TEXT_BODY_HEADER = "X-Sorvantide-Text-Body";

export const SHELL_UNAVAILABLE_MESSAGE = "Sorvantide desktop shell is not available";

/** True when the page is served by the desktop application (not a plain browser). */
export function isDesktopShell(): boolean {
  return pageProtocol() === PAGE_PROTOCOL;
}

export function isCommandError(value: unknown): value is CommandError {
  if (typeof value !== "object" || value === null) return false;
  const record = value as Record<string, unknown>;
  return typeof record.code === "string" && typeof record.message === "string";
}

/** The text of any rejection, for logs and toasts. */
export function rejectionMessage(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (isCommandError(reason)) return reason.message;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export function commandUrl(name: string): string {
  return IPC_ORIGIN + encodeURIComponent(name);
}

/**
 * Calls a core command. Resolves with the JSON result (or the raw text for replies the
 * core marks as text, see `InvokeOptions`); rejects with the JSON rejection value. Outside
 * the desktop shell there is no core, and every call rejects with SHELL_UNAVAILABLE_MESSAGE.
 */
export async function invokeCommand<T = unknown>(name: string, args: CommandArgs = {}, options: InvokeOptions = {}): Promise<T> {
  if (!isDesktopShell()) throw SHELL_UNAVAILABLE_MESSAGE;

  // A large body may come through the page's web extension instead of the response.
  const call = new SharedBodyCall();
  try {
    let response: Response;
    try {
      response = await fetch(commandUrl(name), { method: "POST", ...requestOf(args ?? {}, call.name, options.textArgument) });
    } catch (error) {
      throw `Command ${name} could not reach the core: ${rejectionMessage(error)}`;
    }
    const body = response.headers.get(BODY_HEADER) === "shared" ? await sharedBody(name, call) : await response.text();
    return settle<T>(name, response, body, options.textInPieces === true);
  } finally {
    call.close();
  }
}

/**
 * The bytes `text` takes as UTF-8, an unpaired surrogate counted as the U+FFFD it is sent
 * as: the core makes room for the body once.
 */
export function utf8Length(text: string): number {
  let bytes = text.length;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) continue;
    if (unit < 0x800) bytes += 1;
    else if (unit >= 0xd800 && unit <= 0xdbff && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      bytes += 2; // four bytes for the two units of the pair
      i += 1;
    } else bytes += 2;
  }
  return bytes;
}

/** A text argument's value: a string or pieces of one; undefined for anything else. */
function textPieces(value: unknown): Iterable<unknown> | undefined {
  if (typeof value === "string") return [value];
  // A list of anything else (a list of byte values) stays an ordinary argument.
  if (Array.isArray(value)) return value.every((piece) => typeof piece === "string") ? value : undefined;
  if (typeof value === "object" && value !== null && Symbol.iterator in value) return value as Iterable<unknown>;
  return undefined;
}

/** A piece as it travels: an unpaired surrogate becomes U+FFFD, as fetch sends a body. */
function textPiece(piece: unknown): string {
  if (typeof piece !== "string") throw new TypeError("a text argument's pieces must be strings");
  // Both methods are in every engine the pages run in; the compiler's library predates them.
  const text = piece as string & { isWellFormed(): boolean; toWellFormed(): string };
  return text.isWellFormed() ? piece : text.toWellFormed();
}

/** How much text (UTF-16 units) goes to the page's web extension in one hand-over. */
export const HAND_OVER_UNITS = 8 * 1024 * 1024;

/**
 * The request's headers and body: the arguments as JSON, or one text argument outside
 * them. Its pieces are handed to the core through the page's web extension
 * (`__sorvantideShareText`, docs/ipc.md) as they are taken when it is there, and the body
 * is empty; otherwise the text is the body (fetch sends it as UTF-8, an unpaired
 * surrogate as U+FFFD), its length in bytes in a header.
 */
export function requestOf(args: CommandArgs, callName: string, textArgument?: string): { headers: Record<string, string>; body: string } {
  const pieces = textArgument === undefined ? undefined : textPieces(args[textArgument]);
  if (textArgument === undefined || pieces === undefined) {
    return { headers: { "Content-Type": "application/json", [CALL_HEADER]: callName }, body: JSON.stringify(args) };
  }
  const others = { ...args };
  delete others[textArgument];
  const headers = {
    "Content-Type": "text/plain;charset=UTF-8",
    [CALL_HEADER]: callName,
    [TEXT_ARGUMENT_HEADER]: textArgument,
    [ARGUMENTS_HEADER]: encodeURIComponent(JSON.stringify(others)),
  };
  const handed = handOver(callName, pieces);
  if (handed === true) return { headers: { ...headers, [TEXT_BODY_HEADER]: "shared" }, body: "" };
  const body = handed.join("");
  return { headers: { ...headers, [TEXT_LENGTH_HEADER]: String(utf8Length(body)) }, body };
}

/**
 * Hands the pieces to the page's web extension in parts of about `HAND_OVER_UNITS`, each
 * part let go once handed over: true when the extension took them all. Without the
 * extension, or when it refuses the first part, the pieces to send in the body instead.
 */
function handOver(callName: string, pieces: Iterable<unknown>): true | string[] {
  const share = typeof window === "undefined" ? undefined : window.__sorvantideShareText;
  if (typeof share !== "function") return Array.from(pieces, textPiece);
  const iterator = pieces[Symbol.iterator]();
  let part: string[] = [];
  let units = 0;
  let started = false;
  for (;;) {
    const next = iterator.next();
    if (!next.done) {
      const piece = textPiece(next.value);
      part.push(piece);
      units += piece.length;
      if (units < HAND_OVER_UNITS) continue;
    }
    let taken = false;
    try {
      taken = share(callName, part, !next.done) === true;
    } catch {
      taken = false;
    }
    if (!taken && started) throw new Error("the text could not be handed to the core");
    if (!taken) {
      if (!next.done) for (let rest = iterator.next(); !rest.done; rest = iterator.next()) part.push(textPiece(rest.value));
      return part;
    }
    if (next.done) return true;
    started = true;
    part = [];
    units = 0;
  }
}

async function sharedBody(name: string, call: SharedBodyCall): Promise<SharedBody> {
  try {
    return await call.body();
  } catch (error) {
    throw `Command ${name} lost its reply: ${rejectionMessage(error)}`;
  }
}

function settle<T>(name: string, response: Response, pieces: SharedBody, textInPieces: boolean): T {
  if (response.ok && response.headers.get(REPLY_HEADER) === "text" && textInPieces) return pieces as T;
  const body = typeof pieces === "string" ? pieces : pieces.join("");
  if (response.ok && response.headers.get(REPLY_HEADER) === "text") return body as T;

  let value: unknown;
  try {
    value = body === "" ? null : JSON.parse(body);
  } catch {
    // A reply that is not JSON still has to settle the call; its text is the best message.
    if (response.ok) throw `Command ${name} answered with malformed JSON`;
    throw body;
  }
  if (response.ok) return value as T;
  throw value ?? `Command ${name} failed with status ${response.status}`;
}

declare global {
  interface Window {
    __sorvantideInvoke?: typeof invokeCommand;
    /** Put into the page by the application's web extension (docs/ipc.md, "A text argument"). */
    __sorvantideShareText?: (callName: string, pieces: readonly string[], more: boolean) => boolean;
  }
}

// The end-to-end suite and the benchmarks call commands exactly as the pages do. This
// gives a page script nothing it lacks: it can post to the command scheme itself.
if (typeof window !== "undefined") window.__sorvantideInvoke = invokeCommand;
