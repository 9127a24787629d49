// The pages' side of the grammar-engine package commands: one wrapper per command, the
// page's catalog cache (five minutes, one request in flight for every caller), and the
// progress subscription. `createPackageCommands` takes the command and event functions
// so tests can put a fake core behind it.
import { callCommand, listen, type Invoke, type Unlisten } from "../../bridge";
import type { LtPackageCatalog, LtPackageProgress, LtQueueResult } from "../statusTypes";

export const PACKAGE_PROGRESS_EVENT = "languagetool-package-progress";
export const OPEN_MANAGER_EVENT = "sorvantide-open-lt-manager";
const CATALOG_LIFETIME_MS = 300_000;

export interface PackageCommands {
  getLanguageToolCatalog(force?: boolean): Promise<LtPackageCatalog>;
  installLanguageToolPackage(componentId: string): Promise<null>;
  installLanguageToolPackageFromArchive(componentId: string, archivePath: string, catalog: LtPackageCatalog): Promise<null>;
  installLanguageToolQueue(languageIds: string[], force?: boolean): Promise<LtQueueResult>;
  cancelLanguageToolOperation(): Promise<boolean>;
  removeLanguageToolLanguage(language: string): Promise<null>;
  uninstallLanguageTool(): Promise<null>;
  reinstallLanguageTool(): Promise<null>;
  migrateLegacyLanguageTool(): Promise<null>;
  listenLanguageToolProgress(callback: (progress: LtPackageProgress) => void): Promise<Unlisten>;
}

type Subscribe = <T>(event: string, handler: (payload: T) => void) => Unlisten;

export function createPackageCommands(
  invoke: Invoke = callCommand,
  subscribe: Subscribe = listen,
  now: () => number = Date.now,
): PackageCommands {
  let cached: { catalog: LtPackageCatalog; at: number } | null = null;
  let inFlight: Promise<LtPackageCatalog> | null = null;

  const getLanguageToolCatalog = (force = false): Promise<LtPackageCatalog> => {
    if (!force && cached && now() - cached.at < CATALOG_LIFETIME_MS) return Promise.resolve(cached.catalog);
    if (inFlight) return inFlight;
    const request = invoke("get_lt_package_catalog").then(
      (catalog) => {
        cached = { catalog, at: now() };
        return catalog;
      },
    );
    inFlight = request;
    const clear = () => {
      if (inFlight === request) inFlight = null;
    };
    request.then(clear, clear);
    return request;
  };

  return {
    getLanguageToolCatalog,
    installLanguageToolPackage: (componentId) => invoke("install_lt_package", { componentId }),
    installLanguageToolPackageFromArchive: (componentId, archivePath, catalog) =>
      invoke("install_lt_package_from_archive", { componentId, archivePath, catalog }),
    installLanguageToolQueue: (languageIds, force = false) => invoke("install_lt_package_queue", { languageIds, force }),
    cancelLanguageToolOperation: () => invoke("cancel_lt_package_operation"),
    removeLanguageToolLanguage: (language) => invoke("remove_lt_language_package", { language }),
    uninstallLanguageTool: () => invoke("uninstall_lt_service"),
    reinstallLanguageTool: () => invoke("reinstall_lt_service"),
    migrateLegacyLanguageTool: () => invoke("migrate_legacy_lt"),
    listenLanguageToolProgress: async (callback) => subscribe<LtPackageProgress>(PACKAGE_PROGRESS_EVENT, callback),
  };
}

/** The page's one set of package commands (its catalog cache is shared by every caller). */
export const packageCommands: PackageCommands = createPackageCommands();

/** Opens the package manager next to `anchor`, or closes it when it is already open there. */
export function openLanguageToolManager(anchor: Element | null = null): void {
  window.dispatchEvent(new CustomEvent(OPEN_MANAGER_EVENT, { detail: anchor }));
}
