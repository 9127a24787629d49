// The check page's side of the check-request queue: open the head's file, and report
// the request handled once the open has settled (shown or failed), so the next one
// becomes the head. Requests are opened strictly one after another.
import { useEffect, useRef } from "react";
import type { PendingCheckRequest } from "../app/checkPageSlot";

export function useIncomingCheckRequest(
  request: PendingCheckRequest | null,
  openFileByPath: (path: string) => Promise<unknown>,
  onHandled: (requestId: string) => void,
): void {
  // Keyed by queue entry rather than by id: an id that the core forgot and announced
  // again is a new entry and is opened again instead of stalling the queue behind it.
  const started = useRef(new WeakSet<PendingCheckRequest>());
  const open = useRef(openFileByPath);
  open.current = openFileByPath;

  useEffect(() => {
    if (!request || started.current.has(request)) return;
    started.current.add(request);
    void Promise.resolve()
      .then(() => open.current(request.filePath))
      .catch(() => undefined)
      .finally(() => onHandled(request.requestId));
  }, [request, onHandled]);
}
