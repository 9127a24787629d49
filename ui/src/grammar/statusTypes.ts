// The grammar engine's status record as the core sends it (`check_lt_status`,
// `start_lt_server`). Types only: the bridge's command signatures name them.
export interface LtPackageProgress {
  packageId: string;
  phase: string;
  downloadedBytes: number;
  totalBytes: number;
  message: string | null;
  queueIndex?: number;
  queueLength?: number;
  overallDownloadedBytes?: number;
  overallTotalBytes?: number;
}

export interface LtStatus {
  installed: boolean;
  running: boolean;
  managed: boolean;
  legacyInstalled: boolean;
  coreVersion: string | null;
  corePackageVersion: string | null;
  installedLanguages: string[];
  operationProgress: LtPackageProgress | null;
  extensionDir: string;
  javaPath: string | null;
  serverJarPath: string | null;
  port: number;
  supportedLanguages: string[];
  error: string | null;
}

// The package catalog and the install queue's answer (`get_lt_package_catalog`,
// `install_lt_package_queue`).
export interface LtPackageComponent {
  id: string;
  type: string;
  languageToolVersion: string;
  packageVersion: string;
  fileName: string;
  sizeBytes: number;
  uncompressedSizeBytes: number;
  sha256: string;
  url: string;
  languages: string[];
  displayNames: Record<string, string>;
}

export interface LtPackageCatalog {
  schemaVersion: number;
  platform: string;
  languageToolVersion: string;
  generatedAt: string | null;
  components: LtPackageComponent[];
}

export interface LtQueueResult {
  installed: string[];
  skipped: string[];
  coreUpdated: boolean;
}
