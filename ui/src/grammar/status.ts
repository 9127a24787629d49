// The grammar engine's status record and the server start, as the core reports them.
import { callCommand, rejectionMessage } from "../bridge";
import { GRAMMAR_PORT } from "./languageTool";
import type { LtStatus } from "./statusTypes";

export type { LtPackageProgress, LtStatus } from "./statusTypes";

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
    return await callCommand("check_lt_status");
  } catch (reason) {
    return fallbackLanguageToolStatus(rejectionMessage(reason));
  }
}

/** Fails with the core's message. */
export function startLanguageToolServer(): Promise<LtStatus> {
  return callCommand("start_lt_server");
}
