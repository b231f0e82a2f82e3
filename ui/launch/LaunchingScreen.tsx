// The screen of the state "launching": it runs a launch of the active loadout, shows its progress
// and then the running game; errors show one message with a way to retry and a way out.

import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { KeyringAsking } from "../identity/KeyringAsking";
import { tryingAgain, useKeyringPrompt } from "../identity/keyringPrompt";
import { FlowLayout } from "../kit/FlowLayout";
import { GameSessionView, pageSessionPorts, type GameSessionPorts } from "./GameSessionView";
import { LaunchErrorView } from "./LaunchErrorView";
import { LaunchMark } from "./LaunchMark";
import { pageLaunchFlowPorts, type LaunchFlowPorts } from "./launchFlow";
import { LaunchProgressView } from "./LaunchProgressView";
import { launchRuns, runActivity, runOf, type LaunchRun, type LaunchRuns } from "./launchRuns";

/** The run waits on the keyring's unlock prompt (for the player's account): what to do, and the way out. */
function KeyringPanel({ serverName, onCancel }: { serverName: string | null; onCancel: () => void }) {
  return (
    <div className="flow-center launch-panel" data-launch-view="keyring">
      <LaunchMark look="still" />
      <div className="fl-eyebrow">
        <i />
        {serverName ?? "Launching"}
      </div>
      <KeyringAsking
        classes={{ heading: "launch-title", text: "launch-sub", actions: "launch-actions", button: "btn" }}
        onCancel={onCancel}
      />
    </div>
  );
}

export const NO_LAUNCH_LINK = "This server has no Vantor link to launch from. Open it on the web to install.";

export interface LaunchingScreenProps {
  loadoutId: string | null | undefined;
  vantorOrigin: string | null | undefined;
  onBack: () => void;
  onNeedSignIn: () => void;
  /** Replaces the page's own ports (tests). */
  ports?: Partial<LaunchFlowPorts>;
  sessionPorts?: GameSessionPorts;
  /** Replaces the page's registry of runs (tests). */
  runs?: LaunchRuns;
}

export function LaunchingScreen({ loadoutId, vantorOrigin, onBack, ...rest }: LaunchingScreenProps) {
  if (!loadoutId || !vantorOrigin) {
    return (
      <FlowLayout className="launch-flow">
        <LaunchErrorView message={NO_LAUNCH_LINK} onBack={onBack} />
      </FlowLayout>
    );
  }
  return <LaunchFlow loadoutId={loadoutId} vantorOrigin={vantorOrigin} onBack={onBack} {...rest} />;
}

export interface LaunchFlowProps extends Omit<LaunchingScreenProps, "loadoutId" | "vantorOrigin"> {
  loadoutId: string;
  vantorOrigin: string;
}

export function LaunchFlow({
  loadoutId,
  vantorOrigin,
  onBack,
  onNeedSignIn,
  ports: overrides,
  sessionPorts = pageSessionPorts,
  runs = launchRuns,
}: LaunchFlowProps) {
  const ports = useMemo(() => ({ ...pageLaunchFlowPorts, ...overrides }), [overrides]);
  const [attempt, setAttempt] = useState(0);
  // The run this screen opened, for the target it was opened for.
  const [opened, setOpened] = useState<{ key: string; run: LaunchRun } | null>(null);
  const retry = useCallback(() => setAttempt((count) => count + 1), []);
  const key = `${vantorOrigin}\u0000${loadoutId}`;

  useEffect(() => {
    // The loadout's run under way (or its running game) is shown again; otherwise a new one
    // starts. Leaving the screen does not stop a run: only Cancel does.
    setOpened({ key, run: runs.open({ vantorOrigin, loadoutId }, ports, { retry: attempt > 0 }) });
  }, [vantorOrigin, loadoutId, key, attempt, ports, runs]);

  const latest = runOf(useSyncExternalStore(runs.subscribe, runs.snapshot), { vantorOrigin, loadoutId });
  const mine = opened?.key === key ? opened.run : null;
  let run: LaunchRun | null;
  if (mine) {
    // A run refused when it was opened never enters the registry: it is shown as it was answered.
    run = latest?.id === mine.id ? latest : mine.view.state === "error" && mine.view.final ? mine : null;
  } else {
    // Before the effect has opened a run, the one it will join is already the one to show.
    run = latest && runActivity(latest) !== null ? latest : null;
  }
  const view = run?.view ?? { state: "running", progress: null };
  const header = run?.header ?? null;
  const keyring = useKeyringPrompt();

  useEffect(() => {
    if (view.state === "signin") onNeedSignIn();
  }, [view.state, onNeedSignIn]);

  const cancel = useCallback(() => {
    if (run) runs.cancel(run.id);
    onBack();
  }, [run, runs, onBack]);

  let body;
  if (view.state === "error") {
    body = (
      <LaunchErrorView
        message={view.message}
        detail={view.detail}
        serverOrigin={vantorOrigin}
        onBack={onBack}
        onRetry={view.final ? undefined : tryingAgain(retry)}
      />
    );
  } else if (view.state === "playing") {
    body = (
      <GameSessionView
        key={view.handle.id}
        serverName={header?.name ?? null}
        autoJoins={header?.autoJoins ?? false}
        handle={view.handle}
        onBack={onBack}
        onRelaunch={retry}
        ports={sessionPorts}
      />
    );
  } else if (keyring.asking) {
    body = <KeyringPanel serverName={header?.name ?? null} onCancel={cancel} />;
  } else {
    body = (
      <LaunchProgressView
        serverName={header?.name ?? null}
        progress={view.state === "running" ? view.progress : null}
        onBack={cancel}
      />
    );
  }
  return <FlowLayout className="launch-flow">{body}</FlowLayout>;
}
