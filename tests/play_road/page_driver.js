// Run once in the launcher's page (a function body, through WebDriver): installs window.__playRoad,
// which drives the page's own install-and-launch pipeline with the ports the page builds
// (createLaunchPorts over the real bridge) and reports what happened. The only thing between the
// ports and the bridge is a recorder that passes every call through unchanged and notes it, so
// the suite can count the instance_fetch calls pending at once and see what each command got.
// Every console line of the page from here on is kept too (console), to be searched for secrets.

const hooks = window.__vantorTestHooks;
if (!hooks) throw new Error("the page exposes no test hooks: not a test build");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const consoleLines = [];
for (const level of ["debug", "log", "info", "warn", "error"]) {
  const original = console[level].bind(console);
  console[level] = (...args) => {
    consoleLines.push(`${level}: ${args.map((a) => (a instanceof Error ? a.stack ?? a.message : String(a))).join(" ")}`);
    original(...args);
  };
}

function describe(reason) {
  if (typeof reason === "string") return { type: "string", text: reason };
  if (reason instanceof Error) return { type: "Error", text: reason.message };
  return { type: typeof reason, text: String(reason) };
}

window.__playRoad = {
  console: consoleLines,

  // Links to a server without the sign-in broker (the identity chain is another suite's): the
  // server's start, then its session call with the assertion its stand-in accepts.
  async link(origin) {
    const fetch = hooks.http.shellFetch;
    const start = await (await fetch(`${origin}/auth/launcher/start`)).json();
    const answer = await fetch(`${origin}/auth/launcher/session`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ assertion: "assert-1", attempt: start.attempt, label: hooks.servers.sessionLabel() }),
    });
    const { sessionToken } = await answer.json();
    return sessionToken;
  },

  // The manifest as the server gives it, with the session token.
  async manifest(target, token) {
    const url = hooks.manifests.manifestUrl(target);
    const answer = await hooks.http.shellFetch(url, { headers: { Authorization: `Bearer ${token}` } });
    return answer.json();
  },

  // A loadout the page builds itself (as it does for directory servers without a loadout).
  remember(target, manifest) {
    hooks.manifests.rememberLocalManifest(target, manifest);
  },

  async play({ target, session = null, identity = null, options = {} }) {
    const calls = [];
    let pending = 0;
    let maxPending = 0;
    const invoke = async (cmd, args = {}) => {
      const call = { cmd, args: cmd === "instance_list" ? args : structuredClone(args) };
      calls.push(call);
      const fetching = cmd === "instance_fetch";
      if (fetching) maxPending = Math.max(maxPending, ++pending);
      try {
        const answer = await hooks.bridge.invoke(cmd, args);
        call.answer = cmd === "instance_list" ? `${answer.length} files` : answer;
        return answer;
      } catch (reason) {
        call.rejection = describe(reason);
        throw reason;
      } finally {
        if (fetching) pending -= 1;
      }
    };

    const instanceDir = await hooks.bridge.invoke("instance_dir", { loadoutId: target.loadoutId });
    const platform = await hooks.ports.getLauncherTarget();
    const progress = [];
    const events = [];
    const unlisten = await hooks.bridge.listen("launch-log", (payload) => events.push(payload));
    const ports = hooks.ports.createLaunchPorts(
      {
        loadoutId: target.loadoutId,
        instanceDir,
        platform,
        preferBundled: false,
        onProgress: (report) => progress.push(report),
        vantorOrigin: target.vantorOrigin,
        vantorSession: session,
      },
      { invoke },
    );
    const out = { instanceDir, platform, calls, progress };
    try {
      const handle = await hooks.pipeline.runInstallAndLaunch(target, ports, {
        identity,
        platform,
        ...options,
      });
      out.handle = { id: handle.id, pid: handle.pid };
      out.exitCode = await handle.wait();
      // The pumps may still hand over the last lines when the wait answers.
      for (let i = 0; i < 500 && !events.some((e) => e.id === handle.id && e.line === "game-end"); i += 1) await sleep(20);
      out.tail = await hooks.bridge.invoke("launch_log_tail", { id: handle.id });
      out.events = events.filter((e) => e.id === handle.id);
    } catch (reason) {
      out.error = describe(reason);
      // The other downloads go on after the first failure; let them land before the next run.
      while (pending > 0) await sleep(20);
    } finally {
      unlisten();
    }
    out.maxPending = maxPending;
    return out;
  },
};
