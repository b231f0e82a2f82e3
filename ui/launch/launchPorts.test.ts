import type { ArtifactDto, LoaderInstallerSpecDto } from "../content/installTypes";
import { loadInShell } from "../shell/testing/loadInShell";
import type { Handler, RecordingShell } from "../shell/testing/recordingShell";
import * as ports from "./launchPorts";
import type { LaunchSpecDto } from "./launchSpec";

let shell: RecordingShell | undefined;

// The ports go through the page's bridge to the recording shell.
function loadInsideShell(handlers: Record<string, Handler>) {
  shell = loadInShell(handlers);
  return { calls: shell.calls, ...ports };
}

afterEach(() => {
  shell?.uninstall();
  shell = undefined;
});

const artifact: ArtifactDto = { kind: "mod", path: "mods/a.jar", url: "https://cdn.modrinth.com/a.jar", sizeBytes: 3, sha1: "a".repeat(40) };
const spec = { loader: "forge", versionId: "1.20.1-forge-47.2.0" } as LoaderInstallerSpecDto;
const launchSpec: LaunchSpecDto = { javaPath: "java", mainClass: "M", classpath: [], jvmArgs: ["-Xmx4096M"], gameArgs: [], gameDir: "/i" };

describe("createLaunchPorts", () => {
  it("calls each native command with the loadout's arguments", async () => {
    const { calls, createLaunchPorts } = loadInsideShell({
      instance_list: () => [{ path: "client.jar", sizeBytes: 1 }],
      instance_fetch: () => null,
      instance_remove: () => null,
      java_ensure: () => "/data/runtimes/17/bin/java",
      loader_install: () => ({ id: "1.20.1-forge-47.2.0" }),
      launch_spawn: () => ({ id: 3, pid: 4242 }),
      launch_wait: () => 0,
      launch_kill: () => null,
    });
    const reports: unknown[] = [];
    const ports = createLaunchPorts({
      loadoutId: "survival",
      instanceDir: "/data/instances/survival",
      platform: { os: "linux", arch: "x64" },
      preferBundled: true,
      onProgress: (progress) => reports.push(progress),
      vantorOrigin: "https://play.example.org",
      vantorSession: "tok",
    });

    expect(ports.files.instanceDir()).toBe("/data/instances/survival");
    expect(await ports.files.list()).toEqual([{ path: "client.jar", sizeBytes: 1 }]);
    expect(await ports.files.fetch(artifact)).toBeUndefined();
    await ports.files.remove("mods/old.jar");
    await ports.files.remove("mods/\uFFFD.jar", "bW9kcy//Lmphcg==");
    expect(await ports.java.ensure(17)).toBe("/data/runtimes/17/bin/java");
    expect(await ports.loaderInstaller?.install({ javaPath: "/j", spec })).toEqual({ id: "1.20.1-forge-47.2.0" });
    const handle = await ports.spawner.spawn(launchSpec);
    expect([handle.id, handle.pid]).toEqual([3, 4242]);
    expect(await handle.wait()).toBe(0);
    await handle.kill();
    ports.progress.report({ phase: "resolve", completedBytes: 0, totalBytes: 0 });

    expect(calls).toEqual([
      { cmd: "instance_list", args: { loadoutId: "survival" } },
      { cmd: "instance_fetch", args: { loadoutId: "survival", artifact } },
      { cmd: "instance_remove", args: { loadoutId: "survival", path: "mods/old.jar" } },
      { cmd: "instance_remove", args: { loadoutId: "survival", path: "mods/\uFFFD.jar", rawPath: "bW9kcy//Lmphcg==" } },
      { cmd: "java_ensure", args: { major: 17, preferBundled: true } },
      { cmd: "loader_install", args: { loadoutId: "survival", javaPath: "/j", spec } },
      { cmd: "launch_spawn", args: { spec: launchSpec } },
      { cmd: "launch_wait", args: { id: 3 } },
      { cmd: "launch_kill", args: { id: 3 } },
    ]);
    expect(reports).toEqual([{ phase: "resolve", completedBytes: 0, totalBytes: 0 }]);
  });

  it("passes command rejections on as the same plain text", async () => {
    const fail = (text: string) => () => {
      throw text;
    };
    const { createLaunchPorts } = loadInsideShell({
      instance_fetch: fail("sha1 mismatch for mods/a.jar"),
      java_ensure: fail("downloaded Java failed checksum verification"),
      launch_spawn: fail("spawn java: No such file or directory (os error 2)"),
    });
    const ports = createLaunchPorts({ loadoutId: "x", instanceDir: "/i", preferBundled: false, onProgress: () => {} });
    await expect(ports.files.fetch(artifact)).rejects.toBe("sha1 mismatch for mods/a.jar");
    await expect(ports.java.ensure(21)).rejects.toBe("downloaded Java failed checksum verification");
    await expect(ports.spawner.spawn(launchSpec)).rejects.toBe("spawn java: No such file or directory (os error 2)");
  });

  it("reads the launcher target", async () => {
    const { calls, getLauncherTarget } = loadInsideShell({ launcher_target: () => ({ os: "linux", arch: "x64" }) });
    expect(await getLauncherTarget()).toEqual({ os: "linux", arch: "x64" });
    expect(calls).toEqual([{ cmd: "launcher_target", args: {} }]);
  });
});
