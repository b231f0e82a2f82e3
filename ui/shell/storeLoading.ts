// The stores' one read of their files, started as the script loads and before the root renders:
// the library first, then the settings, neither waiting for the other.

import { loadLibrary } from "./libraryStore";
import { loadSettings } from "./settingsStore";

export function loadStores(): void {
  loadLibrary();
  loadSettings();
}
