import { describe, expect, it } from "vitest";
import type { DocumentProgress, Invoke } from "../bridge/commands";
import type { Channel } from "../bridge/events";
import { openSdlxliffFile } from "./parseSdlxliff";

const reply = JSON.stringify({
  version: 1,
  document: {
    fileName: "a.sdlxliff",
    segments: { paragraphIds: ["p"], paragraphSizes: [1], tradosSegmentIds: [null], rawSources: ["a"], rawTargets: ["b"] },
  },
});

describe("openSdlxliffFile progress", () => {
  it("passes a progress channel, hands its reports on, and stops listening once the open settles", async () => {
    let args: Record<string, unknown> = {};
    let answer: (value: string) => void = () => undefined;
    const invoke = ((_name: string, given: Record<string, unknown>) => {
      args = given;
      return new Promise<string>((resolve) => (answer = resolve));
    }) as unknown as Invoke;
    const heard: DocumentProgress[] = [];
    const opened = openSdlxliffFile("/tmp/a.sdlxliff", "a.sdlxliff", undefined, "check", invoke, (p) => heard.push(p));
    const channel = args.progress as Channel<DocumentProgress>;
    expect(channel.toJSON()).toEqual({ __sorvantideChannel: channel.id });
    const first = { phase: "parsing" as const, bytesRead: 1000, totalBytes: 5000, segmentsParsed: 20 };
    const second = { phase: "parsing" as const, bytesRead: 3000, totalBytes: 5000, segmentsParsed: 70 };
    // Delivered in index order, whatever order they arrive in.
    const dispatch = (window as unknown as { __sorvantideDispatch: (message: unknown) => void }).__sorvantideDispatch;
    dispatch({ kind: "channel", id: channel.id, index: 1, message: second });
    dispatch({ kind: "channel", id: channel.id, index: 0, message: first });
    expect(heard).toEqual([first, second]);
    answer(reply);
    await opened;
    dispatch({ kind: "channel", id: channel.id, index: 2, message: { bytesRead: 5000, totalBytes: 5000, segmentsParsed: 100 } });
    expect(heard).toEqual([first, second]);
  });

  it("sends no channel when nobody listens", async () => {
    let args: Record<string, unknown> = {};
    const invoke = ((_name: string, given: Record<string, unknown>) => {
      args = given;
      return Promise.resolve(reply);
    }) as unknown as Invoke;
    await openSdlxliffFile("/tmp/a.sdlxliff", "a.sdlxliff", undefined, "check", invoke);
    expect("progress" in args).toBe(false);
  });
});
