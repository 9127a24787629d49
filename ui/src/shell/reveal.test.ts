import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { closeStartupSplash, resetHandoffForTests, revealMainWindow } from "./bootHandoff";

vi.mock("../bridge/page-origin", () => ({ pageProtocol: () => "sorvantide:" }));

const answer = (status: number, body: string) => new Response(body, { status, headers: { "X-Sorvantide-Reply": "json" } });

beforeEach(() => resetHandoffForTests());
afterEach(() => vi.unstubAllGlobals());

describe("window commands of the hand-off", () => {
  it("shares one reveal request between concurrent reveals", async () => {
    const fetchMock = vi.fn(async () => answer(200, "null"));
    vi.stubGlobal("fetch", fetchMock);
    const results = await Promise.all([revealMainWindow(), revealMainWindow()]);
    expect(results).toEqual([true, true]);
    expect(fetchMock).toHaveBeenCalledTimes(1);
    expect(String((fetchMock.mock.calls[0] as unknown[])[0])).toBe("sorvantide-ipc://localhost/reveal_main_window");
  });

  it("logs a failed reveal, counts it as failure and asks again next time", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const fetchMock = vi
      .fn()
      .mockResolvedValueOnce(answer(400, '"Showing the main window was interrupted"'))
      .mockResolvedValueOnce(answer(200, "null"));
    vi.stubGlobal("fetch", fetchMock);
    await expect(revealMainWindow()).resolves.toBe(false);
    expect(error).toHaveBeenCalledWith("Could not reveal the main window after startup:", "Showing the main window was interrupted");
    await expect(revealMainWindow()).resolves.toBe(true);
    expect(fetchMock).toHaveBeenCalledTimes(2);
  });

  it("logs a failed splash close and carries on", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    vi.stubGlobal("fetch", vi.fn(async () => answer(400, '"Closing the startup splash was interrupted"')));
    await expect(closeStartupSplash()).resolves.toBeUndefined();
    expect(error).toHaveBeenCalledWith("Could not close the startup splash window:", "Closing the startup splash was interrupted");
  });
});
