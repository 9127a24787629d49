// Large command replies that the core hands to the page's own process through shared
// memory (docs/ipc.md, "Large replies"). The web extension delivers the body as a
// dispatch message {kind: "shared-body", call, body} — or {…, error} when it could not —
// and the HTTP reply of the same call says `X-Sorvantide-Body: shared`. The extension
// gives the body as its decoded slices in order (an array of strings), so that a large
// text is never joined unless a caller needs it whole. The two may
// arrive in either order. Every bridge call names itself in a request header; a body is kept
// only while its call is open, so a body no reply claims goes with its call.

export interface SharedBodyMessage {
  kind: "shared-body";
  call: string;
  body?: string | readonly string[];
  error?: string;
}

/** A body as it arrived: one string or its pieces, back to back. */
export type SharedBody = string | readonly string[];

type Outcome = { body: SharedBody } | { error: string };

interface OpenCall {
  outcome?: Outcome;
  waiter?: (outcome: Outcome) => void;
}

const openCalls = new Map<string, OpenCall>();

// Call names differ between page loads, so a body sent to an earlier load of the page
// can never be taken for a call of this one.
const loadId = Array.from(crypto.getRandomValues(new Uint8Array(8)), (byte) => byte.toString(16).padStart(2, "0")).join("");
let nextCall = 1;

/** One command call's claim on a body delivered through shared memory. */
export class SharedBodyCall {
  readonly name = `${loadId}-${nextCall++}`;

  constructor() {
    openCalls.set(this.name, {});
  }

  /** The body, already arrived or still to come; rejects with the extension's error. */
  body(): Promise<SharedBody> {
    const call = openCalls.get(this.name);
    if (!call) return Promise.reject("the call has ended");
    const settle = (outcome: Outcome, resolve: (body: SharedBody) => void, reject: (error: string) => void) =>
      "body" in outcome ? resolve(outcome.body) : reject(outcome.error);
    return new Promise<SharedBody>((resolve, reject) => {
      if (call.outcome) settle(call.outcome, resolve, reject);
      else call.waiter = (outcome) => settle(outcome, resolve, reject);
    });
  }

  /** Ends the call: a body that arrived or arrives later for it is dropped. */
  close(): void {
    openCalls.delete(this.name);
  }
}

/** @internal called by the dispatcher with a "shared-body" message. */
export function receiveSharedBody(message: SharedBodyMessage): void {
  const call = openCalls.get(message.call);
  if (!call) return; // no open call of this page load claims it
  const { body } = message;
  const outcome: Outcome =
    typeof body === "string" || (Array.isArray(body) && body.every((piece) => typeof piece === "string"))
      ? { body }
      : { error: String(message.error ?? "the shared body is missing") };
  if (call.waiter) {
    openCalls.delete(message.call);
    call.waiter(outcome);
  } else if (!call.outcome) {
    call.outcome = outcome;
  }
}

/** How many calls hold a claim; the tests use it to show that ended calls keep nothing. */
export function openSharedBodyCalls(): number {
  return openCalls.size;
}
