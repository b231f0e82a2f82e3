// The update controller as the root holds it: one controller per root, started once.

import { useRef } from "react";
import { isDesktopShell } from "../shell/bridge";
import { UpdateController, type Updater, type UpdaterPorts } from "../shell/updateController";
import { appVersion, checkForUpdate, restartLauncher, updaterSupported } from "../shell/updaterBridge";
import { useStartupEffect } from "./useStartupEffect";

export const shellUpdaterPorts: UpdaterPorts = {
  get inShell() {
    return isDesktopShell();
  },
  appVersion,
  updaterSupported,
  checkForUpdate,
  restartLauncher,
};

/** `start` holds the version, support and silent check back until it first holds. */
export function useUpdater(ports: UpdaterPorts = shellUpdaterPorts, start = true): Updater {
  const ref = useRef<UpdateController | null>(null);
  if (ref.current === null) ref.current = new UpdateController(ports);
  const controller = ref.current;
  const snapshot = controller.use();
  useStartupEffect(() => controller.start(), start);
  return {
    state: snapshot.state,
    version: snapshot.version,
    supported: snapshot.supported,
    check: controller.check,
    install: controller.install,
    restart: controller.restart,
  };
}
