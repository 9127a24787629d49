import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { MotionConfig } from "motion/react";
import { initMotionPreference, useReducedMotion } from "../shell/motionPreference";
import { App } from "./App";
import { markStep } from "../document/parsedDocument";
import { installTooltips } from "../shell/tooltips";
import "../styles/index.css";

/** Puts the animation library in step with the page's reduced-motion value. */
function MotionRoot({ children }: { children: ReactNode }) {
  const reduce = useReducedMotion();
  return <MotionConfig reducedMotion={reduce ? "always" : "never"}>{children}</MotionConfig>;
}

export async function bootstrap(): Promise<void> {
  markStep("boot-script");
  // The first render waits for the reduced-motion answer (at most 1,200 ms).
  await initMotionPreference();
  markStep("boot-motion");
  const container = document.getElementById("root");
  if (!container) return;
  installTooltips(document);
  createRoot(container).render(
    <StrictMode>
      <MotionRoot>
        <App initialMode="check" />
      </MotionRoot>
    </StrictMode>,
  );
}
