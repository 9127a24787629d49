// The one way the pages talk to the core: commands, events, channels, window and dialogs.
export {
  invokeCommand,
  isDesktopShell,
  isCommandError,
  rejectionMessage,
  SHELL_UNAVAILABLE_MESSAGE,
  type CommandArgs,
  type CommandError,
  type CommandRejection,
} from "./ipc";
export { listen, Channel, type EventHandler, type Unlisten } from "./events";
export {
  minimize,
  toggleMaximize,
  close,
  isMaximized,
  startDragging,
  startResizeDragging,
  type ResizeEdge,
} from "./window";
export { openFileDialog, saveFileDialog, type DialogFilter, type OpenDialogOptions, type SaveDialogOptions } from "./dialog";
