import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("./page-origin", () => ({ pageProtocol: () => "sorvantide:" }));

import { callCommand } from "./commands";
import { invokeCommand } from "./ipc";
import { openSharedBodyCalls } from "./shared-body";

// A fake core behind fetch that answers every call through `answer`, given the name the
// call gave itself.
function fakeCore(answer: (call: string) => Response | Promise<Response>) {
  const calls: string[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (_input: RequestInfo | URL, init?: RequestInit) => {
      const call = new Headers(init?.headers).get("X-Sorvantide-Call") ?? "";
      calls.push(call);
      return answer(call);
    }),
  );
  return calls;
}

const deliver = (call: string, field: "body" | "error", value: string | string[]) =>
  window.__sorvantideDispatch?.({ kind: "shared-body", call, [field]: value } as never);

function sharedReply(kind: "json" | "text", status = 200): Response {
  return new Response("", { status, headers: { "X-Sorvantide-Reply": kind, "X-Sorvantide-Body": "shared" } });
}

// Lets every pending promise step run, so the bridge is waiting for whatever comes next.
const settleMicrotasks = () => new Promise((resolve) => setTimeout(resolve, 0));

const MULTILINGUAL = "é 日本 😀\n".repeat(3);

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("large replies through the web extension", () => {
  it.each([
    ["text", MULTILINGUAL, MULTILINGUAL],
    ["json", JSON.stringify({ text: MULTILINGUAL, rows: [1, 2] }), { text: MULTILINGUAL, rows: [1, 2] }],
  ] as const)("a %s body that arrives before the reply resolves the call", async (kind, body, expected) => {
    fakeCore((call) => {
      deliver(call, "body", body);
      return sharedReply(kind);
    });
    await expect(invokeCommand("read_large", {})).resolves.toEqual(expected);
    expect(openSharedBodyCalls()).toBe(0);
  });

  it.each([
    ["text", MULTILINGUAL, MULTILINGUAL],
    ["json", '"a JSON string"', "a JSON string"],
  ] as const)("a %s body that arrives after the reply resolves the call", async (kind, body, expected) => {
    const calls = fakeCore(() => sharedReply(kind));
    let settled = false;
    const result = invokeCommand("read_large").finally(() => (settled = true));
    await settleMicrotasks();
    expect(settled).toBe(false);
    deliver(calls[0], "body", body);
    await expect(result).resolves.toEqual(expected);
    expect(openSharedBodyCalls()).toBe(0);
  });

  it("a rejection body through shared memory rejects the call with its value", async () => {
    fakeCore((call) => {
      deliver(call, "body", '"Command read_large failed"');
      return sharedReply("json", 400);
    });
    await expect(invokeCommand("read_large")).rejects.toBe("Command read_large failed");
  });

  it.each([
    ["before", true],
    ["after", false],
  ])("an error delivered %s the reply rejects the call with it", async (_when, early) => {
    const calls = fakeCore((call) => {
      if (early) deliver(call, "error", "the shared reply is not valid UTF-8");
      return sharedReply("text");
    });
    const result = invokeCommand("read_large");
    if (!early) {
      await settleMicrotasks();
      deliver(calls[0], "error", "the shared reply is not valid UTF-8");
    }
    await expect(result).rejects.toBe("Command read_large lost its reply: the shared reply is not valid UTF-8");
    expect(openSharedBodyCalls()).toBe(0);
  });

  // The extension hands a body over as its decoded slices; a slice may end inside a line or
  // a JSON value, never inside a character.
  it.each([
    ["text", false, ["é 日本 ", "😀\n", "", MULTILINGUAL], "é 日本 😀\n" + MULTILINGUAL],
    ["json", false, ['{"text": "é', ' 日本", "rows"', ": [1, 2]}"], { text: "é 日本", rows: [1, 2] }],
    ["json", true, ['"a JSON', ' string"'], "a JSON string"],
    ["text", true, ["é 日本 ", "😀\n", ""], ["é 日本 ", "😀\n", ""]],
  ] as const)("a %s body in pieces (pieces wanted: %s) resolves the call", async (kind, textInPieces, pieces, expected) => {
    fakeCore((call) => {
      deliver(call, "body", [...pieces]);
      return sharedReply(kind);
    });
    await expect(invokeCommand("read_large", {}, { textInPieces })).resolves.toEqual(expected);
    expect(openSharedBodyCalls()).toBe(0);
  });

  it("the document commands take their replies in pieces, other commands whole", async () => {
    fakeCore((call) => {
      deliver(call, "body", ["{}\n", "block"]);
      return sharedReply("text");
    });
    const args = { filePath: "/w/a.sdlxliff", requestId: "r" };
    await expect(callCommand("open_translation_file", args)).resolves.toEqual(["{}\n", "block"]);
    await expect(callCommand("sync_translation_file", { ...args, knownVersion: 1 })).resolves.toEqual(["{}\n", "block"]);
    await expect(callCommand("parse_translation_text", { content: "", requestId: "r" })).resolves.toEqual(["{}\n", "block"]);
    await expect(callCommand("read_check_file", { filePath: "/w/a.sdlxliff" })).resolves.toBe("{}\nblock");
  });

  it("a caller that takes pieces still gets a plain body as one string", async () => {
    fakeCore(() => new Response(MULTILINGUAL, { headers: { "X-Sorvantide-Reply": "text" } }));
    await expect(invokeCommand("read_large", {}, { textInPieces: true })).resolves.toBe(MULTILINGUAL);
  });

  it("a body with a piece that is not text rejects the call", async () => {
    fakeCore((call) => {
      deliver(call, "body", ["one", 2 as unknown as string]);
      return sharedReply("text");
    });
    await expect(invokeCommand("read_large", {}, { textInPieces: true })).rejects.toBe(
      "Command read_large lost its reply: the shared body is missing",
    );
  });

  it("concurrent calls each get their own body, whatever order the bodies come in", async () => {
    const replies: Array<() => void> = [];
    const calls = fakeCore(
      () =>
        new Promise<Response>((resolve) => {
          replies.push(() => resolve(sharedReply("text")));
        }),
    );
    const first = invokeCommand("read_large", { n: 1 });
    const second = invokeCommand("read_large", { n: 2 });
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    expect(calls[0]).not.toBe(calls[1]);
    deliver(calls[1], "body", "second");
    replies[0]();
    replies[1]();
    await settleMicrotasks();
    deliver(calls[0], "body", "first");
    await expect(Promise.all([first, second])).resolves.toEqual(["first", "second"]);
  });

  it.each([
    ["a plain reply (the core fell back to the body)", () => new Response('"plain"', { headers: { "X-Sorvantide-Reply": "json" } }), "plain"],
    [
      "a failed request",
      () => {
        throw new TypeError("Load failed");
      },
      "Command read_large could not reach the core: Load failed",
    ],
  ])("a body the reply never names is dropped with its call: %s", async (_name, answer, outcome) => {
    fakeCore((call) => {
      deliver(call, "body", "x".repeat(1024));
      return answer();
    });
    const result = invokeCommand("read_large");
    if (outcome === "plain") await expect(result).resolves.toBe(outcome);
    else await expect(result).rejects.toBe(outcome);
    expect(openSharedBodyCalls()).toBe(0);
  });

  it("ignores bodies for calls that are not open (ended, or of an earlier page load)", async () => {
    const calls = fakeCore(() => new Response("null", { headers: { "X-Sorvantide-Reply": "json" } }));
    await invokeCommand("ping");
    deliver(calls[0], "body", "late");
    deliver("0000000000000000-1", "body", "from an earlier load");
    expect(openSharedBodyCalls()).toBe(0);
  });
});
