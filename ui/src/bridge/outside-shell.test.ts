import { afterEach, describe, expect, it, vi } from "vitest";
import { SHELL_UNAVAILABLE_MESSAGE, callCommand, isDesktopShell, isMaximized, minimize, openFileDialog, saveFileDialog } from ".";

afterEach(() => vi.unstubAllGlobals());

describe("outside the desktop shell", () => {
  it("sends nothing: commands reject, window operations do nothing, dialogs answer as cancelled", async () => {
    const fetchMock = vi.fn();
    vi.stubGlobal("fetch", fetchMock);
    expect(isDesktopShell()).toBe(false);
    await expect(callCommand("get_motion_preference")).rejects.toBe(SHELL_UNAVAILABLE_MESSAGE);
    await expect(minimize()).resolves.toBeUndefined();
    await expect(isMaximized()).resolves.toBe(false);
    await expect(openFileDialog({ multiple: true })).resolves.toBeNull();
    await expect(saveFileDialog()).resolves.toBeNull();
    expect(fetchMock).not.toHaveBeenCalled();
  });
});
