// The core's command catalogue as the pages see it. Written by `scripts/bench catalogue`
// from the core's command table; do not edit by hand (docs/architecture.md, "Declaring a
// command").

export const COMMANDS = {
  cancel_document_parse: { kind: "sync", windows: ["main"] },
  cancel_local_qa: { kind: "sync", windows: ["main"] },
  check_app_update: { kind: "async", windows: ["main"] },
  check_lt_batch: { kind: "async", windows: ["main"] },
  check_lt_status: { kind: "async", windows: ["main"] },
  check_lt_text: { kind: "async", windows: ["main"] },
  close_startup_splash: { kind: "async", windows: ["main"] },
  close_translation_document: { kind: "sync", windows: ["main"] },
  create_main_window: { kind: "async", windows: ["splashscreen", "main"] },
  delete_provider_api_key: { kind: "sync", windows: ["main"] },
  export_qa_whitelist: { kind: "async", windows: ["main"] },
  get_motion_preference: { kind: "sync", windows: ["main"] },
  goto_trados_segment: { kind: "sync", windows: ["main"] },
  has_provider_api_key: { kind: "sync", windows: ["main"] },
  import_qa_whitelist: { kind: "sync", windows: ["main"] },
  import_vantaproof_config: { kind: "sync", windows: ["main"] },
  install_app_update: { kind: "async", windows: ["main"] },
  load_qa_whitelist: { kind: "sync", windows: ["main"] },
  load_vantaproof_ai_config: { kind: "sync", windows: ["main"] },
  open_doc_in_trados: { kind: "sync", windows: ["main"] },
  open_export_folder: { kind: "sync", windows: ["main"] },
  open_external_url: { kind: "sync", windows: ["main"] },
  open_lt_extension_folder: { kind: "sync", windows: ["main"] },
  open_translation_file: { kind: "async", windows: ["main"] },
  parse_translation_text: { kind: "async", windows: ["main"] },
  read_check_file: { kind: "sync", windows: ["main"] },
  reveal_main_window: { kind: "async", windows: ["main"] },
  run_local_qa: { kind: "async", windows: ["main"] },
  save_export_file: { kind: "async", windows: ["main"] },
  save_report_file: { kind: "sync", windows: ["main"] },
  save_vantaproof_ai_config: { kind: "sync", windows: ["main"] },
  set_provider_api_key: { kind: "sync", windows: ["main"] },
  show_update_window: { kind: "sync", windows: ["main"] },
  start_lt_server: { kind: "async", windows: ["main"] },
  stop_lt_server: { kind: "async", windows: ["main"] },
  sync_translation_file: { kind: "async", windows: ["main"] },
  sync_update_tray: { kind: "sync", windows: ["main"] },
  sync_vantaproof_config: { kind: "sync", windows: ["main"] },
  take_pending_check_requests: { kind: "sync", windows: ["main"] },
  update_qa_whitelist: { kind: "sync", windows: ["main"] },
} as const;

export const FRAMEWORK_COMMANDS = {
  "plugin:dialog|message": { windows: ["main"] },
  "plugin:dialog|open": { windows: ["main"] },
  "plugin:dialog|save": { windows: ["main"] },
  "plugin:window|close": { windows: ["main"] },
  "plugin:window|is_maximized": { windows: ["main"] },
  "plugin:window|minimize": { windows: ["main"] },
  "plugin:window|start_dragging": { windows: ["main"] },
  "plugin:window|start_resize_dragging": { windows: ["main"] },
  "plugin:window|toggle_maximize": { windows: ["main"] },
} as const;

export const COMMAND_ERROR_CODES = {
  cancelled: "cancelled",
  noDocument: "no_document",
  documentChanged: "document_changed",
} as const;
