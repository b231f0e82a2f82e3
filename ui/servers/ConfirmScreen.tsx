// Before a loadout's first install: its manifest loaded and checked, a summary of what will be
// installed, and the way on to the launching screen, beside a turning globe.

import { KeyringAsking } from "../identity/KeyringAsking";
import { keyringFailureWords, tryingAgain, useKeyringPrompt } from "../identity/keyringPrompt";
import { FailureText } from "../kit/FailureText";
import { FlowLayout } from "../kit/FlowLayout";
import { Icons } from "../kit/icons";
import { useLibrary } from "../shell/libraryStore";
import { failureWords } from "../shell/networkFailure";
import { ServerGlobe } from "./globe/ServerGlobe";
import type { InstallInSight } from "./InstallState";
import { sameLoadout, takeoverRefusal } from "./loadoutOwner";
import { displayHost } from "./serverText";
import { useServerManifest } from "./useServerManifest";
import { ConfirmSummary } from "./confirm/ConfirmSummary";
import { focusOnMount } from "../kit/focusOnMount";

export interface ConfirmScreenProps {
  loadoutId: string | null;
  vantorOrigin: string | null;
  onInstall: () => void;
  onCancel: () => void;
  /**
   * The installs under way. One of this loadout from this server is one click away; one of its id
   * from another server holds the id, as that server's library entry would.
   */
  installs?: readonly InstallInSight[];
}

const NO_INSTALLS: readonly InstallInSight[] = [];

function Eyebrow() {
  return (
    <div className="fl-eyebrow">
      <i />
      Joining via Vantor
    </div>
  );
}

interface BackToLibraryProps {
  heading: string;
  text: string;
  /** Read out at once: a refusal the player did not expect. */
  alert?: boolean;
  onCancel: () => void;
}

/** A loadout that cannot be installed from here: why, and the one way on. */
function BackToLibrary({ heading, text, alert = false, onCancel }: BackToLibraryProps) {
  return (
    <>
      <h1 className="cf-heading" tabIndex={-1} ref={focusOnMount}>
        {heading}
      </h1>
      <p className="cf-text" role={alert ? "alert" : undefined}>
        {text}
      </p>
      <div className="cf-actions">
        <button type="button" className="btn btn-primary lg" onClick={onCancel}>
          Back to library
        </button>
      </div>
    </>
  );
}

/** The loadout is being installed already: nothing to confirm, only the way to its progress. */
function InstallingNow({ install, onInstall, onCancel }: { install: InstallInSight; onInstall: () => void; onCancel: () => void }) {
  return (
    <div className="cf-installing" data-installing="true">
      <h1 className="cf-heading">{install.name}</h1>
      <div className="cf-loading" role="status">
        <Icons.spinner className="spin" />
        Installing… {install.progress}
      </div>
      <p className="cf-text">Vantor is already installing this loadout. The game starts when it is ready.</p>
      <div className="cf-actions">
        <button type="button" className="btn btn-primary lg" data-activity="installing" onClick={onInstall}>
          Show the install
        </button>
        <button type="button" className="btn lg" onClick={onCancel}>
          Back to library
        </button>
      </div>
    </div>
  );
}

/** The manifest could not be had: what to do first, the raw text under it, and a retry only where one can help. */
function ManifestFailed({
  message,
  vantorOrigin,
  onRetry,
  onCancel,
}: {
  message: string;
  vantorOrigin: string;
  onRetry: () => void;
  onCancel: () => void;
}) {
  const words = keyringFailureWords(message) ?? failureWords(message, { serverOrigin: vantorOrigin });
  return (
    <div className="cf-failed">
      <h1 className="cf-heading" tabIndex={-1} ref={focusOnMount}>
        Could not load this loadout
      </h1>
      <p className="cf-text" role="alert">
        <FailureText lead={words.lead} detail={words.detail} />
      </p>
      <div className="cf-actions">
        {words.retry ? (
          <>
            <button type="button" className="btn btn-primary lg" onClick={tryingAgain(onRetry)}>
              <Icons.refresh />
              Try again
            </button>
            <button type="button" className="btn lg" onClick={onCancel}>
              Cancel
            </button>
          </>
        ) : (
          <button type="button" className="btn btn-primary lg" onClick={onCancel}>
            Back to library
          </button>
        )}
      </div>
    </div>
  );
}

export function ConfirmScreen({ loadoutId, vantorOrigin, onInstall, onCancel, installs = NO_INSTALLS }: ConfirmScreenProps) {
  const target = loadoutId && vantorOrigin ? { loadoutId, vantorOrigin } : null;
  const library = useLibrary();
  const keyring = useKeyringPrompt();
  // The refusal comes first: another server's install under way is no way on for this one.
  const inLibrary = target ? takeoverRefusal(library, target.loadoutId, target.vantorOrigin) : null;
  const refusal = inLibrary ?? (target ? takeoverRefusal([], target.loadoutId, target.vantorOrigin, installs) : null);
  const installing = target && !refusal ? (installs.find((install) => sameLoadout(install, target)) ?? null) : null;
  // A refused loadout is not even fetched: nothing of the other server's is needed to refuse it.
  // Nor is one being installed already: there is nothing to confirm.
  const manifest = useServerManifest(refusal || installing ? null : target);

  if (!target) {
    return (
      <FlowLayout className="cf">
        <div className="cf-col">
          <Eyebrow />
          <BackToLibrary
            heading="Nothing to install"
            text="This server has no Vantor link to resolve. Open it on the web to install and join."
            onCancel={onCancel}
          />
        </div>
      </FlowLayout>
    );
  }

  const globe = (
    <div className="cf-globe" aria-hidden>
      <ServerGlobe height={460} spin />
    </div>
  );
  return (
    <FlowLayout className="cf" aside={globe}>
      <div className="cf-col">
        <Eyebrow />
        {refusal ? (
          <div className="cf-failed">
            <BackToLibrary
              heading={inLibrary ? "This loadout is already in your library" : "Another server is installing this loadout"}
              text={refusal}
              alert
              onCancel={onCancel}
            />
          </div>
        ) : installing ? (
          <InstallingNow install={installing} onInstall={onInstall} onCancel={onCancel} />
        ) : manifest.status === "loading" && keyring.asking ? (
          <div className="cf-keyring">
            <KeyringAsking
              classes={{ heading: "cf-heading", text: "cf-text", actions: "cf-actions", button: "btn lg" }}
              onCancel={onCancel}
            />
          </div>
        ) : manifest.status === "loading" ? (
          <div className="cf-loading" role="status" tabIndex={-1} ref={focusOnMount}>
            <Icons.spinner className="spin" />
            Resolving this loadout from {displayHost(target.vantorOrigin)}…
          </div>
        ) : manifest.status === "error" ? (
          <ManifestFailed message={manifest.message} vantorOrigin={target.vantorOrigin} onRetry={manifest.retry} onCancel={onCancel} />
        ) : (
          <ConfirmSummary
            manifest={manifest.manifest}
            vantorOrigin={target.vantorOrigin}
            onInstall={onInstall}
            onCancel={onCancel}
          />
        )}
      </div>
    </FlowLayout>
  );
}
