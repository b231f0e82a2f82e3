/**
 * A ref for a screen's main action: it takes the keyboard focus when it appears, so the player's
 * first key press acts on it. A stable function, so React calls it once per mount.
 */
export function focusOnMount(element: HTMLElement | null): void {
  element?.focus();
}
