// The page's frame: starts the page in a fixed order, shows the splash until the sign-in check
// has answered, draws the screen the state machine names, and handles the keyboard shortcuts.

import { useCallback, useEffect, useLayoutEffect, useMemo, useReducer, useState, type Dispatch, type ReactNode } from "react";
import { hasStoredToken, restoreSession, signOut } from "../identity";
import { onKeyringUnlocked, watchKeyringPrompt } from "../identity/keyringPrompt";
import { SignInCard, SignInScreen } from "../identity/SignInScreen";
import { TitleBar } from "../kit/TitleBar";
import { LaunchingScreen } from "../launch/LaunchingScreen";
import { installProgressText, useLoadoutActivity, useRunsInProgress, type ActivityOf } from "../launch/launchRuns";
import { BrowseScreen } from "../servers/BrowseScreen";
import { ConfirmScreen } from "../servers/ConfirmScreen";
import { useDirectory, type DirectoryEntry } from "../servers/directory";
import type { InstallInSight } from "../servers/InstallState";
import { sameLoadout, takeoverRefusal, type LoadoutOfServer } from "../servers/loadoutOwner";
import { displayHost } from "../servers/serverText";
import { originOf } from "../shell/serviceUrls";
import { LibraryScreen } from "../servers/LibraryScreen";
import { ServerDetailScreen } from "../servers/ServerDetailScreen";
import { SettingsScreen } from "../settings/SettingsScreen";
import { isDesktopShell, onPreferencesRequested, pingNativeShell } from "../shell/bridge";
import { watchDeepLinks } from "../shell/deepLinks";
import { usePainted } from "../shell/afterPaint";
import { useLibrary } from "../shell/libraryStore";
import { titleBarStyle as pageTitleBarStyle, type TitleBarStyle } from "../shell/titleBarStyle";
import type { Updater } from "../shell/updateController";
import { initialScreenState, isSidebarScreen, screenReducer, type ScreenAction, type ScreenState } from "./screenState";
import { shortcutFor } from "./shortcuts";
import { Sidebar, type SidebarItem } from "./Sidebar";
import { DataNoticeBanner } from "./DataNoticeBanner";
import { UpdateBanner } from "./UpdateBanner";
import { useStartupEffect } from "./useStartupEffect";
import { useUpdater } from "./useUpdater";

export interface AppProps {
  /** The window look; the page's own choice unless a test gives one. */
  style?: TitleBarStyle;
  /** The page address's query, for the initial screen. */
  search?: string;
}

const navigation: Record<SidebarItem, "open-library" | "open-browse" | "open-settings"> = {
  library: "open-library",
  browse: "open-browse",
  settings: "open-settings",
};

export function App({ style = pageTitleBarStyle, search }: AppProps = {}) {
  const [state, dispatch] = useReducer(screenReducer, search, initialScreenState);
  // Inside the shell the screen waits for the sign-in check; a plain browser has none.
  const [ready, setReady] = useState(!isDesktopShell());
  const [bannerDismissed, setBannerDismissed] = useState(false);

  // a. The sign-in check. The keyring's word on its unlock prompt is followed first: the restore
  // below may bring the prompt up.
  useStartupEffect(() => {
    if (!isDesktopShell()) return;
    const stopWatching = watchKeyringPrompt();
    // The keyring unlocked for any call: the player's name, if it stayed unknown, can be read now.
    const stopRestoring = onKeyringUnlocked(() => void restoreSession());
    let alive = true;
    void hasStoredToken().then((stored) => {
      if (!alive) return;
      if (stored) void restoreSession();
      else dispatch({ type: "session-expired" });
      setReady(true);
    });
    return () => {
      alive = false;
      stopWatching();
      stopRestoring();
    };
  });

  // The steps after the sign-in check wait for the first painted frame, so the window shows at
  // once; they then start together, in their order, within one commit.
  const painted = usePainted();

  // b. The server directory, shared by the library, browse and server screens.
  const directory = useDirectory(undefined, painted);

  // c. The update controller: version, support and one silent check.
  const updater = useUpdater(undefined, painted);

  // d. The native ping.
  useStartupEffect(() => {
    void pingNativeShell();
  }, painted);

  // e. Deep links from the start and from later starts.
  useStartupEffect(
    () => watchDeepLinks((loadoutId, vantorOrigin) => dispatch({ type: "deep-link", loadoutId, vantorOrigin })),
    painted,
  );

  // f. The menu's "Settings…".
  useStartupEffect(() => onPreferencesRequested(() => dispatch({ type: "open-settings" })), painted);

  // g. The keyboard shortcuts, installed again for every screen in the commit that shows it: a
  // key pressed in the frame after a screen change must not go to the screen before.
  const { screen } = state;
  useLayoutEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const shortcut = shortcutFor(event, screen, style);
      if (!shortcut) return;
      if (shortcut.preventDefault) event.preventDefault();
      dispatch(shortcut.action);
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, [screen, style]);

  const navigate = useCallback((item: SidebarItem) => dispatch({ type: navigation[item] }), []);
  const signedIn = useCallback(() => dispatch({ type: "signed-in" }), []);
  // Stable, so a screen that restarts its work when a callback changes does so only on purpose.
  const backToLibrary = useCallback(() => dispatch({ type: "back-to-library" }), []);
  const sessionExpired = useCallback(() => dispatch({ type: "session-expired" }), []);
  // Signing out here does not wait for the native side: the sign-in screen follows at once.
  const signOutAndReturn = useCallback(() => {
    void signOut();
    dispatch({ type: "sign-out" });
  }, []);

  const library = useLibrary();
  // Installs under way and games running, so the library and server screens say so.
  const activity = useLoadoutActivity();
  const installs = useInstallsInSight(directory.vantors);

  return (
    <div className={`lw-win os-${style}`} data-screen={ready ? screen : "splash"}>
      <TitleBar style={style} />
      <DataNoticeBanner />
      {ready && isSidebarScreen(screen) ? (
        <UpdateBanner updater={updater} dismissed={bannerDismissed} onDismiss={() => setBannerDismissed(true)} />
      ) : null}
      {ready ? (
        renderScreen(state, { navigate, backToLibrary, sessionExpired, signedIn, signOut: signOutAndReturn, dispatch, directory, library, updater, activity, installs })
      ) : (
        // The splash: the sign-in card with nothing but the mark.
        <SignInCard />
      )}
    </div>
  );
}

export interface ScreenContext {
  navigate: (item: SidebarItem) => void;
  signedIn: () => void;
  backToLibrary: () => void;
  sessionExpired: () => void;
  signOut: () => void;
  dispatch: Dispatch<ScreenAction>;
  directory: ReturnType<typeof useDirectory>;
  library: ReturnType<typeof useLibrary>;
  updater: Updater;
  activity?: ActivityOf;
  /** Installs under way, also first ones whose loadout is not in the library yet. */
  installs?: readonly InstallInSight[];
}

/**
 * The page's runs still installing, in the library's words: the loadout's name once its manifest
 * is read, before that its server's name in the directory, else its host.
 */
function useInstallsInSight(vantors: readonly DirectoryEntry[]): readonly InstallInSight[] {
  const runs = useRunsInProgress();
  return useMemo(
    () =>
      runs.map((run) => {
        const origin = originOf(run.vantorOrigin);
        const listed = origin === null ? undefined : vantors.find((vantor) => originOf(vantor.publicUrl) === origin);
        return {
          loadoutId: run.loadoutId,
          vantorOrigin: run.vantorOrigin,
          name: run.name ?? listed?.name ?? displayHost(run.vantorOrigin),
          progress: installProgressText(run.progress),
        };
      }),
    [runs, vantors],
  );
}

function withSidebar(active: SidebarItem, context: ScreenContext, content: ReactNode) {
  return (
    <div className="lw-body">
      <Sidebar active={active} onNavigate={context.navigate} />
      <main className="lw-content">{content}</main>
    </div>
  );
}

/** The install under way of exactly this loadout of this server, if there is one. */
function installOf(context: ScreenContext, target: LoadoutOfServer): InstallInSight | null {
  return context.installs?.find((install) => sameLoadout(install, target)) ?? null;
}

function libraryScreen(context: ScreenContext) {
  const { directory, library, dispatch, activity } = context;
  // The library names each loadout by id: what it shows of a run is that of the server whose
  // entry holds the id, or, for a first install, the install's own.
  const shown = (context.installs ?? []).filter((install) => takeoverRefusal(library, install.loadoutId, install.vantorOrigin) === null);
  const ownerOf = (loadoutId: string) =>
    library.find((entry) => entry.loadoutId === loadoutId)?.vantorOrigin ?? shown.find((install) => install.loadoutId === loadoutId)?.vantorOrigin;
  return (
    <LibraryScreen
      vantors={directory.vantors}
      nodes={directory.nodes}
      library={library}
      activity={(loadoutId) => {
        const origin = ownerOf(loadoutId);
        return origin === undefined ? null : (activity?.(loadoutId, origin) ?? null);
      }}
      installs={shown}
      onPlay={(entry) => dispatch({ type: "play", loadoutId: entry.loadoutId, vantorOrigin: entry.vantorOrigin, installed: true })}
      onOpen={(entry) => dispatch({ type: "open-server", loadoutId: entry.loadoutId, vantorOrigin: entry.vantorOrigin })}
      onBrowse={() => dispatch({ type: "open-browse" })}
    />
  );
}

/** What the root shows for a screen state once it is ready: each screen from its feature folder. */
export function renderScreen(state: ScreenState, context: ScreenContext): ReactNode {
  switch (state.screen) {
    case "signin":
      return <SignInScreen onSignIn={context.signedIn} />;
    case "confirm":
      return (
        <ConfirmScreen
          loadoutId={state.activeLoadoutId}
          vantorOrigin={state.activeVantorOrigin}
          onInstall={() => context.dispatch({ type: "confirm-install" })}
          onCancel={() => context.dispatch({ type: "back-to-library" })}
          installs={context.installs}
        />
      );
    case "launching":
      return (
        <LaunchingScreen
          loadoutId={state.activeLoadoutId}
          vantorOrigin={state.activeVantorOrigin}
          onBack={context.backToLibrary}
          onNeedSignIn={context.sessionExpired}
        />
      );
    case "browse":
      return withSidebar(
        "browse",
        context,
        <BrowseScreen
          vantors={context.directory.vantors}
          nodes={context.directory.nodes}
          source={context.directory.source}
          error={context.directory.error}
          onRetry={context.directory.retry}
          library={context.library}
          activity={context.activity}
          onPlay={(request) => context.dispatch({ type: "play", ...request })}
        />,
      );
    case "settings":
      return withSidebar("settings", context, <SettingsScreen onSignOut={context.signOut} updater={context.updater} />);
    case "library":
      return withSidebar("library", context, libraryScreen(context));
    case "server": {
      const entry = context.library.find((candidate) => candidate.loadoutId === state.activeLoadoutId);
      // A loadout that has just left the library has no detail screen to show.
      if (!entry) return withSidebar("library", context, libraryScreen(context));
      const toLibrary = () => context.dispatch({ type: "open-library" });
      return withSidebar(
        "library",
        context,
        <ServerDetailScreen
          // A new entry is a new screen: the sections read the entry's switches and add-ons afresh.
          key={entry.loadoutId}
          entry={entry}
          vantors={context.directory.vantors}
          nodes={context.directory.nodes}
          activity={context.activity?.(entry.loadoutId, entry.vantorOrigin) ?? null}
          installing={installOf(context, entry)?.progress ?? null}
          onBack={toLibrary}
          onPlay={() =>
            context.dispatch({ type: "play", loadoutId: entry.loadoutId, vantorOrigin: entry.vantorOrigin, installed: true })
          }
          onUninstalled={toLibrary}
        />,
      );
    }
  }
}
