import { describe, expect, it, vi } from "vitest";
import type { Invoke } from "../../bridge";
import { createPackageCommands } from "./packageCommands";

describe("the page's catalog cache", () => {
  it("reuses a catalog for five minutes and never runs two fetches at once", async () => {
    let now = 1_000;
    let release: (value: unknown) => void = () => {};
    const invoke = vi.fn(() => new Promise((resolve) => (release = resolve))) as unknown as Invoke;
    const commands = createPackageCommands(invoke, () => () => {}, () => now);

    const first = commands.getLanguageToolCatalog();
    const forced = commands.getLanguageToolCatalog(true);
    expect(invoke).toHaveBeenCalledTimes(1);
    release({ components: [] });
    expect(await first).toEqual({ components: [] });
    expect(await forced).toEqual({ components: [] });

    now += 299_999;
    await commands.getLanguageToolCatalog();
    expect(invoke).toHaveBeenCalledTimes(1);
    now += 1;
    const late = commands.getLanguageToolCatalog();
    expect(invoke).toHaveBeenCalledTimes(2);
    release({ components: ["new"] });
    expect(await late).toEqual({ components: ["new"] });
  });

  it("keeps nothing from a failed fetch", async () => {
    const invoke = vi.fn().mockRejectedValueOnce("offline").mockResolvedValueOnce({ components: [] }) as unknown as Invoke;
    const commands = createPackageCommands(invoke, () => () => {}, () => 0);
    await expect(commands.getLanguageToolCatalog()).rejects.toBe("offline");
    await expect(commands.getLanguageToolCatalog()).resolves.toEqual({ components: [] });
    expect(invoke).toHaveBeenCalledTimes(2);
  });

  it("passes each command its arguments by name", async () => {
    const invoke = vi.fn().mockResolvedValue(null) as unknown as Invoke;
    const commands = createPackageCommands(invoke, () => () => {}, () => 0);
    await commands.installLanguageToolQueue(["de"]);
    await commands.removeLanguageToolLanguage("en");
    expect(invoke).toHaveBeenCalledWith("install_lt_package_queue", { languageIds: ["de"], force: false });
    expect(invoke).toHaveBeenCalledWith("remove_lt_language_package", { language: "en" });
  });
});
