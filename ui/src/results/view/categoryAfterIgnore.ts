// Which category the side panel selects once an ignore has taken the selected one's last
// finding away, so the view never stays on a category that is no longer listed.

/**
 * The category after `gone` in the list as it was (`before`) that is still listed now;
 * else the nearest one before it that is; null (all findings) when none is left.
 */
export function categoryAfterIgnore(before: readonly string[], now: readonly string[], gone: string): string | null {
  const listed = new Set(now);
  const at = before.indexOf(gone);
  const after = before.slice(at + 1).find((category) => listed.has(category));
  if (after !== undefined) return after;
  const above = before.slice(0, Math.max(0, at)).reverse().find((category) => listed.has(category));
  return above ?? now[0] ?? null;
}
