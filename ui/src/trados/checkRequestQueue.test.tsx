import { act, cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PendingCheckRequest } from "../app/checkPageSlot";

// The core's queue, answered by hand: every take returns what the test put there.
let coreQueue: unknown[] = [];
let takes = 0;
vi.mock("../bridge/ipc", async (original) => ({
  ...(await original<typeof import("../bridge/ipc")>()),
  isDesktopShell: () => true,
  invokeCommand: async (name: string) => {
    if (name !== "take_pending_check_requests") throw new Error(`unexpected ${name}`);
    takes += 1;
    const taken = coreQueue;
    coreQueue = [];
    return taken;
  },
}));

const { addTakenRequests, completeHead, EMPTY_QUEUE, useCheckRequestQueue, CHECK_REQUEST_EVENT } = await import(
  "./checkRequestQueue"
);
const { useIncomingCheckRequest } = await import("./useIncomingCheckRequest");
const { CheckWorkspace } = await import("../app/CheckWorkspace");

const request = (requestId: string, filePath = `/w/${requestId}.sdlxliff`) => ({ requestId, filePath });

function announce(payload: unknown = {}) {
  act(() => window.__sorvantideDispatch?.({ kind: "event", name: CHECK_REQUEST_EVENT, payload }));
}

describe("addTakenRequests and completeHead", () => {
  it("adds complete, unseen requests in order and leaves the rest out", () => {
    const cases: { name: string; taken: unknown; ids: string[] }[] = [
      { name: "in order", taken: [request("a"), request("b")], ids: ["a", "b"] },
      { name: "an id twice in one take", taken: [request("a"), request("a", "/w/other.sdlxliff")], ids: ["a"] },
      { name: "no filePath", taken: [{ requestId: "a" }, request("b")], ids: ["b"] },
      { name: "empty requestId", taken: [request(""), { requestId: 5, filePath: "/x" }], ids: [] },
      { name: "not a list", taken: { requestId: "a", filePath: "/x" }, ids: [] },
    ];
    for (const c of cases) {
      const queue = addTakenRequests(EMPTY_QUEUE, c.taken);
      expect(queue.list.map((r) => r.requestId), c.name).toEqual(c.ids);
      expect([...queue.ids], c.name).toEqual(c.ids);
    }
    const once = addTakenRequests(EMPTY_QUEUE, [request("a")]);
    expect(addTakenRequests(once, [request("a")])).toBe(once);
  });

  it("removes only the head, and only for its own id", () => {
    const queue = addTakenRequests(EMPTY_QUEUE, [request("a"), request("b")]);
    expect(completeHead(queue, "b")).toBe(queue);
    const next = completeHead(queue, "a");
    expect(next.list.map((r) => r.requestId)).toEqual(["b"]);
    expect(next.ids.has("a")).toBe(false);
  });
});

// The App's queue feeding a page that opens files through the intake hook, as the
// check page does; the test decides when each open settles.
interface Open {
  path: string;
  settle: (ok: boolean) => void;
}
const opens: Open[] = [];
function openFileByPath(path: string) {
  return new Promise<void>((resolve, reject) => opens.push({ path, settle: (ok) => (ok ? resolve() : reject(new Error("x"))) }));
}
function Page({ incomingCheckRequest, onIncomingCheckHandled }: { incomingCheckRequest: PendingCheckRequest | null; onIncomingCheckHandled: (id: string) => void }) {
  useIncomingCheckRequest(incomingCheckRequest, openFileByPath, onIncomingCheckHandled);
  return null;
}
function Harness({ guideOpen = false }: { guideOpen?: boolean }) {
  const feed = useCheckRequestQueue();
  return <CheckWorkspace CheckPage={Page} guideOpen={guideOpen} {...feed} />;
}

describe("the App queue and the check page's intake", () => {
  beforeEach(() => {
    coreQueue = [];
    takes = 0;
    opens.length = 0;
    window.history.replaceState(null, "", "/index.html");
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it("takes once at mount and opens requests strictly one after another, also after a failure", async () => {
    coreQueue = [request("r1")];
    render(<Harness />);
    await waitFor(() => expect(opens.map((o) => o.path)).toEqual(["/w/r1.sdlxliff"]));
    expect(takes).toBe(1);
    expect(window.location.pathname).toBe("/check.html");

    coreQueue = [request("r2"), request("r3")];
    announce();
    announce(); // a second event for the same requests adds nothing
    await waitFor(() => expect(takes).toBe(3));
    expect(opens).toHaveLength(1);

    await act(async () => opens[0].settle(false));
    await waitFor(() => expect(opens.map((o) => o.path)).toEqual(["/w/r1.sdlxliff", "/w/r2.sdlxliff"]));
    await act(async () => opens[1].settle(true));
    await waitFor(() => expect(opens).toHaveLength(3));
    expect(opens[2].path).toBe("/w/r3.sdlxliff");
    await act(async () => opens[2].settle(true));
    expect(opens).toHaveLength(3);
  });

  it("holds a request while the usage guide is open and opens it when the guide closes", async () => {
    coreQueue = [request("g1")];
    const view = render(<Harness guideOpen />);
    await waitFor(() => expect(takes).toBe(1));
    expect(opens).toHaveLength(0);
    view.rerender(<Harness guideOpen={false} />);
    await waitFor(() => expect(opens.map((o) => o.path)).toEqual(["/w/g1.sdlxliff"]));
  });

  it("opens an id again when the core announces it after having forgotten it", async () => {
    render(<Harness />);
    await waitFor(() => expect(takes).toBe(1));
    coreQueue = [request("again")];
    announce();
    await waitFor(() => expect(opens).toHaveLength(1));
    await act(async () => opens[0].settle(true));

    coreQueue = [request("again"), request("after")];
    announce();
    await waitFor(() => expect(opens).toHaveLength(2));
    await act(async () => opens[1].settle(true));
    await waitFor(() => expect(opens.map((o) => o.path)).toEqual(["/w/again.sdlxliff", "/w/again.sdlxliff", "/w/after.sdlxliff"]));
  });
});
