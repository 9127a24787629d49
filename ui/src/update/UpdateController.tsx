// Schedules the update checks, opens the update dialog for a new release or on the
// tray's request, runs the installation with its progress bar, and keeps the tray's
// texts and enabled states in step with the language and its own state. Renders only
// the modal dialog, and nothing at all outside the application.
import { useCallback, useEffect, useMemo, useRef, useState, type SyntheticEvent } from "react";
import { X } from "lucide-react";
import { callCommand, isDesktopShell, listen, rejectionMessage, type Invoke, type Unlisten } from "../bridge";
import { useFollowedUiLanguage } from "../i18n";
import { mandatoryUpdateTexts, trayTexts, updateDialogTexts, type UpdateDialogTexts } from "./updateTexts";
import {
  UPDATE_PROGRESS_EVENT,
  UPDATE_REQUEST_EVENT,
  type TrayLabels,
  type UpdateProgress,
  type UpdateStatus,
} from "./updateTypes";

export const FIRST_CHECK_DELAY_MS = 2_000;
export const CHECK_INTERVAL_MS = 360 * 60 * 1000;

/** What the controller needs of the application; tests pass their own. */
export interface UpdateServices {
  insideApp: () => boolean;
  invoke: Invoke;
  listen: <T>(event: string, handler: (payload: T) => void) => Unlisten;
}

const defaultServices: UpdateServices = { insideApp: isDesktopShell, invoke: callCommand, listen };

export interface UpdateControllerProps {
  /** The boot sequence has finished. */
  enabled: boolean;
  /** The usage guide is open. */
  paused?: boolean;
  services?: UpdateServices;
}

// The backdrop, and a progress bar drawn in the accent colour (the engine's themed bar
// ignores accent-color); disabled buttons look disabled.
const DIALOG_CSS = `
dialog.sorvantide-update-dialog::backdrop { background: rgba(0, 0, 0, 0.2); }
dialog.sorvantide-update-dialog progress { appearance: none; -webkit-appearance: none; display: block; border: 0; border-radius: 3px; background: #e5e5e5; overflow: hidden; }
dialog.sorvantide-update-dialog progress::-webkit-progress-bar { background: #e5e5e5; }
dialog.sorvantide-update-dialog progress::-webkit-progress-value { background: #4c83b6; }
dialog.sorvantide-update-dialog progress::-moz-progress-bar { background: #4c83b6; }
dialog.sorvantide-update-dialog .sorvantide-update-footer button { border-radius: 6px; padding: 4px 12px; }
dialog.sorvantide-update-dialog button:disabled { opacity: 0.5; cursor: default; }
`;

function isMandatory(status: UpdateStatus | null): boolean {
  return !!status && status.recognized && !status.warning && status.update_available && !!status.latest?.mandatory;
}

function availableLine(texts: UpdateDialogTexts, version: string): string {
  return `${texts.available} \u00b7 ${version}`;
}

function statusLine(texts: UpdateDialogTexts, status: UpdateStatus | null, installFailed: boolean): string {
  if (!status) return texts.unknown;
  if (status.development) return texts.dev;
  if (status.warning) return texts.failed;
  if (!status.recognized) return texts.unknown;
  if (!status.latest) return texts.none;
  if (status.update_available) return availableLine(texts, status.latest.version);
  // The release that could not be installed is still newer: never claim "up to date".
  if (installFailed) return texts.failed;
  return texts.latest;
}

export function UpdateController({ enabled, paused = false, services = defaultServices }: UpdateControllerProps) {
  const { invoke, listen: subscribe } = services;
  const inside = useMemo(() => services.insideApp(), [services]);
  const language = useFollowedUiLanguage();
  const texts = updateDialogTexts[language];
  const mandatoryTexts = mandatoryUpdateTexts[language];

  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [checking, setChecking] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [error, setError] = useState("");
  const [percent, setPercent] = useState(0);
  const [trayListenerReady, setTrayListenerReady] = useState(false);
  // The version whose installation failed, while no later check has replaced the status.
  const [failedVersion, setFailedVersion] = useState<string | null>(null);

  const checkInFlight = useRef(false);
  const installInFlight = useRef(false);
  const shownReleases = useRef(new Set<string>());
  const mounted = useRef(true);
  const dialogElement = useRef<HTMLDialogElement | null>(null);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const active = inside && enabled && !paused;
  const mandatory = isMandatory(status);

  const runCheck = useCallback(async () => {
    if (checkInFlight.current || installInFlight.current) return;
    checkInFlight.current = true;
    setChecking(true);
    setError("");
    try {
      const result = await invoke("check_app_update");
      if (mounted.current) {
        setStatus(result);
        setFailedVersion(null);
      }
    } catch (reason) {
      if (mounted.current) setError(rejectionMessage(reason));
    } finally {
      checkInFlight.current = false;
      if (mounted.current) setChecking(false);
    }
  }, [invoke]);

  // The first check 2 s after the gates open, then every 360 minutes.
  useEffect(() => {
    if (!active) return;
    const first = window.setTimeout(() => void runCheck(), FIRST_CHECK_DELAY_MS);
    const periodic = window.setInterval(() => {
      if (!installInFlight.current) void runCheck();
    }, CHECK_INTERVAL_MS);
    return () => {
      window.clearTimeout(first);
      window.clearInterval(periodic);
    };
  }, [active, runCheck]);

  // The tray's check item, renewed whenever the gates change.
  useEffect(() => {
    if (!inside) return;
    setTrayListenerReady(false);
    let current = true;
    let unlisten: Unlisten | undefined;
    try {
      unlisten = subscribe(UPDATE_REQUEST_EVENT, () => {
        if (!current || !enabled || paused || installInFlight.current) return;
        setDialogOpen(true);
        void runCheck();
      });
      setTrayListenerReady(true);
    } catch {
      console.error("Could not listen for tray update requests");
    }
    return () => {
      current = false;
      unlisten?.();
    };
  }, [inside, enabled, paused, subscribe, runCheck]);

  // A new release opens the dialog by itself, once per release (and once more when it
  // turns mandatory).
  useEffect(() => {
    if (!active || installing || !status?.recognized || status.warning || !status.update_available || !status.latest) {
      return;
    }
    const key = status.latest.version + (status.latest.mandatory ? ":mandatory" : "");
    if (shownReleases.current.has(key)) return;
    shownReleases.current.add(key);
    setDialogOpen(true);
    invoke("show_update_window").catch(() => console.error("Could not show the update window"));
  }, [active, installing, status, invoke]);

  // The dialog element is shown as a modal once it is rendered.
  useEffect(() => {
    const dialog = dialogElement.current;
    if (!dialogOpen || !active || !dialog || dialog.open) return;
    if (typeof dialog.showModal === "function") {
      dialog.showModal();
    } else {
      dialog.setAttribute("open", "");
    }
  }, [dialogOpen, active]);

  const install = useCallback(async () => {
    if (installInFlight.current || !status?.update_available || !status.latest) return;
    const release = status.latest;
    installInFlight.current = true;
    setInstalling(true);
    setError("");
    setPercent(0);
    let unlisten: Unlisten | undefined;
    try {
      unlisten = subscribe<UpdateProgress>(UPDATE_PROGRESS_EVENT, (progress) => {
        if (!mounted.current || !(progress?.total > 0)) return;
        setPercent(Math.min(100, Math.round((progress.downloaded / progress.total) * 100)));
      });
      await invoke("install_app_update", { expectedSha256: release.sha256 });
    } catch (reason) {
      if (mounted.current) {
        const text = rejectionMessage(reason);
        setError(text || updateDialogTexts[language].failed);
        setFailedVersion(release.version);
        setStatus((previous) =>
          previous
            ? {
                ...previous,
                update_available: previous.recognized && !!previous.latest?.mandatory && previous.update_available,
              }
            : previous,
        );
      }
    } finally {
      unlisten?.();
      installInFlight.current = false;
      if (mounted.current) setInstalling(false);
    }
  }, [status, subscribe, invoke, language]);

  // The tray follows the language and this component's state.
  useEffect(() => {
    if (!inside || !trayListenerReady) return;
    const tray = trayTexts[language];
    const labels: TrayLabels = {
      ...tray,
      uiLanguage: language,
      check: checking
        ? texts.checking
        : status?.update_available && status.latest
          ? availableLine(texts, status.latest.version)
          : texts.check,
    };
    invoke("sync_update_tray", {
      labels,
      enabled: enabled && !paused && !checking && !installing,
      guideEnabled: enabled && !installing,
    }).catch(() => console.error("Could not update tray menu"));
  }, [inside, trayListenerReady, language, enabled, paused, checking, installing, status, texts, invoke]);

  const close = useCallback(() => setDialogOpen(false), []);
  const onCancel = useCallback(
    (event: SyntheticEvent<HTMLDialogElement>) => {
      event.preventDefault();
      if (!installing && !mandatory) setDialogOpen(false);
    },
    [installing, mandatory],
  );

  if (!inside || !dialogOpen || !active) return null;

  const updateAvailable = !!status?.update_available && !!status.latest;
  const firstLine = checking ? texts.checking : installing ? texts.downloading : statusLine(texts, status, failedVersion !== null);
  const notes = updateAvailable ? status?.latest?.notes ?? "" : "";
  const primaryLabel = mandatory ? (error ? mandatoryTexts.retry : mandatoryTexts.confirm) : texts.install;

  return (
    <dialog
      ref={dialogElement}
      className="sorvantide-update-dialog"
      aria-labelledby="app-update-title"
      onCancel={onCancel}
      data-guide-modal
      style={{
        // The page's style reset takes away the margin that centres a modal dialog.
        margin: "auto",
        width: 420,
        maxWidth: "90vw",
        borderRadius: 12,
        border: "1px solid #d4d4d4",
        background: "#ffffff",
        color: "#222222",
        boxShadow: "0 18px 48px rgba(0, 0, 0, 0.18)",
        padding: 0,
      }}
    >
      <div className="flex items-center justify-between px-5 pt-4">
        <h2 id="app-update-title" className="text-[15px] font-semibold">
          {mandatory ? mandatoryTexts.title : texts.title}
        </h2>
        {!mandatory && (
          <button type="button" aria-label={texts.close} title={texts.close} disabled={installing} onClick={close}>
            <X size={16} aria-hidden />
          </button>
        )}
      </div>
      <div className="px-5 py-3 text-[13px]" aria-live="polite">
        <p data-testid="update-status-line">{firstLine}</p>
        {status?.current_version && (
          <p className="text-[12px] text-[#6b6b6b]">
            {"Sorvantide " + status.current_version + (updateAvailable ? " \u2192 " + status.latest?.version : "")}
          </p>
        )}
        {notes && (
          <div className="mt-2 overflow-y-auto whitespace-pre-wrap rounded border border-[#e5e5e5] p-2" style={{ maxHeight: "12rem" }}>
            {notes}
          </div>
        )}
        {updateAvailable && <p className="mt-2">{mandatory ? mandatoryTexts.message : texts.save}</p>}
        {installing && (
          <div className="mt-3">
            <progress max={100} value={percent} style={{ width: "100%", height: 6, accentColor: "#4c83b6" }} />
            <p>{`${percent}%`}</p>
          </div>
        )}
        {error && (
          <p role="alert" style={{ color: "#b42318" }}>
            {error}
          </p>
        )}
      </div>
      <div className="sorvantide-update-footer flex justify-end gap-2 px-5 pb-4">
        {updateAvailable ? (
          !mandatory && (
            <button type="button" disabled={installing} onClick={close}>
              {texts.later}
            </button>
          )
        ) : (
          <button type="button" disabled={checking || installing} onClick={() => void runCheck()}>
            {texts.check}
          </button>
        )}
        {updateAvailable && (
          <button
            type="button"
            disabled={checking || installing}
            onClick={() => void install()}
            style={{ background: "#4c83b6", color: "#ffffff" }}
          >
            {primaryLabel}
          </button>
        )}
      </div>
      <style>{DIALOG_CSS}</style>
    </dialog>
  );
}
