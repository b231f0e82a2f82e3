// The screen of the state "launching": it runs a launch of the active loadout, shows its progress
// and then the running game; errors show one message with a way to retry and a way out.

import { useCallback, useEffect, useMemo, useState } from "react";
import { FlowLayout } from "../kit/FlowLayout";
import { shownSince } from "../shell/retryPace";
import { GameSessionView, pageSessionPorts, type GameSessionPorts } from "./GameSessionView";
import type { GameHandle } from "./gameLauncher";
import { LaunchErrorView } from "./LaunchErrorView";
import { pageLaunchFlowPorts, runLaunchFlow, type LaunchFlowPorts, type LaunchHeader } from "./launchFlow";
import type { LaunchProgress } from "./launchProgress";
import { LaunchProgressView } from "./LaunchProgressView";

export const NO_LAUNCH_LINK = "This server has no Vantor link to launch from. Open it on the web to install.";

export interface LaunchingScreenProps {
  loadoutId: string | null | undefined;
  vantorOrigin: string | null | undefined;
  onBack: () => void;
  onNeedSignIn: () => void;
  /** Replaces the page's own ports (tests). */
  ports?: Partial<LaunchFlowPorts>;
  sessionPorts?: GameSessionPorts;
}

type FlowView =
  | { state: "running"; progress: LaunchProgress | null }
  | { state: "error"; message: string; detail: string | undefined }
  | { state: "playing"; handle: GameHandle };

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
}: LaunchFlowProps) {
  const ports = useMemo(() => ({ ...pageLaunchFlowPorts, ...overrides }), [overrides]);
  const [view, setView] = useState<FlowView>({ state: "running", progress: null });
  const [header, setHeader] = useState<LaunchHeader | null>(null);
  const [attempt, setAttempt] = useState(0);
  const retry = useCallback(() => setAttempt((count) => count + 1), []);

  useEffect(() => {
    // Leaving the screen or a newer run makes this one gone; its work goes on unseen.
    let gone = false;
    const startedAt = Date.now();
    void runLaunchFlow(
      { vantorOrigin, loadoutId },
      {
        gone: () => gone,
        running: (progress) => setView({ state: "running", progress }),
        header: setHeader,
        needSignIn: onNeedSignIn,
        playing: (handle) => setView({ state: "playing", handle }),
        // A retry that fails straight away still shows that it ran.
        failed: (message, detail) => {
          const show = () => {
            if (!gone) setView({ state: "error", message, detail });
          };
          if (attempt > 0) void shownSince(startedAt).then(show);
          else show();
        },
      },
      ports,
    );
    return () => {
      gone = true;
    };
  }, [vantorOrigin, loadoutId, attempt, onNeedSignIn, ports]);

  let body;
  if (view.state === "error") {
    body = <LaunchErrorView message={view.message} detail={view.detail} onBack={onBack} onRetry={retry} />;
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
  } else {
    body = <LaunchProgressView serverName={header?.name ?? null} progress={view.progress} onBack={onBack} />;
  }
  return <FlowLayout className="launch-flow">{body}</FlowLayout>;
}
