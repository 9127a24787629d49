// Where the page was served from. Kept apart so tests can stand in a desktop-shell page
// (jsdom cannot load a page from the application's own scheme).
export function pageProtocol(): string {
  return typeof window === "undefined" ? "" : window.location.protocol;
}
