// The platform that library and argument rules of version files are evaluated against. The
// pipeline passes what the native side reports; the default only serves callers without one.

export interface LauncherTarget {
  /** "windows", "linux" or "osx". */
  os: string;
  /** "x64", "x86" or "arm64". */
  arch: string;
}

interface HostProcess {
  platform?: unknown;
  arch?: unknown;
}

/** The target of the host running this script, "osx" and "x64" when it cannot be told. */
export function defaultLauncherTarget(): LauncherTarget {
  const host = (globalThis as { process?: HostProcess }).process;
  if (!host || typeof host !== "object") return { os: "osx", arch: "x64" };
  const os = host.platform === "win32" ? "windows" : host.platform === "linux" ? "linux" : "osx";
  const arch = host.arch === "arm64" ? "arm64" : host.arch === "ia32" ? "x86" : "x64";
  return { os, arch };
}
