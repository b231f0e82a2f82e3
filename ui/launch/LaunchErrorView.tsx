import { keyringFailureWords } from "../identity/keyringPrompt";
import { FailureText } from "../kit/FailureText";
import { focusOnMount } from "../kit/focusOnMount";
import { Icons } from "../kit/icons";
import { failureWords } from "../shell/networkFailure";
import { LaunchMark } from "./LaunchMark";

export interface LaunchErrorViewProps {
  message: string;
  /** The cause in the native layer's own words, shown under the message. */
  detail?: string | undefined;
  /** The origin of the server's own web service, to tell the server being down from no network. */
  serverOrigin?: string | null | undefined;
  onBack: () => void;
  /** Offered only where trying again can help. */
  onRetry?: (() => void) | undefined;
}

export function LaunchErrorView({ message, detail, serverOrigin, onBack, onRetry }: LaunchErrorViewProps) {
  // The native text, when there is one, is what the failure was; the message is the page's sentence for it.
  const words =
    keyringFailureWords(detail ?? message) ?? failureWords(detail ?? message, { serverOrigin, sentence: detail ? message : undefined });
  // A failure that comes back the same every time offers no retry: the lead says what to do instead.
  const retry = onRetry && words.retry ? onRetry : undefined;
  return (
    <div className="flow-center launch-panel" data-launch-view="error">
      <LaunchMark look="error" />
      <div className="fl-eyebrow is-error">Launch failed</div>
      <h1 className="launch-title">Couldn’t start the game</h1>
      <p className="launch-sub launch-message" role="alert">
        <FailureText lead={words.lead} detail={words.detail} />
      </p>
      <div className="launch-actions">
        {retry ? (
          <button type="button" className="btn btn-primary" onClick={retry} ref={focusOnMount}>
            <Icons.refresh />
            Try again
          </button>
        ) : null}
        <button type="button" className={retry ? "btn" : "btn btn-primary"} onClick={onBack} ref={retry ? undefined : focusOnMount}>
          Back to library
        </button>
      </div>
    </div>
  );
}
