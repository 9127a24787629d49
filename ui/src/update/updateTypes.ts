// The update records as the core sends them (snake_case keys, unlike the other records).

export interface Release {
  version: string;
  url: string;
  file_name: string;
  size: number;
  sha256: string;
  notes: string;
  mandatory: boolean;
}

export interface UpdateStatus {
  development: boolean;
  current_version: string | null;
  recognized: boolean;
  latest: Release | null;
  update_available: boolean;
  /** Present only when the update service gave no usable answer. */
  warning?: string;
}

/** Payload of `app-update-progress`: bytes received of the release's size. */
export interface UpdateProgress {
  downloaded: number;
  total: number;
}

/** What `sync_update_tray` takes as `labels`. */
export interface TrayLabels {
  version: string;
  unknown: string;
  check: string;
  show: string;
  exit: string;
  guide: string;
  about: string;
  licenses: string;
  uiLanguage: string;
}

export const UPDATE_REQUEST_EVENT = "app-update-request";
export const UPDATE_PROGRESS_EVENT = "app-update-progress";
