// Whether the guide was skipped or finished once. A storage that cannot be read counts
// as "not completed" (the guide then opens on every start); a failed write is ignored.
export const ONBOARDING_COMPLETED_KEY = "sorvantide-onboarding-completed";

export function readOnboardingCompleted(storage: Pick<Storage, "getItem"> | undefined = globalThis.localStorage): boolean {
  try {
    return storage?.getItem(ONBOARDING_COMPLETED_KEY) === "true";
  } catch {
    return false;
  }
}

export function writeOnboardingCompleted(storage: Pick<Storage, "setItem"> | undefined = globalThis.localStorage): void {
  try {
    storage?.setItem(ONBOARDING_COMPLETED_KEY, "true");
  } catch {
    // Without storage the guide simply opens again next time.
  }
}
