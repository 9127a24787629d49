// What the workspace container hands each check page it hosts (the user's workspace
// and the guide's practice workspace).

export interface PendingCheckRequest {
  requestId: string;
  filePath: string;
}

export interface CheckPageSlotProps {
  active: boolean;
  guideWorkspace: boolean;
  incomingCheckRequest: PendingCheckRequest | null;
  onIncomingCheckHandled: (requestId: string) => void;
}
