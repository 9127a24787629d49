// The App's queue of check requests from the Trados add-in: drained from the core
// whenever it announces a request, de-duplicated by request id, and handed to the
// check page one at a time (the head).
import { useCallback, useEffect, useState } from "react";
import { callCommand, listen } from "../bridge";
import type { PendingCheckRequest } from "../app/checkPageSlot";

export const CHECK_REQUEST_EVENT = "sorvantide-check-request";

export interface CheckRequestQueue {
  /** Oldest first; the first one is the head. */
  readonly list: readonly PendingCheckRequest[];
  readonly ids: ReadonlySet<string>;
}

export const EMPTY_QUEUE: CheckRequestQueue = { list: [], ids: new Set() };

function isRequest(item: unknown): item is PendingCheckRequest {
  if (typeof item !== "object" || item === null) return false;
  const { requestId, filePath } = item as Record<string, unknown>;
  return typeof requestId === "string" && requestId !== "" && typeof filePath === "string" && filePath !== "";
}

/** Appends the taken requests that are complete and not queued yet; the same queue when none is new. */
export function addTakenRequests(queue: CheckRequestQueue, taken: unknown): CheckRequestQueue {
  if (!Array.isArray(taken)) return queue;
  let list: PendingCheckRequest[] | null = null;
  let ids: Set<string> | null = null;
  for (const item of taken) {
    if (!isRequest(item)) continue;
    if ((ids ?? queue.ids).has(item.requestId)) continue;
    list ??= [...queue.list];
    ids ??= new Set(queue.ids);
    list.push({ requestId: item.requestId, filePath: item.filePath });
    ids.add(item.requestId);
  }
  return list && ids ? { list, ids } : queue;
}

/** Removes the head when `requestId` is its id; any other id changes nothing. */
export function completeHead(queue: CheckRequestQueue, requestId: string): CheckRequestQueue {
  const head = queue.list[0];
  if (!head || head.requestId !== requestId) return queue;
  const ids = new Set(queue.ids);
  ids.delete(requestId);
  return { list: queue.list.slice(1), ids };
}

export interface CheckRequestFeed {
  incomingCheckRequest: PendingCheckRequest | null;
  onIncomingCheckHandled: (requestId: string) => void;
}

/** The App's listener: takes the core's queue on every announcement and once at mount. */
export function useCheckRequestQueue(): CheckRequestFeed {
  const [queue, setQueue] = useState<CheckRequestQueue>(EMPTY_QUEUE);

  useEffect(() => {
    let mounted = true;
    const take = () => {
      callCommand("take_pending_check_requests")
        .then((taken) => {
          if (mounted) setQueue((current) => addTakenRequests(current, taken));
        })
        .catch(() => {
          // The next announcement or the next mount takes again.
        });
    };
    let unlisten: (() => void) | null = null;
    try {
      unlisten = listen(CHECK_REQUEST_EVENT, take);
      // Requests queued before the listener was in place.
      take();
    } catch {
      // Without the listener the page still works; requests wait in the core.
    }
    return () => {
      mounted = false;
      unlisten?.();
    };
  }, []);

  const onIncomingCheckHandled = useCallback((requestId: string) => {
    setQueue((current) => completeHead(current, requestId));
  }, []);

  const head = queue.list[0] ?? null;
  useEffect(() => {
    if (head && window.location.pathname !== "/check.html") {
      window.history.replaceState(window.history.state, "", "/check.html" + window.location.search + window.location.hash);
    }
  }, [head]);

  return { incomingCheckRequest: head, onIncomingCheckHandled };
}
