// The update controller as the root holds it: one controller per root, started once.

import { useRef } from "react";
import { isDesktopShell } from "./bridge";
import { UpdateController, type UpdaterPorts, type UpdaterState } from "./updateController";
import { appVersion, checkForUpdate, restartLauncher, updaterSupported } from "./updaterBridge";
import { useStartupEffect } from "./useStartupEffect";

export type { InstallProgress, PendingUpdate, UpdaterState } from "./updateController";
export { downloadPercent } from "./updateController";

export interface Updater {
  state: UpdaterState;
  version: string | null;
  supported: boolean;
  check(): Promise<void>;
  install(): Promise<void>;
  restart(): void;
}

export const shellUpdaterPorts: UpdaterPorts = {
  inShell: isDesktopShell,
  appVersion,
  updaterSupported,
  checkForUpdate,
  restartLauncher,
};

export function useUpdater(ports: UpdaterPorts = shellUpdaterPorts): Updater {
  const ref = useRef<UpdateController | null>(null);
  if (ref.current === null) ref.current = new UpdateController(ports);
  const controller = ref.current;
  const snapshot = controller.use();
  useStartupEffect(() => controller.start());
  return {
    state: snapshot.state,
    version: snapshot.version,
    supported: snapshot.supported,
    check: controller.check,
    install: controller.install,
    restart: controller.restart,
  };
}
