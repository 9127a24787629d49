// Core -> page traffic. The core evaluates `window.__sorvantideDispatch(message)` with a
// named event or one message of an ordered channel, and the web extension calls it with
// large reply bodies; this module routes them.
import { receiveSharedBody, type SharedBodyMessage } from "./shared-body";

export type EventHandler<T = unknown> = (payload: T) => void;
export type Unlisten = () => void;

interface EventMessage {
  kind: "event";
  name: string;
  payload: unknown;
}

interface ChannelMessage {
  kind: "channel";
  id: number;
  index: number;
  message: unknown;
}

type CoreMessage = EventMessage | ChannelMessage | SharedBodyMessage;

declare global {
  interface Window {
    __sorvantideDispatch?: (message: CoreMessage | string) => void;
  }
}

const eventHandlers = new Map<string, Set<EventHandler>>();
const openChannels = new Map<number, Channel<never>>();
let nextChannelId = 1;

/** Subscribes to a named core event; returns the function that unsubscribes. */
export function listen<T = unknown>(event: string, handler: EventHandler<T>): Unlisten {
  installDispatcher();
  let handlers = eventHandlers.get(event);
  if (!handlers) {
    handlers = new Set();
    eventHandlers.set(event, handlers);
  }
  const entry = handler as EventHandler;
  handlers.add(entry);
  return () => {
    const current = eventHandlers.get(event);
    if (!current) return;
    current.delete(entry);
    if (current.size === 0) eventHandlers.delete(event);
  };
}

/**
 * An ordered message stream from the core, passed to a command as an argument. Messages
 * are handed to `onmessage` strictly in index order, whatever order they arrive in.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  private nextIndex = 0;
  private readonly early = new Map<number, T>();

  constructor(onmessage?: (message: T) => void) {
    installDispatcher();
    this.id = nextChannelId++;
    this.onmessage = onmessage ?? (() => {});
    openChannels.set(this.id, this as unknown as Channel<never>);
  }

  /** Stops delivery; later messages for this channel are dropped. */
  close(): void {
    openChannels.delete(this.id);
    this.early.clear();
  }

  /** How a channel travels inside command arguments. */
  toJSON(): { __sorvantideChannel: number } {
    return { __sorvantideChannel: this.id };
  }

  /** @internal called by the dispatcher. */
  receive(index: number, message: T): void {
    if (!Number.isInteger(index) || index < this.nextIndex) return;
    this.early.set(index, message);
    while (this.early.has(this.nextIndex)) {
      const next = this.early.get(this.nextIndex) as T;
      this.early.delete(this.nextIndex);
      this.nextIndex += 1;
      this.onmessage(next);
    }
  }
}

function dispatch(raw: CoreMessage | string): void {
  let message: CoreMessage;
  try {
    message = typeof raw === "string" ? (JSON.parse(raw) as CoreMessage) : raw;
  } catch (error) {
    console.error("Malformed message from the core:", error);
    return;
  }
  if (message?.kind === "event") {
    const handlers = eventHandlers.get(message.name);
    if (!handlers) return;
    // Copy first: a handler may unlisten itself or others while we iterate.
    for (const handler of [...handlers]) {
      try {
        handler(message.payload);
      } catch (error) {
        console.error(`Handler of ${message.name} failed:`, error);
      }
    }
  } else if (message?.kind === "channel") {
    openChannels.get(message.id)?.receive(message.index, message.message as never);
  } else if (message?.kind === "shared-body") {
    receiveSharedBody(message);
  }
}

/** Makes sure the core's entry point exists; importing the bridge is enough. */
export function installDispatcher(): void {
  if (typeof window === "undefined") return;
  if (window.__sorvantideDispatch !== dispatch) window.__sorvantideDispatch = dispatch;
}

installDispatcher();
