export const MODAL_SELECTOR = 'dialog[open], [data-guide-modal], [role="dialog"][aria-modal="true"]';

/** Whether a modal dialog is showing: one matching element that no hidden ancestor hides. */
export function isModalOpen(selector: string = MODAL_SELECTOR, root: ParentNode = document): boolean {
  return Array.from(root.querySelectorAll(selector)).some((element) => !element.closest('[hidden], [aria-hidden="true"]'));
}
