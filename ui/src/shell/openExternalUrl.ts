// Opens an address in the user's browser through the core; outside the desktop shell (or
// when the core refuses) a new browser window without opener or referrer serves instead.
import { callCommand, type Invoke } from "../bridge";

export async function openExternalUrl(url: string, invoke: Invoke = callCommand): Promise<void> {
  if (!url) return;
  try {
    await invoke("open_external_url", { url });
  } catch (error) {
    console.warn("open_external_url failed; opening in a new window", error);
    window.open(url, "_blank", "noopener,noreferrer");
  }
}
