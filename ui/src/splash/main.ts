// The splash window's script: once the splash has painted, ask the core for the hidden
// main window so that it can load behind the splash.
import { callCommand, isDesktopShell } from "../bridge";
import { waitAnimationFrames } from "../shell/frames";

export async function requestMainWindow(): Promise<void> {
  await waitAnimationFrames(2).promise;
  try {
    await callCommand("create_main_window");
  } catch (error) {
    console.error("Could not create the main window after showing startup splash:", error);
  }
}

if (isDesktopShell()) {
  window.addEventListener("load", () => void requestMainWindow(), { once: true });
}
