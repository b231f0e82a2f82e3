// The pipeline's ports onto the native commands and the network. Every command rejection is
// passed on as the command's own text, unwrapped.

import type { ArtifactDto, InstanceFileEntry, LoaderInstallerSpecDto } from "../content/installTypes";
import type { LauncherTarget } from "../content/launchTarget";
import { createVersionResolver, type VersionResolver } from "../content/versionResolver";
import { invoke as bridgeInvoke } from "../shell/bridge";
import type { FetchLike } from "../shell/http";
import { isRecord } from "../shell/jsonReaders";
import { createGameLauncher, type GameLauncher, type InvokeFn } from "./gameLauncher";
import type { LaunchProgress } from "./launchProgress";
import { createPipelineHttp, type PipelineHttp } from "./pipelineHttp";

export interface InstanceStore {
  instanceDir(): string;
  list(): Promise<InstanceFileEntry[]>;
  /** Answers the size received, when the native side tells it. */
  fetch(artifact: ArtifactDto): Promise<number | void>;
  /** `rawPath`, when the listing gave one, is what names the file; `path` then only shows it. */
  remove(path: string, rawPath?: string): Promise<void>;
}

export interface JavaProvider {
  /** The path of a Java executable of exactly this major version. */
  ensure(major: number): Promise<string>;
}

export interface LoaderInstaller {
  /** Runs the installer (unless its profile is already in place) and answers that profile. */
  install(input: { javaPath: string; spec: LoaderInstallerSpecDto }): Promise<unknown>;
}

export interface ProgressReporter {
  report(progress: LaunchProgress): void;
}

export interface LaunchPorts {
  fetcher: PipelineHttp;
  versionResolver: VersionResolver;
  files: InstanceStore;
  java: JavaProvider;
  loaderInstaller?: LoaderInstaller;
  spawner: GameLauncher;
  progress: ProgressReporter;
}

export interface LaunchPortsConfig {
  loadoutId: string;
  instanceDir: string;
  platform?: LauncherTarget;
  preferBundled: boolean;
  onProgress: (progress: LaunchProgress) => void;
  vantorOrigin?: string;
  vantorSession?: string | null;
}

/** Seams for tests; the page uses the bridge and its fetch. */
export interface LaunchPortsDeps {
  invoke?: InvokeFn;
  fetch?: FetchLike;
}

export function createInstanceStore(loadoutId: string, instanceDir: string, invoke: InvokeFn = bridgeInvoke): InstanceStore {
  return {
    instanceDir: () => instanceDir,
    list: () => invoke<InstanceFileEntry[]>("instance_list", { loadoutId }),
    fetch: async (artifact) => {
      const answer = await invoke<unknown>("instance_fetch", { loadoutId, artifact });
      if (isRecord(answer) && typeof answer.sizeBytes === "number") return answer.sizeBytes;
    },
    remove: async (path, rawPath) => {
      await invoke("instance_remove", rawPath === undefined ? { loadoutId, path } : { loadoutId, path, rawPath });
    },
  };
}

export function createLaunchPorts(config: LaunchPortsConfig, deps: LaunchPortsDeps = {}): LaunchPorts {
  const invoke = deps.invoke ?? bridgeInvoke;
  const fetcher = createPipelineHttp({ origin: config.vantorOrigin, token: config.vantorSession, fetch: deps.fetch });
  const { loadoutId, preferBundled, onProgress } = config;
  return {
    fetcher,
    versionResolver: createVersionResolver(fetcher, config.platform),
    files: createInstanceStore(loadoutId, config.instanceDir, invoke),
    java: { ensure: (major) => invoke<string>("java_ensure", { major, preferBundled }) },
    loaderInstaller: {
      install: ({ javaPath, spec }) => invoke<unknown>("loader_install", { loadoutId, javaPath, spec }),
    },
    spawner: createGameLauncher(invoke),
    progress: { report: onProgress },
  };
}

/** The platform the native side was built for. */
export async function getLauncherTarget(invoke: InvokeFn = bridgeInvoke): Promise<LauncherTarget> {
  const answer = await invoke<{ os: string; arch: string }>("launcher_target");
  return { os: answer.os, arch: answer.arch };
}
