// The settings screen: game and advanced launch settings, the data folder, updates and the
// account. Every control writes the settings store at once; the screen keeps nothing of its own
// besides the window size fields' texts.

import { useEffect, type ReactNode } from "react";
import { restoreSession } from "../identity";
import { cn } from "../kit/cn";
import { Icons } from "../kit/icons";
import { clearSessionTokenCache } from "../servers/session";
import { AccountRow } from "../identity/AccountRow";
import { KEYRING_DISMISSED, keyringFailureWords, tryingAgain, useKeyringPrompt } from "../identity/keyringPrompt";
import { FailureText } from "../kit/FailureText";
import { useProfile } from "../shell/profileStore";
import { removeAllData, revealDataDir, useDataDir } from "../shell/dataDir";
import { clearLibrary } from "../shell/libraryStore";
import { resetSettings, updateSettings, useSettings, type ModUpdatePolicy } from "../shell/settingsStore";
import { shortenPath } from "../shell/textHelpers";
import type { Updater } from "../shell/updateController";
import { ChoiceSwitch } from "./ChoiceSwitch";
import { MemorySlider } from "./MemorySlider";
import { UpdateControl } from "./UpdateControl";
import { WindowSizeControl } from "./WindowSizeControl";
import { focusOnMount } from "../kit/focusOnMount";

const LOG_PREFIX = "[vantor-launcher]";

export const REMOVE_ALL_DATA_CONFIRMATION =
  "Remove all Vantor data? This deletes every downloaded runtime, instance, mod, and world save, and signs you out. This cannot be undone.";

const policyTexts: Record<ModUpdatePolicy, string> = {
  compatible: "Keep working versions and replace only builds incompatible with Minecraft.",
  latest: "Use the newest stable mod build compatible with each server.",
  loadout: "Use the host's exact versions; an incompatible loadout stops before launch.",
};

export interface SettingsScreenProps {
  /** The root's sign-out: forgets the player and shows the sign-in screen. */
  onSignOut: () => void;
  updater: Updater;
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="set-section" aria-label={title}>
      <h2>{title}</h2>
      {children}
    </section>
  );
}

function Row({
  title,
  description,
  stacked = false,
  children,
}: {
  title: string;
  description: string;
  stacked?: boolean;
  children: ReactNode;
}) {
  return (
    <div className={cn("set-row", stacked && "set-row-stacked")}>
      <div className="set-label">
        <b>{title}</b>
        <p>{description}</p>
      </div>
      {children}
    </div>
  );
}

/** The account's name is unknown because the player turned the keyring's unlock prompt away. */
function KeyringStayedLocked() {
  const profile = useProfile();
  const keyring = useKeyringPrompt();
  if (profile !== null || !keyring.turnedAway) return null;
  const words = keyringFailureWords(KEYRING_DISMISSED);
  return (
    <div className="sd-error set-keyring" role="alert">
      <Icons.info />
      <span>
        <FailureText lead={words?.lead ?? ""} detail={words?.detail} />
      </span>
      <button
        type="button"
        className="btn sm"
        onClick={tryingAgain(() => void restoreSession())}
      >
        <Icons.refresh />
        Try again
      </button>
    </div>
  );
}

export function SettingsScreen({ onSignOut, updater }: SettingsScreenProps) {
  const settings = useSettings();
  const dataPath = useDataDir();

  // A profile that is not loaded yet shows up in the account row once the chain has run.
  useEffect(() => {
    void restoreSession();
  }, []);

  const removeEverything = async () => {
    if (!window.confirm(REMOVE_ALL_DATA_CONFIRMATION)) return;
    try {
      await removeAllData();
    } catch (error) {
      // The page forgets everything all the same; whatever stayed on disk is read at the next start.
      console.warn(`${LOG_PREFIX} removing all data failed`, error);
    }
    clearSessionTokenCache();
    resetSettings();
    clearLibrary();
    onSignOut();
  };

  return (
    <div className="content-scroll">
      <div className="set-scroll">
        <div className="page-head">
          <h1 tabIndex={-1} ref={focusOnMount}>
            Settings
          </h1>
        </div>

        <Section title="Game">
          <Row title="Java runtime" description="Vantor bundles a tested runtime, or use your own.">
            <ChoiceSwitch
              label="Java runtime"
              choices={[
                { value: "bundled", label: "Bundled" },
                { value: "system", label: "System" },
              ]}
              value={settings.javaRuntime}
              onChoose={(javaRuntime) => updateSettings({ javaRuntime })}
            />
          </Row>
          <Row title="Memory" description="RAM allocated to the game.">
            <MemorySlider value={settings.memoryGb} onChange={(memoryGb) => updateSettings({ memoryGb })} />
          </Row>
          <Row
            title="Minecraft options"
            description="Keep video, audio, and control settings the same on every server, or let each server keep its own."
          >
            <ChoiceSwitch
              label="Minecraft options"
              choices={[
                { value: true, label: "Shared" },
                { value: false, label: "Per server" },
              ]}
              value={settings.syncGameOptions}
              onChoose={(syncGameOptions) => updateSettings({ syncGameOptions })}
            />
          </Row>
          <Row title="Mod versions" description={policyTexts[settings.modUpdatePolicy]}>
            <ChoiceSwitch
              label="Default mod version policy"
              choices={[
                { value: "compatible", label: "Compatible" },
                { value: "latest", label: "Latest" },
                { value: "loadout", label: "Loadout" },
              ]}
              value={settings.modUpdatePolicy}
              onChoose={(modUpdatePolicy) => updateSettings({ modUpdatePolicy })}
            />
          </Row>
        </Section>

        <Section title="Advanced">
          <Row title="Window size" description="Open the game at a fixed size, or let Minecraft pick its own.">
            <WindowSizeControl size={settings.windowSize} onChange={(windowSize) => updateSettings({ windowSize })} />
          </Row>
          <Row
            title="JVM arguments"
            description="Extra flags passed to Java, after Vantor's own. For tuning only. A bad flag can stop the game from starting."
            stacked
          >
            <div className="field set-jvm-field">
              <input
                type="text"
                aria-label="JVM arguments"
                placeholder="-XX:+UseG1GC -Dfile.encoding=UTF-8"
                spellCheck={false}
                autoCapitalize="off"
                autoCorrect="off"
                autoComplete="off"
                value={settings.jvmArgs}
                onChange={(event) => updateSettings({ jvmArgs: event.target.value })}
              />
            </div>
          </Row>
        </Section>

        <Section title="Data">
          <Row title="Data folder" description="Java, game files, mods, and saves all live here.">
            <div className="set-dir">
              <div className="field set-dir-field">
                <input
                  type="text"
                  readOnly
                  aria-label="Data folder"
                  title={dataPath ?? undefined}
                  value={dataPath !== null ? shortenPath(dataPath) : "…"}
                />
              </div>
              <button
                type="button"
                className="btn"
                disabled={dataPath === null}
                onClick={() => void revealDataDir().catch(() => {})}
              >
                Open
              </button>
            </div>
          </Row>
          <Row title="Remove all data" description="Delete every downloaded runtime, instance, and setting, and sign out.">
            <button type="button" className="btn btn-danger set-signout" onClick={() => void removeEverything()}>
              <Icons.trash /> Remove…
            </button>
          </Row>
        </Section>

        <Section title="Updates">
          <Row
            title="Launcher version"
            description={
              updater.supported
                ? "Vantor checks for updates automatically and installs them when you restart."
                : "Updates are managed by the installed app."
            }
          >
            <UpdateControl updater={updater} />
          </Row>
        </Section>

        <Section title="Account">
          <div className="set-account">
            <AccountRow />
            <button type="button" className="btn set-signout" onClick={onSignOut}>
              <Icons.lock /> Sign out
            </button>
          </div>
          <KeyringStayedLocked />
        </Section>
      </div>
    </div>
  );
}
