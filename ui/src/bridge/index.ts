// The one way the pages talk to the core: commands, events, channels, window and dialogs.
// Pages call commands through `callCommand`; `invokeCommand` (./ipc) is the transport under it.
export {
  isDesktopShell,
  isCommandError,
  rejectionMessage,
  SHELL_UNAVAILABLE_MESSAGE,
  type CommandArgs,
  type CommandError,
  type CommandRejection,
} from "./ipc";
export {
  callCommand,
  hasErrorCode,
  type CommandName,
  type CommandArgsOf,
  type CommandResultOf,
  type CommandErrorCode,
  type Invoke,
} from "./commands";
export { COMMAND_ERROR_CODES } from "./commandCatalogue";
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
