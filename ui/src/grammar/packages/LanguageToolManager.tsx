// The package manager: a floating panel next to the control that opened it, showing
// the Core, the catalog's language packs and every package operation of the core, with
// the live progress of the running one. It keeps nothing in storage: every action is a
// core command, and the status is read again after each one.
import { RefreshCw, X } from "lucide-react";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import "./manager.css";
import { toast } from "sonner";
import { openFileDialog, rejectionMessage } from "../../bridge";
import type { UiLanguage } from "../../i18n";
import { useClickOutside } from "../../shell/useClickOutside";
import { getLanguageToolStatus } from "../status";
import type { LtPackageCatalog, LtPackageProgress, LtStatus } from "../statusTypes";
import { managerTexts } from "./managerTexts";
import { OPEN_MANAGER_EVENT, packageCommands, type PackageCommands } from "./packageCommands";
import {
  catalogCore,
  componentForArchiveName,
  coreDiffers,
  formatByteSize,
  isActiveProgress,
  languageBadge,
  packageDisplayName,
  progressNumbers,
} from "./packageHelpers";

export interface LanguageToolManagerProps {
  uiLang: UiLanguage;
  onStatusChange: (status: LtStatus) => void;
  onCatalogChange?: (catalog: LtPackageCatalog) => void;
  onProgressChange?: (progress: LtPackageProgress | null) => void;
  /** The core's side; tests pass fakes. */
  commands?: PackageCommands;
  getStatus?: () => Promise<LtStatus>;
  pickArchive?: () => Promise<string | null>;
  confirm?: (question: string) => boolean;
}


function pickZipArchive(): Promise<string | null> {
  return openFileDialog({ filters: [{ name: "LanguageTool ZIP", extensions: ["zip"] }] });
}

interface Placement {
  left: number;
  top: number;
  width: number;
}

const PANEL_MARGIN = 12;
const DRAG_THRESHOLD_PX = 2;

/** A dragged panel's position (start plus pointer movement), held 12 pixels inside the window. */
export function dragPosition(
  start: { left: number; top: number },
  dx: number,
  dy: number,
  size: { width: number; height: number },
  windowWidth: number,
  windowHeight: number,
): { left: number; top: number } {
  const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high));
  return {
    left: clamp(start.left + dx, PANEL_MARGIN, Math.max(PANEL_MARGIN, windowWidth - size.width - PANEL_MARGIN)),
    top: clamp(start.top + dy, PANEL_MARGIN, Math.max(PANEL_MARGIN, windowHeight - size.height - PANEL_MARGIN)),
  };
}

/** The zoom origin of the opening animation: the anchor's centre, relative to and inside the panel. */
export function zoomOrigin(anchor: DOMRect | null, panel: Placement, height: number): string {
  if (!anchor) return `${panel.width}px ${height}px`;
  const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high));
  const x = clamp(anchor.left + anchor.width / 2 - panel.left, 0, panel.width);
  const y = clamp(anchor.top + anchor.height / 2 - panel.top, 0, height);
  return `${x}px ${y}px`;
}

const NOT_A_DRAG_HANDLE = "button, input, select, textarea, a";

/**
 * The one width of the "Install Core", "Update Core" and "Download pack" buttons: the
 * widest of their texts in a 600-weight 9-pixel sans-serif font plus 30 pixels, rounded
 * up; 66 where text cannot be measured.
 */
export function sharedActionWidth(texts: string[], measure: ((text: string) => number) | null = canvasMeasure()): number {
  if (!measure) return 66;
  const widest = Math.max(...texts.map(measure));
  return Number.isFinite(widest) && widest > 0 ? Math.ceil(widest + 30) : 66;
}

function canvasMeasure(): ((text: string) => number) | null {
  try {
    const context = document.createElement("canvas").getContext("2d");
    if (!context) return null;
    context.font = "600 9px system-ui, sans-serif";
    return (text) => context.measureText(text).width;
  } catch {
    return null;
  }
}

export function placePanel(anchor: DOMRect | null, windowWidth: number, windowHeight: number, height: number): Placement {
  const width = Math.min(320, windowWidth - 24);
  const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high));
  if (!anchor) return { left: 12, top: 64, width };
  let left = anchor.right + 8;
  if (left + width > windowWidth - 12 && anchor.left - width - 8 >= 12) left = anchor.left - width - 8;
  return {
    left: clamp(left, 12, Math.max(12, windowWidth - 12 - width)),
    top: clamp(anchor.top, 12, Math.max(12, windowHeight - 12 - height)),
    width,
  };
}

export function LanguageToolManager(props: LanguageToolManagerProps) {
  const { uiLang, commands = packageCommands, getStatus = getLanguageToolStatus } = props;
  const pickArchive = props.pickArchive ?? pickZipArchive;
  const confirmAction = props.confirm ?? ((question: string) => window.confirm(question));
  const t = managerTexts[uiLang];
  const actionWidth = useMemo(() => sharedActionWidth([t.installCore, t.updateCore, t.install]), [t]);

  const [open, setOpen] = useState(false);
  const [anchor, setAnchor] = useState<Element | null>(null);
  const [status, setStatus] = useState<LtStatus | null>(null);
  const [catalog, setCatalog] = useState<LtPackageCatalog | null>(null);
  const [liveProgress, setLiveProgress] = useState<LtPackageProgress | null>(null);
  const [busy, setBusy] = useState(false);
  const [loading, setLoading] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const [upToDate, setUpToDate] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [catalogFailed, setCatalogFailed] = useState(false);
  const [migrationFailed, setMigrationFailed] = useState(false);
  const [placement, setPlacement] = useState<Placement>({ left: 12, top: 64, width: 320 });
  const [origin, setOrigin] = useState("100% 100%");
  // The user moved the panel: it then stays where it was put (held inside the window).
  const dragged = useRef(false);
  const drag = useRef<{ pointerId: number; x: number; y: number; left: number; top: number } | null>(null);
  const migrationAttempted = useRef(false);
  const openRef = useRef(false);
  openRef.current = open;
  const panel = useRef<HTMLDivElement>(null);
  const callbacks = useRef(props);
  callbacks.current = props;
  const uiLangRef = useRef(uiLang);
  uiLangRef.current = uiLang;

  const shownProgress = isActiveProgress(liveProgress) ? liveProgress : isActiveProgress(status?.operationProgress) ? status!.operationProgress : null;

  const takeStatus = useCallback((next: LtStatus) => {
    setStatus(next);
    callbacks.current.onStatusChange(next);
    callbacks.current.onProgressChange?.(isActiveProgress(next.operationProgress) ? next.operationProgress : null);
    return next;
  }, []);
  const takeCatalog = useCallback((next: LtPackageCatalog) => {
    setCatalog(next);
    callbacks.current.onCatalogChange?.(next);
  }, []);

  // Opening and closing through the page event.
  useEffect(() => {
    const onOpen = (event: Event) => {
      const detail = (event as CustomEvent<Element | null>).detail ?? null;
      if (openRef.current && detail === anchorRef.current) {
        close();
        return;
      }
      anchorRef.current = detail;
      dragged.current = false;
      drag.current = null;
      setAnchor(detail);
      setOpen(true);
    };
    window.addEventListener(OPEN_MANAGER_EVENT, onOpen);
    return () => window.removeEventListener(OPEN_MANAGER_EVENT, onOpen);
  }, []);
  const anchorRef = useRef<Element | null>(null);

  const close = () => {
    setOpen(false);
    setError(null);
    setUpToDate(false);
    anchorRef.current = null;
  };
  useClickOutside(panel, open, close);

  // Live progress for as long as the page shows the panel's owner.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let active = true;
    void commands.listenLanguageToolProgress((progress) => {
      setLiveProgress(progress);
      callbacks.current.onProgressChange?.(isActiveProgress(progress) ? progress : null);
      // An operation that failed releases the panel at once, before its command answers.
      if (progress.phase === "error" || progress.phase === "queue_error") {
        setBusy(false);
        setError(progress.message || managerTexts[uiLangRef.current].loadError);
      }
    }).then((unlisten) => {
      if (active) stop = unlisten;
      else unlisten();
    });
    return () => {
      active = false;
      stop?.();
    };
  }, [commands]);

  // Loading when the panel opens.
  useEffect(() => {
    if (!open) return;
    let current = true;
    setLoading(true);
    setError(null);
    setCatalogFailed(false);
    void (async () => {
      const next = takeStatus(await getStatus());
      if (current) setBusy(isActiveProgress(next.operationProgress));
      try {
        takeCatalog(await commands.getLanguageToolCatalog());
      } catch (reason) {
        if (current) {
          setError(`${t.loadError} ${rejectionMessage(reason)}`);
          setCatalogFailed(true);
        }
      }
      if (next.legacyInstalled && !migrationAttempted.current) {
        migrationAttempted.current = true;
        setBusy(true);
        if (current) setLiveProgress({ packageId: "migration", phase: "migration", downloadedBytes: 0, totalBytes: 0, message: t.migration });
        try {
          await commands.migrateLegacyLanguageTool();
          setMigrationFailed(false);
        } catch (reason) {
          setMigrationFailed(true);
          if (current) setError(`${t.migrationFailed} ${rejectionMessage(reason)}`);
        }
        takeStatus(await getStatus());
        setBusy(false);
        if (current) setLiveProgress(null);
      }
      if (current) setLoading(false);
    })();
    return () => {
      current = false;
    };
  }, [open]); // eslint-disable-line react-hooks/exhaustive-deps

  const placementRef = useRef(placement);
  placementRef.current = placement;
  const held = (current: Placement, height: number): Placement => ({
    ...current,
    ...dragPosition(current, 0, 0, { width: current.width, height }, window.innerWidth, window.innerHeight),
  });

  // Dragging by the header: the pointer is captured once it is pressed there.
  const onHeaderPointerDown = (event: React.PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0 || (event.target as Element).closest(NOT_A_DRAG_HANDLE)) return;
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { pointerId: event.pointerId, x: event.clientX, y: event.clientY, left: placement.left, top: placement.top };
  };
  const onHeaderPointerMove = (event: React.PointerEvent<HTMLDivElement>) => {
    const start = drag.current;
    if (!start || start.pointerId !== event.pointerId) return;
    const dx = event.clientX - start.x;
    const dy = event.clientY - start.y;
    if (!dragged.current && Math.abs(dx) <= DRAG_THRESHOLD_PX && Math.abs(dy) <= DRAG_THRESHOLD_PX) return;
    dragged.current = true;
    const box = panel.current?.getBoundingClientRect();
    const size = { width: box?.width || 320, height: box?.height ?? 0 };
    const next = dragPosition(start, dx, dy, size, window.innerWidth, window.innerHeight);
    setPlacement((current) => ({ ...current, ...next }));
  };
  const endDrag = (event: React.PointerEvent<HTMLDivElement>) => {
    if (drag.current?.pointerId === event.pointerId) drag.current = null;
  };

  // Placement next to the anchor, kept inside the window.
  useLayoutEffect(() => {
    if (!open) return;
    const place = () => {
      // The layout height: the opening zoom scales the drawn box, not the space the panel needs.
      const height = panel.current?.offsetHeight ?? 0;
      const anchorBox = anchor?.isConnected ? anchor.getBoundingClientRect() : null;
      const next = dragged.current
        ? held(placementRef.current, height)
        : placePanel(anchorBox, window.innerWidth, window.innerHeight, height);
      if (!dragged.current) setOrigin(zoomOrigin(anchorBox, next, height));
      setPlacement((previous) =>
        Math.abs(previous.left - next.left) < 0.5 && Math.abs(previous.top - next.top) < 0.5 && previous.width === next.width ? previous : next,
      );
    };
    place();
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    // The panel grows and shrinks with its content (an error box, a progress bar): it is
    // placed again so that it stays inside the window.
    const sized = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(place);
    if (panel.current) sized?.observe(panel.current);
    return () => {
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
      sized?.disconnect();
    };
  }, [open, anchor]);

  const refresh = async () => {
    setUpToDate(false);
    setRefreshing(true);
    setError(null);
    try {
      const [next, fresh] = await Promise.all([getStatus(), commands.getLanguageToolCatalog(true)]);
      takeStatus(next);
      takeCatalog(fresh);
      const core = catalogCore(fresh);
      if (next.installed && next.managed && !next.error && core && next.coreVersion === core.languageToolVersion && next.corePackageVersion === core.packageVersion) {
        setUpToDate(true);
        window.setTimeout(() => setUpToDate(false), 1500);
      }
      setCatalogFailed(false);
    } catch (reason) {
      setError(`${t.loadError} ${rejectionMessage(reason)}`);
      setCatalogFailed(true);
    }
    setRefreshing(false);
  };

  const runAction = async (action: () => Promise<string | null | void>, successText?: string) => {
    setBusy(true);
    setError(null);
    try {
      const returned = await action();
      takeStatus(await getStatus());
      setLiveProgress(null);
      const text = successText ?? (typeof returned === "string" ? returned : null);
      if (text && !openRef.current) toast.success(text, { duration: 1500 });
    } catch (reason) {
      takeStatus(await getStatus());
      setLiveProgress(null);
      const message = rejectionMessage(reason);
      setError(message);
      if (!openRef.current) toast.error(message);
    }
    setBusy(false);
  };

  const installLocal = async () => {
    if (!catalog) return;
    const path = await pickArchive();
    if (!path) return;
    const component = componentForArchiveName(path, catalog);
    if (!component) {
      setError(t.localPackageNameError);
      return;
    }
    const name = component.id === "core" ? t.core : packageDisplayName(component.id, component, uiLang);
    await runAction(() => commands.installLanguageToolPackageFromArchive(component.id, path, catalog).then(() => undefined), `${t.completed} · ${name}`);
  };

  if (!open) return null;

  const managed = !!status?.managed;
  const legacy = !!status?.legacyInstalled;
  const coreActive = !!shownProgress && (shownProgress.packageId === "core" || shownProgress.packageId === "migration");
  const offersUpdate = managed && coreDiffers(status, catalog);
  const installedCodes = status?.installedLanguages ?? [];
  const rowIds = [
    ...(catalog?.components.filter((c) => c.type === "language").map((c) => c.id) ?? []),
    ...installedCodes.filter((code) => !catalog?.components.some((c) => c.id === code)),
  ];
  const componentOf = (id: string) => catalog?.components.find((c) => c.id === id);
  const progressLabel = (progress: LtPackageProgress) => {
    if (progress.phase === "queue_prepare") return t.preparing;
    if (progress.message) return `${t.progress}: ${progress.message}`;
    if (progress.packageId === "core") return `${t.progress}: ${t.core}`;
    if (progress.packageId === "queue") return `${t.progress}: ${t.queue}`;
    return `${t.progress}: ${packageDisplayName(progress.packageId, componentOf(progress.packageId), uiLang)}`;
  };
  const bar = (progress: LtPackageProgress) => {
    const { done, total, percent } = progressNumbers(progress);
    if (percent === null) return null;
    return (
      <div data-lt-progress-bar>
        <div className="h-1 rounded bg-black/10">
          <div className="h-1 rounded bg-[#141414]" style={{ width: `${percent}%` }} />
        </div>
        <div className="text-[10px] text-black/60">
          {percent}% · {formatByteSize(done)} / {formatByteSize(total)}
        </div>
      </div>
    );
  };
  const cancelButton = (
    <button type="button" className="rounded border border-black/20 px-2 py-0.5 text-[10px]" onClick={() => void commands.cancelLanguageToolOperation()}>
      {t.cancel}
    </button>
  );
  const versionParts = upToDate
    ? [t.latestVersion]
    : [
        status?.installed ? t.installed : t.missing,
        status?.coreVersion ? `LanguageTool ${status.coreVersion}` : null,
        status?.corePackageVersion ? `${t.packageVersion} ${status.corePackageVersion}` : null,
        status?.running ? t.running : null,
        offersUpdate ? `${t.availableVersion} ${catalogCore(catalog)?.packageVersion}` : null,
      ].filter((part): part is string => !!part);

  return (
    <div
      ref={panel}
      role="dialog"
      aria-label={t.title}
      className="lt-manager-panel lt-manager-enter fixed z-[180] flex max-h-[calc(100vh-24px)] flex-col rounded-lg border border-black/10 bg-white text-xs shadow-xl"
      style={{ left: placement.left, top: placement.top, width: placement.width, transformOrigin: origin }}
      data-guide-modal
    >
      <div
        className="flex cursor-move select-none items-center justify-between border-b border-black/10 px-3 py-2"
        data-lt-drag-handle
        onPointerDown={onHeaderPointerDown}
        onPointerMove={onHeaderPointerMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
      >
        <strong>{t.title}</strong>
        <button type="button" aria-label={t.close} title={t.close} onClick={close}>
          <X size={14} aria-hidden />
        </button>
      </div>
      <div className="flex min-h-0 flex-col gap-3 overflow-y-auto p-3">
        {loading && !error && !shownProgress && (!status || !catalog) && <div data-lt-loading>{t.loading}</div>}
        {legacy && !managed && (
          <div className="rounded border border-amber-300 bg-amber-50 p-2" data-lt-legacy>
            <p>{t.oldInstall}</p>
            <button type="button" disabled={busy} onClick={() => void runAction(async () => {
              try {
                await commands.migrateLegacyLanguageTool();
              } catch (reason) {
                // A retry that fails again leaves the same way forward as the first attempt.
                setMigrationFailed(true);
                throw reason;
              }
              migrationAttempted.current = true;
              setMigrationFailed(false);
            })}>
              {t.retryMigration}
            </button>
          </div>
        )}
        {error && (
          <div role="alert" className="whitespace-pre-line rounded border border-red-300 bg-red-50 p-2" data-lt-error>
            {error}
            <div className="flex gap-2">
              {catalogFailed && (
                <button type="button" disabled={refreshing} onClick={() => void refresh()}>
                  {t.retryCatalog}
                </button>
              )}
              <button type="button" aria-label={t.close} onClick={() => setError(null)}>
                <X size={12} aria-hidden />
              </button>
            </div>
          </div>
        )}
        {shownProgress && !coreActive && (
          <div className="flex flex-col gap-1" data-lt-progress>
            <div className="flex items-center justify-between gap-2">
              <span>{progressLabel(shownProgress)}</span>
              {!!shownProgress.queueIndex && !!shownProgress.queueLength && <span>{t.queueProgress(shownProgress.queueIndex, shownProgress.queueLength)}</span>}
              {cancelButton}
            </div>
            {bar(shownProgress)}
          </div>
        )}
        <section className="flex flex-col gap-1" data-lt-core>
          <div className="flex items-center justify-between">
            <strong>{t.core}</strong>
            {!coreActive && (
              <span className="flex items-center gap-1">
                <button type="button" aria-label={t.refreshCatalog} title={t.refreshCatalog} disabled={busy || loading || refreshing} onClick={() => void refresh()}>
                  <RefreshCw size={12} aria-hidden />
                </button>
                {managed && offersUpdate && (
                  <button type="button" style={{ width: actionWidth }} disabled={busy || !catalog} onClick={() => {
                    if (confirmAction(t.confirmReinstall)) void runAction(() => commands.reinstallLanguageTool().then(() => undefined));
                  }}>
                    {t.updateCore}
                  </button>
                )}
                {/* An older installation that migration could not take over must not leave
                    the panel without a way forward: the Core can still be installed anew. */}
                {!managed && (!legacy || migrationFailed) && (
                  <button type="button" style={{ width: actionWidth }} disabled={busy || !catalog} onClick={() => void runAction(() => commands.installLanguageToolPackage("core").then(() => undefined), `${t.completed} · ${t.core}`)}>
                    {t.installCore}
                  </button>
                )}
              </span>
            )}
          </div>
          <div data-lt-core-version>{versionParts.join(" · ")}</div>
          {coreActive && shownProgress && (
            <div className="flex flex-col gap-1">
              <div className="flex items-center justify-between gap-2">
                <span>{shownProgress.message ?? `${t.progress}: ${t.core}`}</span>
                {cancelButton}
              </div>
              {bar(shownProgress)}
            </div>
          )}
        </section>
        <section className="flex flex-col gap-1" data-lt-languages>
          {coreActive ? (
            <div>
              {t.languagePacks}{" "}
              {installedCodes.length > 0
                ? `${t.installedLanguages}: ${installedCodes.map((code) => packageDisplayName(code, componentOf(code), uiLang)).join(" · ")}`
                : t.noInstalledLanguages}
            </div>
          ) : (
            <>
              <div className="flex items-center justify-between">
                <strong>{t.languagePacks}</strong>
                <button type="button" disabled={busy || !catalog} onClick={() => void installLocal()}>
                  {t.localPackage}
                </button>
              </div>
              {catalog && rowIds.length === 0 && !loading && <div>{t.emptyCatalog}</div>}
              {rowIds.map((id) => {
                const installed = installedCodes.includes(id);
                const component = componentOf(id);
                const name = packageDisplayName(id, component, uiLang);
                return (
                  <div key={id} className="flex items-center justify-between gap-2" data-lt-language={id}>
                    <span>
                      <span className="rounded bg-black/5 px-1">{languageBadge(id)}</span> {name}{" "}
                      <span className={`rounded-full px-1 ${installed ? "bg-green-100 text-green-800" : "bg-red-100 text-red-800"}`}>
                        {installed ? t.installed : t.missing}
                      </span>
                    </span>
                    {installed ? (
                      <button type="button" disabled={busy || legacy} onClick={() => void runAction(() => commands.removeLanguageToolLanguage(id).then(() => undefined))}>
                        {t.remove}
                      </button>
                    ) : (
                      <button
                        type="button"
                        style={{ width: actionWidth }}
                        disabled={busy || legacy || !component}
                        onClick={() =>
                          void runAction(async () => {
                            const result = await commands.installLanguageToolQueue([id]);
                            if (result.installed.length === 0) return t.allCurrent;
                            // The queue may have installed the Core first: every installed item is named.
                            const names = result.installed.map((done) =>
                              done === "core" ? t.core : packageDisplayName(done, componentOf(done), uiLang),
                            );
                            return `${t.completed} · ${names.join("、")}`;
                          })
                        }
                      >
                        {t.install}
                      </button>
                    )}
                  </div>
                );
              })}
            </>
          )}
        </section>
      </div>
      <div className="border-t border-black/10 px-3 py-2">
        <button
          type="button"
          disabled={busy || !(status?.installed || legacy)}
          onClick={() => {
            if (confirmAction(t.confirmUninstall)) void runAction(() => commands.uninstallLanguageTool().then(() => undefined));
          }}
        >
          {t.uninstall}
        </button>
      </div>
    </div>
  );
}

