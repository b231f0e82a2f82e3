// The keyboard shortcuts of the root: Escape leaves the confirm, launching and settings screens;
// the shortcut modifier with 1, 2 or comma moves between the sidebar screens.

import { escapeClearsSelection } from "../servers/browseSelection";
import type { TitleBarStyle } from "../shell/titleBarStyle";
import { isSidebarScreen, type Screen, type ScreenAction } from "./screenState";

export interface ShortcutKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  /** Where the key was pressed; text fields and drop-downs keep Escape on settings. */
  target?: EventTarget | null;
  defaultPrevented?: boolean;
}

export interface Shortcut {
  action: ScreenAction;
  /** Whether the key's own default action is suppressed. */
  preventDefault: boolean;
}

export function shortcutFor(event: ShortcutKey, screen: Screen, style: TitleBarStyle): Shortcut | null {
  if (event.key === "Escape" && (screen === "confirm" || screen === "launching")) {
    return { action: { type: "back-to-library" }, preventDefault: false };
  }
  // Settings has fields and menus of its own: Escape there first closes or leaves those.
  if (event.key === "Escape" && screen === "settings" && !event.defaultPrevented && escapeClearsSelection(event.target ?? null)) {
    return { action: { type: "back-to-library" }, preventDefault: false };
  }
  const modifier = style === "mac" ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
  if (!modifier || event.altKey || !isSidebarScreen(screen)) return null;
  switch (event.key) {
    case "1":
      return { action: { type: "open-library" }, preventDefault: true };
    case "2":
      return { action: { type: "open-browse" }, preventDefault: true };
    case ",":
      return { action: { type: "open-settings" }, preventDefault: true };
    default:
      return null;
  }
}
