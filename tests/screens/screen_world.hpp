#pragma once
// The world the screen tests play in: every outside service as a loopback stand-in on the test
// build's fixed ports, the real program with its own home, data and cache directories (kept across
// restarts until `wipe`), the suite's unlocked keyring, and a recording `xdg-open` on PATH. Tests
// act on the screens only through clicks and typing (`LauncherSession` element helpers); files,
// the keyring and the stand-ins' request logs are read to check what happened.

#include "e2e/webdriver_client.hpp"
#include "lib/json.hpp"
#include "support/test_support.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantor::screens {

class ScreenWorld {
 public:
  // The suite's world; the stand-ins start on first use, the program only with `start`.
  static ScreenWorld& get();

  struct Start {
    std::vector<std::string> args;  // after the program path (a deep link, say)
    std::chrono::seconds script_timeout{30};  // how long a script, a wait or a find may take
    // The driver's screenshots need WebKit's compositing; without them the program keeps its own
    // rendering choice, as a player's does (benchmarks).
    bool screenshots = true;
    // How long a transfer may go without a byte before it fails (a test build only; 0: its own 30 s).
    int stall_seconds = 0;
  };
  // Starts the program (ending a running one first) and waits until the page has drawn its frame
  // and left the splash.
  e2e::LauncherSession& start(const Start& options);
  e2e::LauncherSession& start() { return start(Start{}); }
  e2e::LauncherSession& session();
  bool running() const { return session_ != nullptr; }
  // Closes the program and waits until it has exited.
  void stop();
  // Stops the program, removes its data and cache directories and both keyring entries, and puts
  // every stand-in back into its first state, for a test that needs a first start.
  void wipe();

  // A player who signed in before: a refresh token in the keyring, which the identity stand-in
  // accepts, so the next start restores the session (profile "VantorTester").
  void remember_sign_in();

  std::filesystem::path data_dir() const;  // $XDG_DATA_HOME/<application id>
  std::filesystem::path instance_dir(const std::string& loadout_id) const { return data_dir() / "instances" / loadout_id; }
  // The parsed settings.json / library.json (null when the file is missing).
  json settings_file() const;
  json library_file() const;
  // Types the game's JVM arguments on the settings screen, which must be showing, and answers
  // whether settings.json came to hold them.
  bool type_jvm_args(const std::string& args);
  // From the library to settings, the JVM arguments typed there, and back to the library; answers
  // as `type_jvm_args` does.
  bool type_jvm_args_from_the_library(const std::string& args);
  // The keyring entry's secret (through secret-tool, as a player would look), none when absent.
  std::optional<std::string> keyring_entry(const std::string& account) const;

  // Every xdg-open call so far, each as its argument list.
  std::vector<std::vector<std::string>> xdg_open_calls() const;

  // The current screen ("splash", "signin", "library", ...), from the window root.
  std::string screen();
  // Waits until the window root names `screen`; throws with the one it shows when it does not.
  void wait_for_screen(const std::string& screen);
  // The text of the first element `selector` finds, "(none)" when there is none.
  std::string text_of(const std::string& selector);
  // Waits until the first element `selector` finds reads `text`; throws with what it reads instead.
  void wait_for_text(const std::string& selector, const std::string& text);
  // Writes a screenshot of the window, once the page has painted its latest frame, to the suite's
  // artifact directory as <name>.png.
  void keep_screenshot(const std::string& name);
  static std::filesystem::path artifacts_dir();

  // The game's side of the road from Play to a running game, started on the first call and kept
  // for the suite: the Mojang (metadata, assets), Fabric (meta, Maven) and Adoptium stand-ins on
  // the test build's ports, serving the stand-in game of tests/play_road and a Java 17 runtime made
  // with jlink from the machine's JDK, and a proxy that tunnels the one outside file host a loadout
  // may name (cdn.modrinth.com) to the Modrinth stand-in. From then on every start of the program
  // goes through that proxy: loopback stays direct, any other host is refused. `options` go to
  // those stand-ins over the world's own (for example {"extraAssets": 4000}).
  void add_game_content(const json& options = json::object());
  bool has_game_content() const { return game_ != nullptr; }
  // The files the game stand-ins serve (mojang/, fabric/, the runtime archive).
  std::filesystem::path game_files() const;

  // The stand-ins: "maker", "identity", "xboxlive", "xsts", "minecraft", "modrinth", "curseforge",
  // "files" (a free port), "linked" (a linked server, plain HTTP on localhost and a free port); with
  // the game content also "mojang", "mojang-assets", "fabric", "fabric-maven", "adoptium" and
  // "cdn-proxy" (plain HTTP on a free port).
  std::string url(const std::string& service) const;
  // The linked server stand-in's address without a trailing slash: a Vantor's public address and
  // the origin of its loadouts.
  std::string linked_origin() const;
  // From now on the directory stand-in lists its first server ("Alpha Server") on the linked
  // server, and one more server far from every ingest node ("Dune Reach", with no address).
  void list_alpha_on_the_linked_server();
  const test::Services& stand_ins() const { return *services_; }
  json requests(const std::string& service) const;
  void clear_requests(const std::string& service) const;
  json call(const std::string& service, const std::string& method, const std::string& path,
            const json& body = nullptr) const;

  ~ScreenWorld();

 private:
  ScreenWorld();
  std::string key(const std::string& service) const;

  test::TempDir root_;
  std::unique_ptr<test::FakeXdgOpen> xdg_open_;
  std::unique_ptr<test::Services> services_;
  std::unique_ptr<test::Services> game_;
  std::filesystem::path game_files_;
  std::unique_ptr<e2e::LauncherSession> session_;
};

// The text of the first element the selector finds, or "(none)".
std::string text_of(e2e::LauncherSession& session, const std::string& selector);
// The text of every element the selector finds, in document order.
json texts_of(e2e::LauncherSession& session, const std::string& selector);
// Waits until that text reads `text`; the failure names what it read instead.
void wait_for_text(e2e::LauncherSession& session, const std::string& selector, const std::string& text);

// What the game content's stand-ins served of their files: "served", "inFlight", "peakInFlight".
json artifact_counts(const ScreenWorld& world);
// `url` without its trailing slashes, and an origin's host (with its port), as the page names a server.
std::string without_trailing_slash(std::string url);
std::string host_of(const std::string& origin);

// The processes whose command line names the instance (the stand-in game's JVM).
std::vector<int> game_processes(const std::filesystem::path& instance);
// "Stop game" on the session view: the view says the session ended and the game's process goes.
void stop_the_game(ScreenWorld& world, const std::filesystem::path& instance);

// From the library to the launching screen of the linked server's loadout, by browse and the
// confirm screen (the loadout is not in the library before its first install has finished).
void install_and_play(ScreenWorld& world);

// The launcher's link that plays `loadout` of the server at `origin`, as a server page writes it.
std::string play_link(const std::string& loadout, const std::string& origin);
// A second start of the program with `link`, as a browser would start it: it hands the link over
// to the running one.
void hand_over(const std::string& link);

// library.json holding one Fabric 1.20.1 loadout of the server at `origin`, played before, and
// installed at `installed_hash` unless that is empty.
void write_library_of_one(ScreenWorld& world, const std::string& loadout, const std::string& origin, const std::string& name,
                          const std::string& installed_hash = "");

// Screenshots of the window as it stands at the sizes players use (880 × 600, 1040 × 720 and
// 1920 × 1080), as <name>-<width>x<height>.png; the window is back at 1040 × 720 afterwards. With
// `in_sight`, the element it selects is scrolled into view at each size first.
void keep_screenshots_at_player_sizes(ScreenWorld& world, const std::string& name, const std::string& in_sight = "");

}  // namespace vantor::screens
