import { deferred } from "./testing/recordingShell";
import { UpdateController, downloadPercent, type UpdaterPorts, type UpdaterState } from "./updateController";
import type { AvailableUpdate, DownloadEvent } from "./updaterBridge";

function update(version: string, install?: (onEvent: (event: DownloadEvent) => void) => Promise<void>): AvailableUpdate {
  return {
    version,
    currentVersion: "0.81.0",
    body: "notes",
    date: null,
    downloadAndInstall: install ?? (() => Promise.resolve()),
  };
}

function ports(overrides: Partial<UpdaterPorts> = {}): UpdaterPorts {
  return {
    inShell: true,
    appVersion: () => Promise.resolve("0.81.0"),
    updaterSupported: () => Promise.resolve(true),
    checkForUpdate: () => Promise.resolve(null),
    restartLauncher: () => Promise.resolve(),
    ...overrides,
  };
}

function track(controller: UpdateController): UpdaterState[] {
  const seen: UpdaterState[] = [];
  controller.subscribe(() => {
    const { state } = controller.getSnapshot();
    if (seen.at(-1) !== state) seen.push(state);
  });
  return seen;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("UpdateController start", () => {
  it.each([
    ["supported: one silent check finds an update", true, () => Promise.resolve(update("0.82.0")), "available", 1],
    ["supported: a silent check that finds nothing stays idle", true, () => Promise.resolve(null), "idle", 1],
    ["supported: a failing silent check stays idle, silently", true, () => Promise.reject("network down"), "idle", 1],
    ["not supported: no check", false, () => Promise.resolve(update("0.82.0")), "idle", 0],
  ])("%s", async (_name, supported, check, kind, checks) => {
    const checkForUpdate = vi.fn(check);
    const controller = new UpdateController(ports({ updaterSupported: () => Promise.resolve(supported), checkForUpdate }));
    controller.start();
    controller.start();
    await settle();
    expect(controller.getSnapshot()).toMatchObject({ version: "0.81.0", supported, state: { kind } });
    expect(checkForUpdate).toHaveBeenCalledTimes(checks);
  });

  it("a rejected support question counts as supported; a failed version read leaves none", async () => {
    const checkForUpdate = vi.fn(() => Promise.resolve(null));
    const controller = new UpdateController(
      ports({ updaterSupported: () => Promise.reject("Command updater_supported not found"), appVersion: () => Promise.reject("x"), checkForUpdate }),
    );
    controller.start();
    await settle();
    expect(controller.getSnapshot()).toMatchObject({ supported: true, version: null });
    expect(checkForUpdate).toHaveBeenCalledTimes(1);
  });

  it("outside the shell: no version, not supported, nothing asked", async () => {
    const appVersion = vi.fn(() => Promise.resolve("0.81.0"));
    const controller = new UpdateController(ports({ inShell: false, appVersion }));
    controller.start();
    await settle();
    expect(controller.getSnapshot()).toEqual({ state: { kind: "idle" }, version: null, supported: false });
    expect(appVersion).not.toHaveBeenCalled();
  });
});

describe("UpdateController check", () => {
  it.each([
    ["an update", () => Promise.resolve(update("0.82.0")), { kind: "available" }],
    ["no update", () => Promise.resolve(null), { kind: "uptodate" }],
    ["a plain-text rejection", () => Promise.reject("http 500"), { kind: "error", message: "Couldn't check for updates." }],
    ["an error object", () => Promise.reject(new Error("signature mismatch")), { kind: "error", message: "signature mismatch" }],
  ])("%s", async (_name, checkForUpdate, expected) => {
    const controller = new UpdateController(ports({ checkForUpdate }));
    const seen = track(controller);
    await controller.check();
    expect(seen[0]).toEqual({ kind: "checking" });
    expect(seen.at(-1)).toMatchObject(expected);
  });
});

describe("UpdateController install", () => {
  async function available(install: (onEvent: (event: DownloadEvent) => void) => Promise<void>) {
    const controller = new UpdateController(ports({ checkForUpdate: () => Promise.resolve(update("0.82.0", install)) }));
    await controller.check();
    return controller;
  }

  it("follows Started, Progress and Finished, then is ready", async () => {
    const done = deferred<void>();
    let emit!: (event: DownloadEvent) => void;
    const controller = await available((onEvent) => {
      emit = onEvent;
      return done.promise;
    });
    const seen = track(controller);
    const installing = controller.install();
    emit({ event: "Started", data: { contentLength: 1000 } });
    emit({ event: "Progress", data: { chunkLength: 400 } });
    emit({ event: "Progress", data: { chunkLength: 700 } });
    emit({ event: "Finished" });
    done.resolve();
    await installing;
    expect(seen).toEqual([
      { kind: "installing", version: "0.82.0", progress: { phase: "downloading", downloaded: 0, total: null } },
      { kind: "installing", version: "0.82.0", progress: { phase: "downloading", downloaded: 0, total: 1000 } },
      { kind: "installing", version: "0.82.0", progress: { phase: "downloading", downloaded: 400, total: 1000 } },
      { kind: "installing", version: "0.82.0", progress: { phase: "downloading", downloaded: 1100, total: 1000 } },
      { kind: "installing", version: "0.82.0", progress: { phase: "installing" } },
      { kind: "ready", version: "0.82.0" },
    ]);
  });

  it.each([
    ["a plain-text rejection", "signature did not verify", "The update failed to install."],
    ["an error object", new Error("disk full"), "disk full"],
  ])("%s ends in the error state", async (_name, failure, message) => {
    const controller = await available(() => Promise.reject(failure));
    await controller.install();
    expect(controller.getSnapshot().state).toEqual({ kind: "error", message });
  });

  it("does nothing outside the available state, so one install runs at a time", async () => {
    const install = vi.fn(() => new Promise<void>(() => {}));
    const controller = await available(install);
    void controller.install();
    void controller.install();
    expect(install).toHaveBeenCalledTimes(1);
    const idle = new UpdateController(ports());
    await idle.install();
    expect(idle.getSnapshot().state).toEqual({ kind: "idle" });
  });

  it("a silent check that answers late never overrides a running install", async () => {
    const silent = deferred<AvailableUpdate | null>();
    let calls = 0;
    const controller = new UpdateController(
      ports({
        checkForUpdate: () => (++calls === 1 ? silent.promise : Promise.resolve(update("0.82.0", () => new Promise(() => {})))),
      }),
    );
    controller.start();
    await settle();
    await controller.check();
    void controller.install();
    silent.resolve(update("0.90.0"));
    await settle();
    expect(controller.getSnapshot().state.kind).toBe("installing");
  });
});

describe("downloadPercent", () => {
  it.each([
    [{ phase: "downloading" as const, downloaded: 0, total: null }, null],
    [{ phase: "downloading" as const, downloaded: 10, total: 0 }, null],
    [{ phase: "downloading" as const, downloaded: 333, total: 1000 }, 33],
    [{ phase: "downloading" as const, downloaded: 335, total: 1000 }, 34],
    [{ phase: "downloading" as const, downloaded: 5000, total: 1000 }, 100],
    [{ phase: "installing" as const }, null],
  ])("%j → %s", (progress, expected) => {
    expect(downloadPercent(progress)).toBe(expected);
  });
});
