import { act, render, waitFor } from "@testing-library/react";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { afterEach, describe, expect, it, vi } from "vitest";
import { findingsReplyText } from "../local-qa/findingsReplyFixture";

// The core, answered at once: a document of a few hundred segments, a finding for each.
const SEGMENTS = 300;
function documentReply() {
  const indexes = Array.from({ length: SEGMENTS }, (_, i) => i);
  return JSON.stringify({
    version: 5,
    document: {
      fileName: "claims.sdlxliff",
      sourceLang: "en",
      targetLang: "de",
      segments: {
        paragraphIds: indexes.map((i) => `u${i}`),
        paragraphSizes: indexes.map(() => 1),
        tradosSegmentIds: indexes.map(() => "1"),
        rawSources: indexes.map((i) => `Claim ${i} with 12 ports`),
        rawTargets: indexes.map((i) => `Anspruch ${i} mit 13 Anschlüssen`),
      },
    },
  });
}
function findingsReply() {
  return findingsReplyText(
    Array.from({ length: SEGMENTS }, (_, i) => ({
      segmentId: `u${i}_1_0`,
      origin: "local",
      category: "numbers",
      severity: "error",
      message: "Number mismatch",
      sourceHighlight: "12",
      targetHighlight: "13",
    })),
  );
}
vi.mock("../bridge/ipc", async (original) => ({
  ...(await original<typeof import("../bridge/ipc")>()),
  isDesktopShell: () => true,
  invokeCommand: async (name: string) => {
    if (name === "open_translation_file") return documentReply();
    if (name === "run_local_qa") return findingsReply();
    return null;
  },
}));

// Every document the page decodes, watched without being held.
const decoded: WeakRef<object>[] = [];
vi.mock("../document/parsedDocument", async (original) => {
  const actual = await original<typeof import("../document/parsedDocument")>();
  return {
    ...actual,
    decodeOpenedDocument: (reply: unknown) => {
      const opened = actual.decodeOpenedDocument(reply);
      decoded.push(new WeakRef(opened.document.segments));
      return opened;
    },
  };
});

const { CheckPage } = await import("./CheckPage");

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("CheckPage", () => {
  afterEach(() => {
    decoded.length = 0;
  });

  // A callback or effect cleanup that outlives the clear keeps the scope of the render it
  // was made in, and with it that render's document and findings (hundreds of MiB for a
  // large file) until the next document is opened.
  it("lets the document go after a local run and a clear", async () => {
    setFlagsFromString("--expose-gc");
    const collect = runInNewContext("gc") as () => void;
    render(<CheckPage active guideWorkspace={false} incomingCheckRequest={null} onIncomingCheckHandled={() => {}} />);
    act(() =>
      window.__sorvantideDispatch?.({
        kind: "event",
        name: "sorvantide-drag-drop",
        payload: { paths: ["/w/claims.sdlxliff"], position: { x: 1, y: 1 } },
      }),
    );
    await waitFor(() => expect(document.querySelector("[data-segment-count]")?.textContent).toMatch(/^300 /));
    expect(decoded).toHaveLength(1);
    const run = document.querySelector<HTMLButtonElement>("[data-guide='run-local'] button");
    await act(async () => run?.click());
    await waitFor(() => expect(document.querySelectorAll(".sorvantide-row-findings").length).toBeGreaterThan(0));

    const clear = [...document.querySelectorAll("button")].find((b) => b.textContent?.trim() === "Clear all content");
    await act(async () => clear?.click());
    // The page renders the clear, then once more.
    await act(nextTask);
    await nextTask();
    expect(document.querySelectorAll("[data-segment-id]")).toHaveLength(0);
    collect();
    expect(decoded[0].deref()).toBeUndefined();
  });
});
