// Small rules of the package manager: version comparison, the Core update hint, sizes,
// progress, display names and the names a local archive may have.
import type { UiLanguage } from "../../i18n";
import type { LtPackageCatalog, LtPackageComponent, LtPackageProgress, LtStatus } from "../statusTypes";

const NUMERIC_VERSION = /^\d+(\.\d+)*$/;

/** -1, 0 or 1; null when either text is not digit groups joined by single points. */
export function compareNumericVersions(a: string | null | undefined, b: string | null | undefined): -1 | 0 | 1 | null {
  if (!a || !b || !NUMERIC_VERSION.test(a) || !NUMERIC_VERSION.test(b)) return null;
  const left = a.split(".").map(Number);
  const right = b.split(".").map(Number);
  for (let i = 0; i < Math.max(left.length, right.length); i += 1) {
    const x = left[i] ?? 0;
    const y = right[i] ?? 0;
    if (x !== y) return x > y ? 1 : -1;
  }
  return 0;
}

export function catalogCore(catalog: LtPackageCatalog | null | undefined): LtPackageComponent | undefined {
  return catalog?.components.find((c) => c.id === "core" && c.type === "core");
}

/** The check page's "new version" hint: only a newer catalog Core counts. */
export function hasLanguageToolCoreUpdate(status: LtStatus | null | undefined, catalog: LtPackageCatalog | null | undefined): boolean {
  if (!status?.installed || !status.managed || status.legacyInstalled || status.error) return false;
  const core = catalogCore(catalog);
  if (!core) return false;
  const engine = compareNumericVersions(core.languageToolVersion, status.coreVersion);
  if (engine === null) return false;
  if (engine !== 0) return engine > 0;
  return compareNumericVersions(core.packageVersion, status.corePackageVersion) === 1;
}

/** The panel offers "Update Core" whenever the catalog's Core differs from the installed one. */
export function coreDiffers(status: LtStatus | null | undefined, catalog: LtPackageCatalog | null | undefined): boolean {
  const core = catalogCore(catalog);
  if (!status?.managed || !core) return false;
  return status.coreVersion !== core.languageToolVersion || status.corePackageVersion !== core.packageVersion;
}

const UNITS = ["B", "KiB", "MiB", "GiB"];

export function formatPackageSize(bytes: number | null | undefined): string {
  if (!bytes || bytes <= 0) return "—";
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return unit === 0 ? `${Math.round(value)} B` : `${value.toFixed(1)} ${UNITS[unit]}`;
}
export const formatByteSize = formatPackageSize;

/** A record still running (not one of the four end phases). */
export function isActiveProgress(progress: LtPackageProgress | null | undefined): progress is LtPackageProgress {
  return !!progress && !["queue_complete", "queue_error", "complete", "error"].includes(progress.phase);
}

/** Done and total bytes of a record (a queue's totals win), and the percent when known. */
export function progressNumbers(progress: LtPackageProgress): { done: number; total: number; percent: number | null } {
  const queued = !!progress.overallTotalBytes;
  const done = queued ? progress.overallDownloadedBytes ?? 0 : progress.downloadedBytes;
  const total = queued ? progress.overallTotalBytes ?? 0 : progress.totalBytes;
  return { done, total, percent: total > 0 ? Math.min(100, Math.round((done * 100) / total)) : null };
}

const BUILT_IN_NAMES: Record<string, Partial<Record<UiLanguage, string>>> = {
  de: { zh: "德语", en: "German", de: "Deutsch" },
  en: { zh: "英语", en: "English", de: "Englisch" },
};

export function packageDisplayName(id: string, component: LtPackageComponent | undefined, uiLang: UiLanguage): string {
  const candidates = [
    component?.displayNames[uiLang],
    component?.displayNames.en,
    BUILT_IN_NAMES[id]?.[uiLang],
    component?.languages[0],
    id,
  ];
  return candidates.find((name) => !!name && name.trim() !== "") ?? id;
}

/**
 * The catalog component a chosen archive holds, by its file name in any letter case:
 * the catalog's name, or that name with one copy mark (white space, then "(n)") before
 * ".zip"; null otherwise.
 */
export function componentForArchiveName(path: string, catalog: LtPackageCatalog): LtPackageComponent | null {
  const name = path.split(/[\\/]/).pop() ?? "";
  const normalized = name.replace(/\s+\(\d+\)(\.zip)$/i, "$1").toLowerCase();
  return catalog.components.find((c) => c.fileName.toLowerCase() === normalized) ?? null;
}

/** The badge of a language row: the id up to its first "-" or "_", two letters, upper case. */
export function languageBadge(id: string): string {
  return id.split(/[-_]/)[0].slice(0, 2).toUpperCase();
}
