import { afterEach, describe, expect, it, vi } from "vitest";

vi.mock("../bridge/page-origin", () => ({ pageProtocol: () => "sorvantide:" }));

afterEach(() => vi.unstubAllGlobals());

describe("splash page", () => {
  it("asks for the main window two animation frames after it painted", async () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
    const fetchMock = vi.fn(async () => new Response("null", { headers: { "X-Sorvantide-Reply": "json" } }));
    vi.stubGlobal("fetch", fetchMock);
    const { requestMainWindow } = await import("./main");

    const done = requestMainWindow();
    frames.shift()!(0);
    await Promise.resolve();
    expect(fetchMock).not.toHaveBeenCalled();
    frames.shift()!(16);
    await done;
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(String((fetchMock.mock.calls[0] as unknown[])[0])).toBe("sorvantide-ipc://localhost/create_main_window");
  });

  it("logs a refusal and leaves the splash as it is", async () => {
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => setTimeout(() => callback(0), 0));
    vi.stubGlobal("fetch", vi.fn(async () => new Response('"Main window configuration is missing"', { status: 400 })));
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const { requestMainWindow } = await import("./main");
    await requestMainWindow();
    expect(error).toHaveBeenCalledWith("Could not create the main window after showing startup splash:", "Main window configuration is missing");
  });
});
