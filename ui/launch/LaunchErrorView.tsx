import { focusOnMount } from "../kit/focusOnMount";
import { Icons } from "../kit/icons";
import { unreachableLine } from "../shell/networkFailure";
import { LaunchMark } from "./LaunchMark";

export interface LaunchErrorViewProps {
  message: string;
  /** The cause in the native layer's own words, shown under the message. */
  detail?: string | undefined;
  onBack: () => void;
  /** Offered only where trying again can help. */
  onRetry?: (() => void) | undefined;
}

export function LaunchErrorView({ message, detail, onBack, onRetry }: LaunchErrorViewProps) {
  const unreachable = unreachableLine(detail ?? message);
  return (
    <div className="flow-center launch-panel" data-launch-view="error">
      <LaunchMark look="error" />
      <div className="fl-eyebrow is-error">Launch failed</div>
      <h1 className="launch-title">Couldn’t start the game</h1>
      <p className="launch-sub launch-message" role="alert">
        {message}
        {detail ? <span className="launch-detail">{detail}</span> : null}
        {unreachable !== null ? <span className="launch-detail">{unreachable}</span> : null}
      </p>
      <div className="launch-actions">
        {onRetry ? (
          <button type="button" className="btn btn-primary" onClick={onRetry} ref={focusOnMount}>
            <Icons.refresh />
            Try again
          </button>
        ) : null}
        <button type="button" className="btn" onClick={onBack} ref={onRetry ? undefined : focusOnMount}>
          Back to library
        </button>
      </div>
    </div>
  );
}
