import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("./page-origin", () => ({ pageProtocol: () => "sorvantide:" }));

import { Channel, close, isDesktopShell, isMaximized, listen, openFileDialog, saveFileDialog, startResizeDragging } from ".";
import { HAND_OVER_UNITS, invokeCommand } from "./ipc";

interface SeenRequest {
  url: string;
  method: string;
  contentType: string | null;
  body: unknown;
}

// A fake core behind fetch: records each request and answers with the reply the test set.
function fakeCore(reply: (request: SeenRequest) => Response | Promise<Response>) {
  const seen: SeenRequest[] = [];
  const fetchMock = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    // Each call also names itself (see shared-body.test.ts).
    expect(new Headers(init?.headers).get("X-Sorvantide-Call")).toMatch(/^[0-9a-f]{16}-\d+$/);
    const request: SeenRequest = {
      url: String(input),
      method: init?.method ?? "GET",
      contentType: new Headers(init?.headers).get("Content-Type"),
      body: JSON.parse(String(init?.body)),
    };
    seen.push(request);
    return reply(request);
  });
  vi.stubGlobal("fetch", fetchMock);
  return seen;
}

function reply(status: number, body: string, kind: "json" | "text" = "json"): Response {
  return new Response(body, { status, headers: { "X-Sorvantide-Reply": kind } });
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("invokeCommand", () => {
  it("knows it runs in the desktop shell", () => {
    expect(isDesktopShell()).toBe(true);
  });

  it("posts the arguments as JSON to the percent-encoded command address", async () => {
    const seen = fakeCore(() => reply(200, "null"));
    await invokeCommand("plugin:window|minimize");
    await invokeCommand("read_check_file", { filePath: "/tmp/a b.sdlxliff" });
    expect(seen).toEqual([
      { url: "sorvantide-ipc://localhost/plugin%3Awindow%7Cminimize", method: "POST", contentType: "application/json", body: {} },
      {
        url: "sorvantide-ipc://localhost/read_check_file",
        method: "POST",
        contentType: "application/json",
        body: { filePath: "/tmp/a b.sdlxliff" },
      },
    ]);
  });

  it.each([
    {
      label: "a text argument goes as the body, the others as encoded JSON in a header",
      args: { sourceFilePath: "/jobs/Größe 1.sdlxliff", fileName: "QA.html", contents: '<html>"€" 😀\n</html>' },
      textArgument: "contents",
      contentType: "text/plain;charset=UTF-8",
      body: '<html>"€" 😀\n</html>',
      bytes: 24,
      others: { sourceFilePath: "/jobs/Größe 1.sdlxliff", fileName: "QA.html" },
    },
    {
      label: "an empty text argument still goes as the body",
      args: { contents: "" },
      textArgument: "contents",
      contentType: "text/plain;charset=UTF-8",
      body: "",
      bytes: 0,
      others: {},
    },
    {
      label: "pieces of a text argument go as one body",
      args: { fileName: "QA.html", contents: ["<html>", "€ 😀", "", "</html>"] },
      textArgument: "contents",
      contentType: "text/plain;charset=UTF-8",
      body: "<html>€ 😀</html>",
      bytes: 21,
      others: { fileName: "QA.html" },
    },
    {
      label: "pieces made as they are taken go as one body",
      args: { contents: (function* () { yield "a"; yield "b\ud800"; })() },
      textArgument: "contents",
      contentType: "text/plain;charset=UTF-8",
      body: "ab\ufffd",
      bytes: 5,
      others: {},
    },
    {
      label: "a text argument that is not a text leaves the arguments as JSON",
      args: { contents: [60, 62] },
      textArgument: "contents",
      contentType: "application/json",
      body: '{"contents":[60,62]}',
      bytes: null,
      others: null,
    },
    {
      label: "without a text argument the arguments are JSON",
      args: { contents: "<html></html>" },
      textArgument: undefined,
      contentType: "application/json",
      body: '{"contents":"<html></html>"}',
      bytes: null,
      others: null,
    },
    {
      label: "unpaired surrogates in a text argument are sent as U+FFFD",
      args: { contents: "a\ud800b" },
      textArgument: "contents",
      contentType: "text/plain;charset=UTF-8",
      body: "a\ufffdb",
      bytes: 5,
      others: {},
    },
    {
      label: "a surrogate pair, an unpaired one at the very end",
      args: { contents: "😀x\udbff" },
      textArgument: "contents",
      contentType: "text/plain;charset=UTF-8",
      body: "😀x\ufffd",
      bytes: 8,
      others: {},
    },
  ])("$label", async ({ args, textArgument, contentType, body, bytes, others }) => {
    const seen: RequestInit[] = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (_input: RequestInfo | URL, init?: RequestInit) => {
        seen.push(init ?? {});
        return reply(200, '"/jobs/QA.html"');
      }),
    );
    await expect(invokeCommand("save_report_file", args, { textArgument })).resolves.toBe("/jobs/QA.html");
    const headers = new Headers(seen[0].headers);
    expect(headers.get("Content-Type")).toBe(contentType);
    const sent = String(seen[0].body);
    // What fetch sends is the text as UTF-8 (a lone surrogate as U+FFFD), of the declared length.
    expect(new TextDecoder().decode(new TextEncoder().encode(sent))).toBe(body);
    expect(headers.get("X-Sorvantide-Text-Length")).toBe(bytes === null ? null : String(bytes));
    if (bytes !== null) expect(new TextEncoder().encode(sent).length).toBe(bytes);
    if (others === null) {
      expect(headers.get("X-Sorvantide-Text-Argument")).toBeNull();
      expect(headers.get("X-Sorvantide-Arguments")).toBeNull();
    } else {
      expect(headers.get("X-Sorvantide-Text-Argument")).toBe(textArgument);
      // Header values must be plain ASCII: the JSON is percent-encoded.
      expect(headers.get("X-Sorvantide-Arguments")).toMatch(/^[\x21-\x7e]*$/);
      expect(JSON.parse(decodeURIComponent(headers.get("X-Sorvantide-Arguments")!))).toEqual(others);
    }
  });

  it.each([
    ["a JSON object", reply(200, '{"running":true,"port":23580}'), { running: true, port: 23580 }],
    ["JSON null", reply(200, "null"), null],
    ["a JSON string", reply(200, '"/home/x/report.html"'), "/home/x/report.html"],
    ["raw text, not parsed even when it looks like JSON", reply(200, '{"not":"parsed"}', "text"), '{"not":"parsed"}'],
    ["an empty text reply", reply(200, "", "text"), ""],
  ])("resolves with %s", async (_name, response, expected) => {
    fakeCore(() => response);
    await expect(invokeCommand("any_command")).resolves.toEqual(expected);
  });

  it.each([
    ["a message string", reply(400, '"Command nope not found"'), "Command nope not found"],
    [
      "a CommandError object",
      reply(400, '{"code":"invalid_scheme","message":"Unsupported URL scheme \'ftp\'","status":null,"retryable":false}'),
      { code: "invalid_scheme", message: "Unsupported URL scheme 'ftp'", status: null, retryable: false },
    ],
    ["the body text when the error is not JSON", reply(500, "internal failure"), "internal failure"],
    ["a message when the error body is empty", reply(400, ""), "Command any_command failed with status 400"],
  ])("rejects with %s", async (_name, response, expected) => {
    fakeCore(() => response);
    await expect(invokeCommand("any_command")).rejects.toEqual(expected);
  });

  it("rejects with a message when a success reply is not JSON", async () => {
    fakeCore(() => reply(200, "{broken"));
    await expect(invokeCommand("any_command")).rejects.toBe("Command any_command answered with malformed JSON");
  });

  it("rejects with a message naming the command when the transport fails", async () => {
    fakeCore(() => {
      throw new TypeError("Load failed");
    });
    await expect(invokeCommand("check_lt_status")).rejects.toBe("Command check_lt_status could not reach the core: Load failed");
  });

  it("settles concurrent calls independently, in the order the core answers", async () => {
    const releases: Array<() => void> = [];
    fakeCore(
      (request) =>
        new Promise<Response>((resolve) => {
          releases.push(() => resolve(reply(200, JSON.stringify((request.body as { n: number }).n))));
        }),
    );
    const order: number[] = [];
    const first = invokeCommand<number>("check_lt_batch", { n: 1 }).then((n) => order.push(n));
    const second = invokeCommand<number>("check_lt_batch", { n: 2 }).then((n) => order.push(n));
    await vi.waitFor(() => expect(releases).toHaveLength(2));
    releases[1]();
    await second;
    releases[0]();
    await first;
    expect(order).toEqual([2, 1]);
  });
});

describe("a text argument handed over through the web extension", () => {
  type Part = { call: string; pieces: string[]; more: boolean };
  const big = "x".repeat(HAND_OVER_UNITS);
  // The extension's function as the page sees it: takes parts (or refuses the listed ones).
  function extension(refuse: (index: number) => boolean = () => false) {
    const parts: Part[] = [];
    window.__sorvantideShareText = (call, pieces, more) => {
      if (refuse(parts.length)) return false;
      parts.push({ call, pieces: [...pieces], more });
      return true;
    };
    return parts;
  }
  function core() {
    const seen: RequestInit[] = [];
    vi.stubGlobal("fetch", vi.fn(async (_input: RequestInfo | URL, init?: RequestInit) => (seen.push(init ?? {}), reply(200, '"/jobs/QA.html"'))));
    return seen;
  }
  afterEach(() => {
    delete window.__sorvantideShareText;
  });

  it.each([
    ["one string", "<html>€</html>", [[["<html>€</html>"], false]]],
    ["pieces in one part, unpaired surrogates as U+FFFD", ["a\ud800", "", "\udc00b😀"], [[["a\ufffd", "", "\ufffdb😀"], false]]],
    ["pieces over several parts, each let go once handed over", [big, "y", big, "z"], [[[big], true], [["y", big], true], [["z"], false]]],
    ["pieces made as they are taken", (function* () { yield big; yield "tail"; })(), [[[big], true], [["tail"], false]]],
  ] as const)("%s: the parts go in order under the call's name, the request says so and has no body", async (_label, contents, expected) => {
    const parts = extension();
    const seen = core();
    await expect(invokeCommand("save_report_file", { fileName: "QA.html", contents }, { textArgument: "contents" })).resolves.toBe("/jobs/QA.html");
    const headers = new Headers(seen[0].headers);
    expect(parts.map((part) => [part.pieces, part.more])).toEqual(expected);
    expect(new Set(parts.map((part) => part.call))).toEqual(new Set([headers.get("X-Sorvantide-Call")]));
    expect(headers.get("X-Sorvantide-Text-Body")).toBe("shared");
    expect(headers.get("X-Sorvantide-Text-Argument")).toBe("contents");
    expect(headers.get("X-Sorvantide-Text-Length")).toBeNull();
    expect(JSON.parse(decodeURIComponent(headers.get("X-Sorvantide-Arguments")!))).toEqual({ fileName: "QA.html" });
    expect(seen[0].body).toBe("");
  });

  it("sends the whole text as the body when the extension refuses the first part", async () => {
    const parts = extension(() => true);
    const seen = core();
    await invokeCommand("save_report_file", { contents: (function* () { yield big; yield "b"; yield "c"; })() }, { textArgument: "contents" });
    expect(parts).toEqual([]);
    expect(new Headers(seen[0].headers).get("X-Sorvantide-Text-Body")).toBeNull();
    expect(seen[0].body).toBe(`${big}bc`);
  });

  it("fails the call, sending nothing, when a later part is refused: the earlier ones are gone", async () => {
    extension((index) => index === 1);
    const seen = core();
    await expect(invokeCommand("save_report_file", { contents: [big, "b", big, "c"] }, { textArgument: "contents" })).rejects.toMatch(
      /^Command save_report_file could not reach the core: the text could not be handed to the core/,
    );
    expect(seen).toEqual([]);
  });
});

describe("window operations and dialogs", () => {
  it.each([
    ["close", () => close(), "plugin%3Awindow%7Cclose", {}],
    ["start_resize_dragging", () => startResizeDragging("se"), "plugin%3Awindow%7Cstart_resize_dragging", { edge: "se" }],
    [
      "dialog open",
      () => openFileDialog({ title: "Open", filters: [{ name: "SDLXLIFF", extensions: ["sdlxliff"] }] }),
      "plugin%3Adialog%7Copen",
      { title: "Open", filters: [{ name: "SDLXLIFF", extensions: ["sdlxliff"] }] },
    ],
    ["dialog save", () => saveFileDialog({ defaultPath: "Glossary.xlsx" }), "plugin%3Adialog%7Csave", { defaultPath: "Glossary.xlsx" }],
  ])("%s goes to the framework command", async (_name, call, path, body) => {
    const seen = fakeCore(() => reply(200, "null"));
    await call();
    expect(seen).toEqual([expect.objectContaining({ url: `sorvantide-ipc://localhost/${path}`, body })]);
  });

  it("reads the maximised state as a boolean", async () => {
    fakeCore(() => reply(200, "true"));
    await expect(isMaximized()).resolves.toBe(true);
  });

  it("passes an ACL refusal on to the caller", async () => {
    fakeCore(() => reply(400, '"Command plugin:window|close not allowed by ACL"'));
    await expect(close()).rejects.toBe("Command plugin:window|close not allowed by ACL");
  });
});

describe("events from the core", () => {
  const dispatch = (message: unknown) => window.__sorvantideDispatch?.(message as never);

  it("delivers a named event's payload to its listeners until they unlisten", () => {
    const progress = vi.fn();
    const other = vi.fn();
    const unlisten = listen("app-update-progress", progress);
    listen("sorvantide-check-request", other);
    dispatch({ kind: "event", name: "app-update-progress", payload: { downloaded: 10 } });
    unlisten();
    dispatch({ kind: "event", name: "app-update-progress", payload: { downloaded: 20 } });
    expect(progress.mock.calls).toEqual([[{ downloaded: 10 }]]);
    expect(other).not.toHaveBeenCalled();
  });

  it("accepts a message given as JSON text and survives a malformed one", () => {
    const handler = vi.fn();
    const unlisten = listen("app-onboarding-request", handler);
    vi.spyOn(console, "error").mockImplementation(() => {});
    dispatch("{not json");
    dispatch(JSON.stringify({ kind: "event", name: "app-onboarding-request", payload: null }));
    unlisten();
    expect(handler).toHaveBeenCalledWith(null);
  });

  it("keeps delivering to the other listeners when one throws", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const good = vi.fn();
    const offBad = listen("e", () => {
      throw new Error("boom");
    });
    const offGood = listen("e", good);
    dispatch({ kind: "event", name: "e", payload: 1 });
    offBad();
    offGood();
    expect(good).toHaveBeenCalledWith(1);
  });
});

describe("Channel", () => {
  const send = (id: number, index: number, message: unknown) =>
    window.__sorvantideDispatch?.({ kind: "channel", id, index, message });

  let received: unknown[];
  let channel: Channel<string>;
  beforeEach(() => {
    received = [];
    channel = new Channel<string>((message) => received.push(message));
  });
  afterEach(() => channel.close());

  it("travels in arguments as its id", async () => {
    const seen = fakeCore(() => reply(200, "null"));
    await invokeCommand("import_sdltb", { requestId: "r1", progress: channel });
    expect(seen[0].body).toEqual({ requestId: "r1", progress: { __sorvantideChannel: channel.id } });
  });

  it("gets a fresh id per channel", () => {
    const other = new Channel();
    expect(other.id).not.toBe(channel.id);
    other.close();
  });

  it("delivers messages in index order whatever order they arrive in", () => {
    send(channel.id, 2, "c");
    send(channel.id, 0, "a");
    expect(received).toEqual(["a"]);
    send(channel.id, 1, "b");
    send(channel.id, 3, "d");
    expect(received).toEqual(["a", "b", "c", "d"]);
  });

  it("drops repeated indexes, other channels' messages and anything after close", () => {
    send(channel.id, 0, "a");
    send(channel.id, 0, "again");
    send(channel.id + 1000, 1, "stranger");
    channel.close();
    send(channel.id, 1, "late");
    expect(received).toEqual(["a"]);
  });
});
