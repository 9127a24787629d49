import { afterEach, describe, expect, it, vi } from "vitest";
import {
  UI_LANGUAGE_CHANGE_EVENT,
  UI_LANGUAGE_STORAGE_KEY,
  detectUiLanguage,
  isUiLanguage,
  publishUiLanguage,
  readUiLanguage,
  subscribeUiLanguage,
} from "./uiLanguage";

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("detectUiLanguage", () => {
  it.each([
    ["pt-BR then de-AT", { languages: ["pt-BR", "de-AT"], language: "pt-BR" }, "de"],
    ["only zh_TW", { languages: [], language: "zh_TW" }, "zh"],
    ["pt only", { languages: ["pt"], language: "pt" }, "en"],
    ["padded upper case", { languages: [" JA-jp "] }, "ja"],
    ["the list before the single language", { languages: ["fr-CA"], language: "es-ES" }, "fr"],
    ["no list, the single language", { language: "ko-KR" }, "ko"],
    ["nothing at all", {}, "en"],
    ["no navigator", undefined, "en"],
  ])("%s", (_name, nav, expected) => {
    expect(detectUiLanguage(nav)).toBe(expected);
  });
});

describe("readUiLanguage", () => {
  it("prefers a valid stored language", () => {
    localStorage.setItem(UI_LANGUAGE_STORAGE_KEY, "ko");
    expect(readUiLanguage()).toBe("ko");
  });

  it.each(["jp", "EN", "", "zh-CN"])("ignores the stored value %j and detects instead", (stored) => {
    localStorage.setItem(UI_LANGUAGE_STORAGE_KEY, stored);
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["es-MX"]);
    expect(readUiLanguage()).toBe("es");
  });

  it("never reads the other product key", () => {
    localStorage.setItem("sorvantide_ui_language", "fr");
    vi.spyOn(navigator, "languages", "get").mockReturnValue(["de"]);
    expect(readUiLanguage()).toBe("de");
  });
});

describe("publishing and following the language", () => {
  it("saves, marks the document and announces a change", () => {
    const heard = vi.fn();
    const stop = subscribeUiLanguage(heard);
    publishUiLanguage("ja");
    stop();
    expect(localStorage.getItem(UI_LANGUAGE_STORAGE_KEY)).toBe("ja");
    expect(document.documentElement.lang).toBe("ja");
    expect(heard).toHaveBeenCalledWith("ja");
  });

  it("takes only valid codes from page events and from other pages' storage changes", () => {
    const heard = vi.fn();
    const stop = subscribeUiLanguage(heard);
    window.dispatchEvent(new CustomEvent(UI_LANGUAGE_CHANGE_EVENT, { detail: "xx" }));
    window.dispatchEvent(new StorageEvent("storage", { key: UI_LANGUAGE_STORAGE_KEY, newValue: "jp" }));
    window.dispatchEvent(new StorageEvent("storage", { key: "other", newValue: "fr" }));
    window.dispatchEvent(new StorageEvent("storage", { key: UI_LANGUAGE_STORAGE_KEY, newValue: "fr" }));
    stop();
    window.dispatchEvent(new CustomEvent(UI_LANGUAGE_CHANGE_EVENT, { detail: "de" }));
    expect(heard.mock.calls).toEqual([["fr"]]);
  });

  it("knows exactly the seven codes", () => {
    expect(["zh", "en", "de", "ja", "ko", "fr", "es"].every(isUiLanguage)).toBe(true);
    expect([null, 1, "pt", "ZH", "zh-CN"].some(isUiLanguage)).toBe(false);
  });
});
