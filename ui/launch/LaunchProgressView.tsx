import { Icons } from "../kit/icons";
import { LaunchMark } from "./LaunchMark";
import type { LaunchProgress } from "./launchProgress";
import { downloadMeter, launchSteps, stepStatus, type StepStatus } from "./launchSteps";
import { focusOnMount } from "../kit/focusOnMount";

export interface LaunchProgressViewProps {
  /** The loadout's name once its manifest has been read. */
  serverName: string | null;
  progress: LaunchProgress | null;
  onBack: () => void;
}

const DOWNLOAD_STEP = 1;
const FIRST_LAUNCH_TIP =
  " First launch downloads the client, mods, and (if needed) a Java runtime. Forge and NeoForge also prepare their" +
  " loader profile once. Next time it’s instant.";

function StepIcon({ status }: { status: StepStatus }) {
  if (status === "done") return <Icons.check size={14} />;
  if (status === "active") return <Icons.spinner size={14} className="spin" />;
  return null;
}

export function LaunchProgressView({ serverName, progress, onBack }: LaunchProgressViewProps) {
  const phase = progress?.phase ?? "resolve";
  const meter = downloadMeter(progress);
  return (
    <div className="flow-center launch-panel" data-launch-view="progress">
      <LaunchMark look="beam" />
      <div className="fl-eyebrow">
        <i />
        Launching
      </div>
      <h1 className="launch-title" tabIndex={-1} ref={focusOnMount}>
        {serverName ?? "Getting things ready"}
      </h1>
      <p className="launch-sub">{serverName ? "Setting up your client so you can play." : "Resolving this loadout…"}</p>
      <ol className="launch-steps">
        {launchSteps.map((label, index) => {
          const status = stepStatus(phase, index);
          const withMeter = status === "active" && index === DOWNLOAD_STEP && meter !== null;
          return (
            <li key={label} className={`lstep is-${status}`}>
              <span className="lstep-ico">
                <StepIcon status={status} />
              </span>
              <span className="lstep-label">{label}</span>
              {status === "active" ? (
                <div className="lstep-bar">
                  {withMeter ? (
                    <>
                      <div className="bar thin" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={meter.percent}>
                        <i style={{ width: `${meter.percent}%` }} />
                      </div>
                      <div className="lstep-meta">{meter.line}</div>
                    </>
                  ) : (
                    <div className="bar thin indeterminate" role="progressbar">
                      <i />
                    </div>
                  )}
                </div>
              ) : null}
            </li>
          );
        })}
      </ol>
      <p className="launch-tip">
        <Icons.info size={14} />
        {FIRST_LAUNCH_TIP}
      </p>
      <button type="button" className="btn" onClick={onBack}>
        Cancel
      </button>
    </div>
  );
}
