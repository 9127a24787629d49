// The main page's root: title bar above the workspace, and the boot hand-off from the
// splash window once the workspace has mounted.
import { useEffect, useState } from "react";
import { Toaster } from "sonner";
import { closeStartupSplash, revealMainWindow, startBootHandoff } from "../shell/bootHandoff";
import { motionPreferenceStore } from "../shell/motionPreference";
import { CheckPage } from "../check/CheckPage";
import { CheckWorkspace } from "./CheckWorkspace";
import { TitleBar } from "./TitleBar";
import { useCheckRequestQueue } from "../trados/checkRequestQueue";
import type { AppMode } from "./appMode";
import { guideStepStore, useStoreValue } from "../guide/stores";

const TOAST_DURATION_MS = 1500;

export function App({ initialMode }: { initialMode: AppMode }) {
  const [brandVisible, setBrandVisible] = useState(false);
  const checkRequests = useCheckRequestQueue();
  const guideOpen = useStoreValue(guideStepStore) !== null;

  useEffect(() => {
    const handoff = startBootHandoff({
      reducedMotion: motionPreferenceStore.getSnapshot,
      reveal: revealMainWindow,
      closeSplash: closeStartupSplash,
      setBrandVisible,
    });
    return () => handoff?.cancel();
  }, []);

  return (
    <div className="fixed inset-0 flex flex-col overflow-hidden bg-[#E4E3E0] font-sans text-[#141414]">
      <TitleBar mode={initialMode} brandVisible={brandVisible} />
      <div className="relative min-h-0 flex-1">
        <div className="absolute inset-0">
          <CheckWorkspace
            CheckPage={CheckPage}
            guideOpen={guideOpen}
            incomingCheckRequest={checkRequests.incomingCheckRequest}
            onIncomingCheckHandled={checkRequests.onIncomingCheckHandled}
          />
        </div>
      </div>
      <Toaster position="bottom-right" duration={TOAST_DURATION_MS} richColors />
    </div>
  );
}
