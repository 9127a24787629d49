// The grammar engine's status record and the server start, as the core reports them.
import { invokeCommand, rejectionMessage } from "../bridge";
import { GRAMMAR_PORT } from "./languageTool";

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

export function fallbackLanguageToolStatus(error: string): LtStatus {
  return {
    installed: false,
    running: false,
    managed: false,
    legacyInstalled: false,
    coreVersion: null,
    corePackageVersion: null,
    installedLanguages: [],
    operationProgress: null,
    extensionDir: "",
    javaPath: null,
    serverJarPath: null,
    port: GRAMMAR_PORT,
    supportedLanguages: [],
    error,
  };
}

/** Never fails: without an answer from the core it is the fallback status naming the reason. */
export async function getLanguageToolStatus(): Promise<LtStatus> {
  try {
    return await invokeCommand<LtStatus>("check_lt_status");
  } catch (reason) {
    return fallbackLanguageToolStatus(rejectionMessage(reason));
  }
}

/** Fails with the core's message. */
export function startLanguageToolServer(): Promise<LtStatus> {
  return invokeCommand<LtStatus>("start_lt_server");
}
