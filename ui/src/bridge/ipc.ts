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
   * The name of one text argument to send as the raw request body, the others going as
   * JSON in a header: a text of hundreds of MiB then is not copied into a JSON string
   * here nor parsed out of one in the core (docs/ipc.md, "A text argument").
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

/**
 * The request's headers and body: the arguments as JSON, or one text argument as the body
 * (fetch sends it as UTF-8, an unpaired surrogate as U+FFFD), with its length in bytes.
 */
export function requestOf(args: CommandArgs, callName: string, textArgument?: string): { headers: Record<string, string>; body: string } {
  const text = textArgument === undefined ? undefined : args[textArgument];
  if (textArgument === undefined || typeof text !== "string") {
    return { headers: { "Content-Type": "application/json", [CALL_HEADER]: callName }, body: JSON.stringify(args) };
  }
  const others = { ...args };
  delete others[textArgument];
  return {
    headers: {
      "Content-Type": "text/plain;charset=UTF-8",
      [CALL_HEADER]: callName,
      [TEXT_ARGUMENT_HEADER]: textArgument,
      [ARGUMENTS_HEADER]: encodeURIComponent(JSON.stringify(others)),
      [TEXT_LENGTH_HEADER]: String(utf8Length(text)),
    },
    body: text,
  };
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
  }
}

// The end-to-end suite and the benchmarks call commands exactly as the pages do. This
// gives a page script nothing it lacks: it can post to the command scheme itself.
if (typeof window !== "undefined") window.__sorvantideInvoke = invokeCommand;
