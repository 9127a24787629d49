import { describe, expect, it } from "vitest";
import type { LtPackageCatalog, LtPackageComponent, LtStatus } from "../statusTypes";
import { fallbackLanguageToolStatus } from "../status";
import {
  compareNumericVersions,
  componentForArchiveName,
  coreDiffers,
  formatByteSize,
  hasLanguageToolCoreUpdate,
  languageBadge,
  packageDisplayName,
  progressNumbers,
} from "./packageHelpers";

function component(id: string, extra: Partial<LtPackageComponent> = {}): LtPackageComponent {
  return {
    id,
    type: id === "core" ? "core" : "language",
    languageToolVersion: "6.6",
    packageVersion: "6.6.1",
    fileName: id === "core" ? "core.zip" : `lang-${id}.zip`,
    sizeBytes: 10,
    uncompressedSizeBytes: 20,
    sha256: "a".repeat(64),
    url: "",
    languages: id === "core" ? [] : [`${id}-XX`],
    displayNames: {},
    ...extra,
  };
}

export function catalogOf(...components: LtPackageComponent[]): LtPackageCatalog {
  return { schemaVersion: 1, platform: "windows-x64", languageToolVersion: "6.6", generatedAt: null, components };
}

function managedStatus(extra: Partial<LtStatus> = {}): LtStatus {
  return { ...fallbackLanguageToolStatus(""), error: null, installed: true, managed: true, coreVersion: "6.6", corePackageVersion: "6.6.1", ...extra };
}

describe("numeric versions", () => {
  it.each([
    ["6.6", "6.6.0", 0],
    ["6.6.10", "6.6.9", 1],
    ["2", "10", -1],
    ["6.6", "6.6-1", null],
    ["", "6.6", null],
    ["6..6", "6.6", null],
  ])("%s against %s is %s", (a, b, expected) => {
    expect(compareNumericVersions(a, b)).toBe(expected);
  });
});

describe("the Core update", () => {
  it("is offered by the panel whenever versions differ but hinted only when the catalog is newer", () => {
    const status = managedStatus({ corePackageVersion: "10" });
    const catalog = catalogOf(component("core", { packageVersion: "2" }), component("de"));
    expect(coreDiffers(status, catalog)).toBe(true);
    expect(hasLanguageToolCoreUpdate(status, catalog)).toBe(false);
    expect(hasLanguageToolCoreUpdate(managedStatus({ corePackageVersion: "6.6.0" }), catalogOf(component("core")))).toBe(true);
    expect(hasLanguageToolCoreUpdate(managedStatus({ corePackageVersion: "6.6.0", legacyInstalled: true }), catalogOf(component("core")))).toBe(false);
    expect(hasLanguageToolCoreUpdate(managedStatus({ coreVersion: "6.5" }), catalogOf(component("core")))).toBe(true);
    expect(hasLanguageToolCoreUpdate(managedStatus({ error: "down" }), catalogOf(component("core", { packageVersion: "7" })))).toBe(false);
  });
});

describe("sizes and progress", () => {
  it.each([
    [0, "—"],
    [-5, "—"],
    [1023, "1023 B"],
    [1536, "1.5 KiB"],
    [1048576, "1.0 MiB"],
    [3 * 1024 ** 4, "3072.0 GiB"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(formatByteSize(bytes)).toBe(text);
  });

  it("takes a queue's totals over the item's", () => {
    expect(
      progressNumbers({ packageId: "de", phase: "download", downloadedBytes: 50, totalBytes: 100, message: null, overallDownloadedBytes: 150, overallTotalBytes: 400 }),
    ).toEqual({ done: 150, total: 400, percent: 38 });
    expect(progressNumbers({ packageId: "de", phase: "download", downloadedBytes: 5, totalBytes: 0, message: null }).percent).toBeNull();
  });
});

describe("local archive names", () => {
  const catalog = catalogOf(component("core"), component("de"));
  it.each([
    ["/home/me/lang-de.zip", "de"],
    ["C:\\Users\\me\\lang-de (2).zip", "de"],
    ["/tmp/core.zip", "core"],
    ["/tmp/LANG-DE (2).zip", "de"],
    ["/tmp/Lang-De.ZIP", "de"],
    ["/tmp/lang-de\t(12).zip", "de"],
    ["/tmp/lang-de (x).zip", null],
    ["/tmp/lang-de(2).zip", null],
    ["/tmp/lang-de.zip.zip", null],
    ["/tmp/lang-fr.zip", null],
  ])("%s is %s", (path, id) => {
    expect(componentForArchiveName(path, catalog)?.id ?? null).toBe(id);
  });
});

describe("language badges", () => {
  it.each([
    ["de", "DE"],
    ["deu", "DE"],
    ["pt-BR", "PT"],
    ["zh_Hant", "ZH"],
  ])("%s shows %s", (id, badge) => {
    expect(languageBadge(id)).toBe(badge);
  });
});

describe("display names", () => {
  it("prefers the catalog's name in the interface language, then English, then built-in names", () => {
    expect(packageDisplayName("de", component("de", { displayNames: { fr: "Allemand", en: "German!" } }), "fr")).toBe("Allemand");
    expect(packageDisplayName("de", component("de", { displayNames: { en: "German!" } }), "ja")).toBe("German!");
    expect(packageDisplayName("de", undefined, "zh")).toBe("德语");
    expect(packageDisplayName("pt", component("pt"), "en")).toBe("pt-XX");
    expect(packageDisplayName("pt", undefined, "en")).toBe("pt");
  });
});
