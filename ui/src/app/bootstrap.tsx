import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import "../styles/index.css";

export async function bootstrap(): Promise<void> {
  const container = document.getElementById("root");
  if (!container) return;
  createRoot(container).render(
    <StrictMode>
      <App initialMode="check" />
    </StrictMode>,
  );
}
