// The whole road in the real program, by clicks and typing only: a first start signs in, browse
// shows the linked server, whose Fabric loadout the confirm screen checks and then installs (the
// bundled Java from the Adoptium stand-in the first time) and starts as the stand-in game, whose
// lines the session view shows live; "Stop game" ends it, a second Play downloads nothing, and a
// deep link handed over by a second start of the program opens the confirm screen for its loadout
// in the first.

#include "launch/game_log_file.hpp"
#include "screens/screen_world.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testing::Contains;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::IsSupersetOf;

namespace vantor::screens {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr const char* kLoadout = "pack";
constexpr const char* kVerificationUri = "https://www.microsoft.com/link";

std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Notes every step label the launching screen shows as active, and the screens it shows.
constexpr const char* kWatchSteps = R"JS(
  window.__road = { active: [], downloadLine: null };
  const note = () => {
    const label = document.querySelector('.lstep.is-active .lstep-label')?.textContent;
    if (label && window.__road.active.at(-1) !== label) window.__road.active.push(label);
    const meta = document.querySelector('.lstep.is-active .lstep-meta')?.textContent;
    if (meta) window.__road.downloadLine = meta;
  };
  new MutationObserver(note).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
)JS";

constexpr const char* kConsoleLines =
    "return [...document.querySelectorAll('.log-line')].map((line) => [line.textContent, line.className]);";

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::stringstream in(text);
  for (std::string piece; std::getline(in, piece, separator);) pieces.push_back(piece);
  return pieces;
}

// The file downloads since the last `clear_file_downloads`: the game content stand-ins' served
// files (one count for them all), the runtime archive and the mod files (metadata is not counted:
// the launcher asks again whether the loadout changed).
std::vector<std::string> file_downloads(const ScreenWorld& world) {
  std::vector<std::string> files;
  const int served = world.call("mojang", "GET", "/__artifacts").at("served");
  if (served > 0) files.push_back(std::to_string(served) + " game files");
  for (const auto& service : {"adoptium", "modrinth"}) {
    for (const auto& request : world.requests(service)) {
      const std::string url = request.value("url", "");
      if (url.starts_with("/binary/") || url.ends_with(".jar")) files.push_back(std::string(service) + " " + url);
    }
  }
  return files;
}

void clear_file_downloads(const ScreenWorld& world) {
  world.call("mojang", "DELETE", "/__artifacts");
  for (const auto& service : {"adoptium", "modrinth"}) world.clear_requests(service);
}

TEST(Road, FromAFirstStartToARunningGameAndBack) {
  auto& world = ScreenWorld::get();
  world.add_game_content();
  world.wipe();
  world.list_alpha_on_the_linked_server();
  const std::string origin = world.linked_origin();
  const fs::path instance = world.instance_dir(kLoadout);

  // 1. A first start signs in through the device code flow.
  world.call("identity", "POST", "/__script",
             {{"devicecode", json::array({{{"status", 200},
                                           {"json",
                                            {{"device_code", "device-ROAD"},
                                             {"user_code", "VNTR-ROAD"},
                                             {"verification_uri", kVerificationUri},
                                             {"expires_in", 900},
                                             {"interval", 1},
                                             {"message", "Enter VNTR-ROAD."}}}}})}});
  auto& session = world.start({.script_timeout = seconds(120)});
  world.wait_for_screen("signin");
  world.keep_screenshot("road-1-signin");
  session.click_button("Sign in with Microsoft");
  world.wait_for_text(".dc-code code", "VNTR-ROAD");
  world.call("identity", "POST", "/__script", {{"device_code", json::array({"success"})}});
  world.wait_for_screen("library");
  world.wait_for_text(".acct .who b", "Tester");
  auto refresh = world.keyring_entry("microsoft-refresh-token");
  ASSERT_TRUE(refresh.has_value());
  EXPECT_EQ(refresh->rfind("refresh-", 0), 0u) << *refresh;
  bool profile_asked = false;
  for (const auto& request : world.requests("minecraft")) {
    if (request.value("url", "").find("/minecraft/profile") != std::string::npos) profile_asked = true;
  }
  EXPECT_TRUE(profile_asked) << world.requests("minecraft").dump();
  world.keep_screenshot("road-1-library");

  // The player prefers the bundled Java and keeps the game open (the stand-in game lingers).
  session.click_button("Settings");
  world.wait_for_screen("settings");
  session.click_button("Bundled");
  ASSERT_TRUE(world.type_jvm_args("-Dplayroad.linger=true"));
  EXPECT_EQ(world.settings_file().value("javaRuntime", ""), "bundled");

  // 2. Browse shows the directory's servers; the linked one offers its loadout.
  session.click_button("Browse");
  world.wait_for_screen("browse");
  session.wait_for("return document.querySelectorAll('.br-result').length >= 3;");
  session.click("[data-server='alpha']");
  world.wait_for_text(".bd-name", "Alpha Server");
  session.wait_for("return document.querySelector('.bd-note')?.textContent === \"Vantor syncs this server's loadout before joining.\";");
  world.keep_screenshot("road-2-browse");

  // 3. Install & Play leads to the confirm screen: the loadout, and the catalogue's verdict that
  // both of its mods have their loadout builds, so the way to the install is open.
  session.click_button("Install & Play");
  world.wait_for_screen("confirm");
  world.wait_for_text(".cf-title", "Alpha pack");
  world.wait_for_text(".cf-actions .btn-primary", "Install & Play");
  session.wait_for("return document.querySelector('.cf-actions .btn-primary')?.disabled === false;");
  EXPECT_EQ(world.text_of(".cf-notice"), "(none)");
  session.click(".cf-mods-toggle");
  session.wait_for("return document.querySelectorAll('.cf-mods .modrow').length === 2;");
  EXPECT_EQ(texts_of(session, ".cf-mods .modrow-name"), json::array({"Sodium", "Fabric API"}));
  EXPECT_EQ(texts_of(session, ".cf-mods .modrow-compat"), json::array());
  world.keep_screenshot("road-3-confirm");

  // 4. Install & Play on the confirm screen: the launching screen goes through its steps; the
  // downloads are held a moment so that the screen is seen mid-download.
  world.call("mojang", "POST", "/__artifacts/hold");
  session.run(kWatchSteps);
  session.click_button("Install & Play");
  world.wait_for_screen("launching");
  try {
    session.wait_for("return window.__road.downloadLine !== null;", milliseconds(20));
  } catch (...) {
    world.call("mojang", "POST", "/__artifacts/release");
    throw;
  }
  world.wait_for_text(".launch-title", "Alpha pack");
  world.keep_screenshot("road-4-downloading");
  world.call("mojang", "POST", "/__artifacts/release");
  world.session().wait_for("return document.querySelector(\"[data-launch-view='session']\") !== null;");
  auto& play = world.session();
  json road = play.run("return window.__road;");
  EXPECT_THAT(road.at("active").get<std::vector<std::string>>(),
              IsSupersetOf({"Preparing", "Downloading files", "Java runtime"}))
      << road.dump();
  // A small file's line reads in kilobytes, both sizes in one unit.
  EXPECT_THAT(road.at("downloadLine").get<std::string>(), ContainsRegex("[0-9]+ KB / [0-9]+ KB · ")) << road.dump();

  // The game runs and has told what it was given.
  world.wait_for_text(".fl-eyebrow", "Now playing");
  EXPECT_EQ(world.text_of(".session-chip"), "Running");
  play.click_button("View logs");
  play.wait_for("return [...document.querySelectorAll('.log-line')].some((line) => line.textContent === 'game waiting');");

  // The server was linked through the broker on the way: its session is in the keyring.
  auto sessions = world.keyring_entry("vantor-sessions");
  ASSERT_TRUE(sessions.has_value());
  EXPECT_THAT(*sessions, HasSubstr("srv-1"));
  EXPECT_THAT(*sessions, HasSubstr(origin));

  // What the instance received, each file as the stand-ins serve it.
  const fs::path files = world.game_files();
  EXPECT_EQ(test::read_file(instance / "client.jar"), test::read_file(files / "mojang" / "client.jar"));
  const auto argv = split(test::read_file(instance / "launch-cmdline.txt"), '\0');
  ASSERT_GE(argv.size(), 3u);
  // The bundled Java, from the Adoptium stand-in's runtime.
  EXPECT_EQ(argv[0].rfind((world.data_dir() / "runtimes" / "17").string(), 0), 0u) << argv[0];
  bool runtime_fetched = false;
  for (const auto& request : world.requests("adoptium")) {
    if (request.value("url", "").starts_with("/binary/")) {
      runtime_fetched = true;
    }
  }
  EXPECT_TRUE(runtime_fetched) << world.requests("adoptium").dump();
  std::string classpath;
  for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
    if (argv[i] == "-cp" || argv[i] == "-classpath") classpath = argv[i + 1];
  }
  const auto entries = split(classpath, ':');
  ASSERT_FALSE(entries.empty()) << test::read_file(instance / "launch-cmdline.txt");
  bool loader = false;
  for (const auto& entry : entries) {
    EXPECT_TRUE(fs::is_regular_file(entry)) << entry;
    if (entry.find("fabric-loader") != std::string::npos) loader = true;
  }
  EXPECT_TRUE(loader) << classpath;
  EXPECT_TRUE(fs::is_regular_file(instance / "natives" / "liblwjgl64.so"));
  EXPECT_FALSE(fs::is_empty(instance / "assets" / "indexes"));
  EXPECT_FALSE(fs::is_empty(instance / "assets" / "objects"));
  std::set<std::string> mods;
  for (const auto& entry : fs::directory_iterator(instance / "mods")) mods.insert(entry.path().filename().string());
  EXPECT_EQ(mods.size(), 2u);
  for (const auto& request : world.requests("modrinth")) {
    const std::string url = request.value("url", "");
    if (url.ends_with(".jar")) {
      EXPECT_TRUE(mods.contains(percent_decoded(url.substr(url.rfind('/') + 1)))) << url;
    }
  }

  // servers.dat holds the server, read back with a real NBT reader.
  auto [nbt_status, nbt_out] = test::run_process(
      {"node", (test::source_dir() / "tests" / "screens" / "read_nbt.mjs").string(), (instance / "servers.dat").string()});
  ASSERT_EQ(nbt_status, 0) << nbt_out;
  json servers = json::parse(nbt_out).at("value").at("servers");
  ASSERT_EQ(servers.size(), 1u) << nbt_out;
  EXPECT_EQ(servers[0].at("name"), "Alpha pack");
  // The manifest's address names the default port, which the game's list leaves out.
  EXPECT_EQ(servers[0].at("ip"), "127.0.0.1");

  // 5. The session view: the game's lines live and classified.
  EXPECT_EQ(world.text_of(".log-live"), " · live");
  std::map<std::string, std::string> shown;
  std::vector<std::string> shown_order;
  for (const auto& line : play.run(kConsoleLines)) {
    shown[line[0].get<std::string>()] = line[1].get<std::string>();
    shown_order.push_back(line[0].get<std::string>());
  }
  EXPECT_EQ(shown["game line 1"], "log-line is-info");
  for (const auto& [text, classes] : shown) {
    if (text.starts_with("game stderr: ") || text.starts_with("main=")) {
      EXPECT_EQ(classes, "log-line is-info") << text;
    }
  }
  EXPECT_EQ(shown["[Render thread/WARN]: stand-in warning"], "log-line is-warn");
  EXPECT_EQ(shown["[Render thread/ERROR]: stand-in error"], "log-line is-error");
  EXPECT_EQ(shown["java.lang.IllegalStateException: stand-in failure"], "log-line is-error");
  EXPECT_EQ(shown["\tat playroad.GameReport.linger(GameReport.java)"], "log-line is-error");
  EXPECT_THAT(shown_order, Contains(testing::StartsWith("classpath-ok entries=")));
  world.keep_screenshot("road-5-session");
  // The per-game log holds the same lines.
  const auto logged = split(test::read_file(instance / "logs" / std::string(launch::kGameLogName)), '\n');
  EXPECT_THAT(logged, IsSupersetOf(shown_order));
  json library = world.library_file();
  ASSERT_EQ(library.size(), 1u) << library.dump();
  EXPECT_EQ(library[0].value("installedHash", ""), "alpha-pack-3");
  EXPECT_GT(library[0].value("lastPlayedAt", std::int64_t{0}), 1);
  ASSERT_FALSE(game_processes(instance).empty());
  stop_the_game(world, instance);
  world.keep_screenshot("road-5-stopped");

  // 6. The system Java this time; a second Play downloads nothing and the game runs again.
  play.click_button("Back to library");
  world.wait_for_screen("library");
  play.click_button("Settings");
  world.wait_for_screen("settings");
  play.click_button("System");
  ASSERT_TRUE(test::eventually([&] { return world.settings_file().value("javaRuntime", "") == "system"; }));
  clear_file_downloads(world);
  play.click_button("Servers");
  world.wait_for_screen("library");
  play.click_button("Play");
  play.wait_for("return document.querySelector('.fl-eyebrow')?.textContent === 'Now playing';");
  EXPECT_EQ(file_downloads(world), std::vector<std::string>{});
  play.click_button("View logs");
  play.wait_for("return [...document.querySelectorAll('.log-line')].some((line) => line.textContent === 'game waiting');");
  // The system Java this time (the command line is the new game's once it waits).
  EXPECT_EQ(split(test::read_file(instance / "launch-cmdline.txt"), '\0').at(0), "java");
  world.keep_screenshot("road-6-second-play");
  stop_the_game(world, instance);

  // 7. A second start of the program with a deep link hands it to the first, which opens the
  // confirm screen for the loadout.
  hand_over(play_link(kLoadout, origin));
  world.wait_for_screen("confirm");
  world.wait_for_text(".cf-title", "Alpha pack");
  EXPECT_EQ(world.text_of(".cf-host"), origin.substr(origin.find("://") + 3));
  world.keep_screenshot("road-7-deep-link");
  world.stop();
}

}  // namespace
}  // namespace vantor::screens
