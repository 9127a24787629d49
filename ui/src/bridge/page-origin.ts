// Where the page was served from. Kept apart so tests can stand in a desktop-shell page
// (jsdom cannot load a page from the application's own scheme).
export function pageProtocol(): string {
  return typeof window === "undefined" ? "" : window.location.protocol;
}

/**
 * The page's origin as text. Pages of the application's own scheme have an opaque
 * origin ("null") in URL terms; they are named by scheme and host instead.
 */
export function pageOrigin(): string {
  if (typeof window === "undefined") return "";
  const { origin, protocol, host } = window.location;
  return origin && origin !== "null" ? origin : `${protocol}//${host}`;
}
