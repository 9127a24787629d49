import { useEffect } from "react";
import { invokeCommand, isDesktopShell } from "../bridge";
import { waitAnimationFrames } from "../shell/frames";

export type AppMode = "check";

let handoffStarted = false;

async function handOffFromSplash(): Promise<void> {
  if (isDesktopShell()) {
    try {
      await invokeCommand("reveal_main_window");
    } catch (error) {
      console.error("Could not reveal the main window after startup:", error);
      handoffStarted = false;
      return;
    }
  }
  document.getElementById("sorvantide-boot")?.classList.remove("is-active", "is-ready");
  document.body.classList.remove("sorvantide-booting");
  await waitAnimationFrames(2).promise;
  if (!isDesktopShell()) return;
  try {
    await invokeCommand("close_startup_splash");
  } catch (error) {
    console.error("Could not close the startup splash window:", error);
  }
}

export function App(_props: { initialMode: AppMode }) {
  useEffect(() => {
    if (handoffStarted) return;
    handoffStarted = true;
    void handOffFromSplash();
  }, []);
  return <div className="fixed inset-0 flex flex-col bg-[#E4E3E0]" />;
}
