#include "screens/screen_world.hpp"

#include "keyring/secret_service_control.hpp"
#include "play_road/play_fixtures.hpp"
#include "vantor/build_settings.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vantor::screens {

namespace {

// The test build's fixed ports; the linked server and the file host on free ones.
const std::vector<std::string> kServices = {
    "maker:27100",    "identity:27101",   "xboxlive:27102", "xsts:27103", "minecraft:27104",
    "modrinth:27112", "curseforge:27113", "files",          "linked-server:0:http",
};

// Every access token of the identity stand-in is the one the Xbox Live stand-in accepts, so a
// remembered sign-in runs the whole chain to the profile.
const json kServiceOptions = {{"microsoftAccessToken", "ms-at"}};

// The stand-ins, in the order they were put into their first state by `wipe`.
const std::vector<std::string> kResettable = {"maker", "xboxlive", "xsts", "minecraft", "modrinth", "curseforge",
                                              "linked"};

// The game content on the test build's fixed ports (two of each kind: metadata and files), by the
// names tests use; the proxy on a free port.
const std::vector<std::pair<std::string, int>> kGameServices = {
    {"mojang", 27105}, {"mojang-assets", 27106}, {"fabric", 27107}, {"fabric-maven", 27109}, {"adoptium", 27114}};

// The stand-ins whose downloads a test counts, put back by `wipe` with the rest.
const std::vector<std::string> kGameLogged = {"mojang", "mojang-assets", "fabric", "fabric-maven", "adoptium"};

// A Java 17 runtime as Adoptium ships one: a gzip-compressed tar with one top directory holding
// bin/java. Made once per build directory with jlink from the machine's own JDK.
fs::path jlink_runtime(const fs::path& dir) {
  // The archive is cached in `dir`. A later run reuses it as soon as it exists, so it is only ever
  // created by the rename below, once jlink and tar have both succeeded.
  fs::path archive = dir / "jre-17.tar.gz";
  if (fs::exists(archive)) return archive;
  fs::path work = dir / "work";
  // Clears leftovers of an earlier run that stopped partway, so jlink writes into a fresh
  // directory.
  fs::remove_all(work);
  fs::create_directories(work);
  auto [linked, link_output] =
      test::run_process({"jlink", "--add-modules", "java.base", "--output", (work / "jdk-17-jre").string(),
                         "--strip-debug", "--no-header-files", "--no-man-pages"});
  if (linked != 0) throw std::runtime_error("jlink failed: " + link_output);
  fs::path partial = dir / "jre-17.tar.gz.part";
  auto [packed, pack_output] =
      test::run_process({"tar", "-C", work.string(), "-czf", partial.string(), "jdk-17-jre"});
  if (packed != 0) throw std::runtime_error("tar failed: " + pack_output);
  // tar writes to a `.part` name first, so a run interrupted mid-pack leaves no file that the
  // check above would take as a finished archive.
  fs::rename(partial, archive);
  fs::remove_all(work);
  return archive;
}

// Function-local static, so the world outlives every test and is destroyed only through `reset`.
std::unique_ptr<ScreenWorld>& instance() {
  static std::unique_ptr<ScreenWorld> world;
  return world;
}

class ScreenWorldEnvironment : public testing::Environment {
 public:
  // Destroying the world runs its destructor, which stops any running program before the test
  // binary exits.
  void TearDown() override { instance().reset(); }
};

// Registered during static initialisation; gtest owns the environment and calls its TearDown after
// all tests.
[[maybe_unused]] testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new ScreenWorldEnvironment);

// The log holds each call's lines followed by a line "---". For example, "a\nb\n---\nc\n---\n"
// gives {{a,b},{c}}. Text after the last newline is ignored, and the lines of a call with no
// closing "---" are dropped.
std::vector<std::vector<std::string>> read_calls(const fs::path& log) {
  std::vector<std::vector<std::string>> calls;
  if (!fs::exists(log)) return calls;
  std::vector<std::string> current;
  const std::string text = test::read_file(log);
  for (std::size_t at = 0; at < text.size();) {
    auto nl = text.find('\n', at);
    if (nl == std::string::npos) break;
    std::string line = text.substr(at, nl - at);
    at = nl + 1;
    if (line == "---") {
      calls.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(std::move(line));
    }
  }
  return calls;
}

json read_json_file(const fs::path& path) {
  // A missing file reads as JSON null rather than an error, which is why callers such as
  // `type_jvm_args` check `is_object`.
  if (!fs::exists(path)) return nullptr;
  return json::parse(test::read_file(path));
}

}  // namespace

ScreenWorld& ScreenWorld::get() {
  auto& world = instance();
  // Built lazily, so every test in the binary shares one world and the services it started.
  if (!world) world.reset(new ScreenWorld());
  return *world;
}

ScreenWorld::ScreenWorld()
    : xdg_open_(std::make_unique<test::FakeXdgOpen>()),
      services_(std::make_unique<test::Services>(kServices, kServiceOptions)) {}

// Exceptions are only reported here, since a destructor that throws would terminate the program.
ScreenWorld::~ScreenWorld() {
  try {
    stop();
  } catch (const std::exception& e) {
    std::cerr << "screen world: " << e.what() << "\n";
  }
}

e2e::LauncherSession& ScreenWorld::start(const Start& options) {
  // Any running program is stopped first, so each call leaves exactly one session.
  stop();
  e2e::LauncherSession::Options launch;
  launch.args = options.args;
  launch.script_timeout = options.script_timeout;
  launch.env = test::own_home_env(root_.path());
  launch.env["XDG_CONFIG_HOME"] = (root_.path() / "config").string();
  launch.env["SSL_CERT_FILE"] = test::test_ca_file().string();
  if (game_) {
    const std::string proxy = url("cdn-proxy");
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) launch.env[name] = proxy;
    for (const char* name : {"no_proxy", "NO_PROXY"}) launch.env[name] = "127.0.0.1,localhost";
  }
  // The screens keep screenshots, and the driver's screenshot of a still page drawn without
  // compositing (the launcher's choice on a machine without a GPU) never comes.
  if (options.screenshots) launch.env["WEBKIT_FORCE_COMPOSITING_MODE"] = "1";
  // A value of 0 or less sets nothing.
  if (options.stall_seconds > 0) launch.env["VANTOR_TEST_HTTP_STALL_SECONDS"] = std::to_string(options.stall_seconds);
  session_ = e2e::LauncherSession::start(launch);
  // The root has drawn its frame and the sign-in check has answered.
  session_->wait_for(
      "const root = document.querySelector('#root .lw-win');"
      "return root !== null && root.getAttribute('data-screen') !== 'splash';");
  return *session_;
}

e2e::LauncherSession& ScreenWorld::session() {
  if (!session_) throw std::runtime_error("the program is not running (call start first)");
  return *session_;
}

void ScreenWorld::stop() {
  if (!session_) return;
  // The pid is taken before `reset`, because the session object is gone afterwards.
  const pid_t pid = session_->launcher_pid();
  session_.reset();
  // The program saves its cookie jar and releases its bus name on the way out; wait for it, so the
  // next start is a first instance again.
  if (pid > 0 && !test::eventually([&] { return kill(pid, 0) != 0; }, std::chrono::seconds(20))) {
    // A program stuck on its way out keeps its bus name, and every later start would hand its
    // arguments over to it instead of opening a window.
    kill(pid, SIGKILL);
    test::eventually([&] { return kill(pid, 0) != 0; }, std::chrono::seconds(10));
  }
}

void ScreenWorld::wipe() {
  // Stopping first means the program is not running while its data, cache and keyring entries are
  // removed underneath it.
  stop();
  for (const char* dir : {"data", "cache"}) fs::remove_all(root_.path() / dir);
  for (const char* account : {"microsoft-refresh-token", "vantor-sessions"}) {
    test::run_process({"secret-tool", "clear", "service", std::string(settings::kAppId), "account", account});
  }
  call("identity", "DELETE", "/__script");
  for (const auto& service : kResettable) call(service, "POST", "/__reset", json::object());
  for (const auto& service : {"maker", "identity", "modrinth", "curseforge", "linked"}) clear_requests(service);
  if (game_) {
    for (const auto& service : kGameLogged) clear_requests(service);
    call("mojang", "DELETE", "/__artifacts");
    call("cdn-proxy", "DELETE", "/__tunnels");
  }
  // `fs::remove` on a missing file returns false without throwing, so a wipe without any xdg-open
  // calls still succeeds.
  fs::remove(xdg_open_->log());
}

void ScreenWorld::add_game_content(const json& extra) {
  // Idempotent: later calls, with any `extra`, keep the services of the first.
  if (game_) return;
  fs::path dir = test::build_dir() / "tests" / "screens" / "game";
  game_files_ = test::build_play_fixtures(dir / "fixtures");
  fs::path runtime = jlink_runtime(dir);
  json options = {{"mojangRoot", (game_files_ / "mojang").string()},
                  {"fabricRoot", (game_files_ / "fabric").string()},
                  {"root", runtime.parent_path().string()},
                  {"runtimes", {{"17", {{"file", runtime.filename().string()},
                                        {"name", "OpenJDK17U-jre_x64_linux_hotspot_17.tar.gz"}}}}}};
  // `update` replaces top-level keys, so `extra` can override any of the defaults above.
  options.update(extra);
  std::vector<std::string> specs;
  // Each name maps to its kind's service: ("fabric-maven", 27109) becomes "fabric:27109", and
  // ("mojang-assets", 27106) becomes "mojang:27106".
  for (const auto& [name, port] : kGameServices) {
    specs.push_back((name.starts_with("mojang") ? "mojang:" : name.starts_with("fabric") ? "fabric:" : "adoptium:") +
                    std::to_string(port));
  }
  specs.push_back("cdn-proxy:0:http");
  game_ = std::make_unique<test::Services>(specs, options);
}

fs::path ScreenWorld::game_files() const { return game_files_; }

void ScreenWorld::remember_sign_in() {
  auto [status, out] = test::run_process(
      {"sh", "-c",
       "printf %s remembered-refresh-token | secret-tool store --label='Vantor Launcher' service '" +
           std::string(settings::kAppId) + "' account microsoft-refresh-token"});
  // Throws so that a test expecting a remembered sign-in does not go on without one.
  if (status != 0) throw std::runtime_error("secret-tool store failed: " + out);
}

fs::path ScreenWorld::data_dir() const { return root_.path() / "data" / settings::kAppId; }

json ScreenWorld::settings_file() const { return read_json_file(data_dir() / "settings.json"); }
json ScreenWorld::library_file() const { return read_json_file(data_dir() / "library.json"); }

bool ScreenWorld::type_jvm_args(const std::string& args) {
  session().type(".set-jvm-field input", args);
  // True only once settings.json holds exactly `args`, which shows the program saved the typed
  // value and not just the field.
  return test::eventually([&] {
    json file = settings_file();
    return file.is_object() && file.value("jvmArgs", "") == args;
  });
}

bool ScreenWorld::type_jvm_args_from_the_library(const std::string& args) {
  session().click_button("Settings");
  wait_for_screen("settings");
  // The result is kept while the test navigates back, so the library screen is reached even when
  // the save did not show.
  const bool typed = type_jvm_args(args);
  session().click_button("Servers");
  wait_for_screen("library");
  return typed;
}

std::optional<std::string> ScreenWorld::keyring_entry(const std::string& account) const {
  return test::secret_tool_lookup(account);
}

std::vector<std::vector<std::string>> ScreenWorld::xdg_open_calls() const { return read_calls(xdg_open_->log()); }

std::string ScreenWorld::screen() {
  json value = session().run(
      "const root = document.querySelector('#root .lw-win'); return root ? root.getAttribute('data-screen') : null;");
  // Returns an empty string when there is no root window, or when it has no screen attribute.
  return value.is_string() ? value.get<std::string>() : std::string();
}

void ScreenWorld::wait_for_screen(const std::string& screen) {
  try {
    // The screen name is passed as a script argument rather than spliced into the script text.
    session().wait_for("const root = document.querySelector('#root .lw-win');"
                       "return root !== null && root.getAttribute('data-screen') === arguments[0];",
                       std::chrono::milliseconds(50), json::array({screen}));
  } catch (const std::exception&) {
    // Rethrown with the screen actually shown, which the original timeout message lacks.
    throw std::runtime_error("the screen \"" + screen + "\" did not appear; shown: \"" + this->screen() + "\"");
  }
}

fs::path ScreenWorld::artifacts_dir() {
  const char* dir = std::getenv("VANTOR_TEST_ARTIFACTS");
  // An unset or empty VANTOR_TEST_ARTIFACTS falls back to the build directory.
  fs::path path = dir != nullptr && *dir != '\0' ? fs::path(dir) : test::build_dir() / "artifacts";
  path /= "screens";
  fs::create_directories(path);
  return path;
}

std::string ScreenWorld::text_of(const std::string& selector) { return screens::text_of(session(), selector); }

void ScreenWorld::wait_for_text(const std::string& selector, const std::string& text) {
  screens::wait_for_text(session(), selector, text);
}

void ScreenWorld::keep_screenshot(const std::string& name) {
  // The web view's snapshot shows the last painted frame; after two animation frames that is the
  // page as it stands.
  session().run("return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));");
  test::write_file(artifacts_dir() / (name + ".png"), session().screenshot_png());
}

std::string ScreenWorld::key(const std::string& service) const {
  // "linked" is the short name tests use for the spec "linked-server:http" given to the services.
  return service == "linked" ? "linked-server:http" : service;
}

std::string ScreenWorld::url(const std::string& service) const {
  for (const auto& [name, port] : kGameServices) {
    if (name == service && game_) return "https://127.0.0.1:" + std::to_string(port);
  }
  if (service == "cdn-proxy" && game_) return game_->url("cdn-proxy:http");
  return services_->url(key(service));
}

std::string ScreenWorld::linked_origin() const {
  std::string origin = url("linked");
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

void ScreenWorld::list_alpha_on_the_linked_server() {
  json listing = call("maker", "GET", "/api/directory");
  // The first directory entry is pointed at the linked server. The added entry has an empty
  // publicUrl, so browse lists at least one server with no loadout to offer.
  listing["vantors"][0]["publicUrl"] = linked_origin();
  listing["vantors"].push_back({{"id", "dune"},
                                {"name", "Dune Reach"},
                                {"vibe", "Desert survival"},
                                {"serverLocation", {{"region", "oce"}, {"locality", "Sydney"}, {"countryCode", "AU"}}},
                                {"lat", -33.87},
                                {"lon", 151.21},
                                {"online", 2},
                                {"cap", 10},
                                {"joinPolicy", "open"},
                                {"lastIngestNode", nullptr},
                                {"publicUrl", ""},
                                {"mcAddress", ""},
                                {"mcVersion", ""},
                                {"color", "#c97a46"}});
  call("maker", "PUT", "/__directory", listing);
}

json ScreenWorld::requests(const std::string& service) const { return call(service, "GET", "/__requests"); }

void ScreenWorld::clear_requests(const std::string& service) const { call(service, "DELETE", "/__requests"); }

json ScreenWorld::call(const std::string& service, const std::string& method, const std::string& path,
                       const json& body) const {
  return test::stand_in_call(url(service), method, path, body);
}

std::string text_of(e2e::LauncherSession& session, const std::string& selector) {
  json value = session.run("return document.querySelector(arguments[0])?.textContent ?? null;", json::array({selector}));
  // A missing element reads as "(none)", a text that tests compare against.
  return value.is_string() ? value.get<std::string>() : std::string("(none)");
}

json texts_of(e2e::LauncherSession& session, const std::string& selector) {
  return session.run("return [...document.querySelectorAll(arguments[0])].map((el) => el.textContent);",
                     json::array({selector}));
}

void wait_for_text(e2e::LauncherSession& session, const std::string& selector, const std::string& text) {
  try {
    session.wait_for("return document.querySelector(arguments[0])?.textContent === arguments[1];",
                     std::chrono::milliseconds(50), json::array({selector, text}));
  } catch (const std::exception&) {
    // The message includes the current text, read after the wait has failed.
    throw std::runtime_error(selector + " did not read \"" + text + "\"; it reads \"" + text_of(session, selector) + "\"");
  }
}

std::vector<int> game_processes(const fs::path& instance) {
  std::vector<int> pids;
  // Only the numeric entries of /proc are processes. Each one's cmdline holds its arguments
  // separated by NUL, and the search runs across all of them.
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline;
    try {
      std::ifstream in(entry.path() / "cmdline", std::ios::binary);
      cmdline.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      continue;  // the process ended while its command line was read
    }
    if (cmdline.find("playroad") != std::string::npos && cmdline.find(instance.string()) != std::string::npos) {
      pids.push_back(std::stoi(name));
    }
  }
  return pids;
}

void stop_the_game(ScreenWorld& world, const fs::path& instance) {
  world.session().click_button("Stop game");
  world.wait_for_text(".fl-eyebrow", "Session ended");
  EXPECT_EQ(world.text_of(".session-chip"), "Not running");
  // The game may take a moment to exit after the screen reports the session ended, so the check
  // polls for up to 20 seconds.
  EXPECT_TRUE(test::eventually([&] { return game_processes(instance).empty(); }, std::chrono::seconds(20)))
      << "the game still runs after \"Stop game\"";
}

void install_and_play(ScreenWorld& world) {
  auto& session = world.session();
  session.click_button("Browse");
  world.wait_for_screen("browse");
  session.click("[data-server='alpha']");
  world.wait_for_text(".bd-name", "Alpha Server");
  session.click_button("Install & Play");
  world.wait_for_screen("confirm");
  // The second "Install & Play" click waits until the confirm screen enables its button, so the
  // click is not lost.
  session.wait_for("return document.querySelector('.cf-actions .btn-primary')?.disabled === false;");
  session.click_button("Install & Play");
  world.wait_for_screen("launching");
}

std::string play_link(const std::string& loadout, const std::string& origin) {
  std::string host;
  for (unsigned char c : origin) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      host += static_cast<char>(c);
    } else {
      host += fmt::format("%{:02X}", c);
    }
  }
  return "vantor://play/" + loadout + "?host=" + host;
}

void hand_over(const std::string& link) {
  // Runs a second copy of the program, which is expected to pass the link to the running one and
  // exit with status 0.
  auto [status, output] = test::run_process({std::getenv("VANTOR_LAUNCHER"), link});
  EXPECT_EQ(status, 0) << output;
}

void write_library_of_one(ScreenWorld& world, const std::string& loadout, const std::string& origin, const std::string& name,
                          const std::string& installed_hash) {
  json entry = {{"loadoutId", loadout},
                {"vantorOrigin", origin},
                {"name", name},
                {"summary", nullptr},
                {"loader", "fabric"},
                {"mcVersion", "1.20.1"},
                {"lastPlayedAt", 1700000000000LL}};
  // An empty hash leaves the key out, so the entry reads as never installed.
  if (!installed_hash.empty()) entry["installedHash"] = installed_hash;
  fs::create_directories(world.data_dir());
  // Overwrites any existing library with this single entry.
  test::write_file(world.data_dir() / "library.json", json::array({entry}).dump(2));
}

void keep_screenshots_at_player_sizes(ScreenWorld& world, const std::string& name, const std::string& in_sight) {
  auto& session = world.session();
  const auto resize = [&](int width, int height) {
    session.set_window_size(width, height);
    // The wait lasts until the page itself reports the new size, so each screenshot is taken at
    // that size.
    session.wait_for("return innerWidth === arguments[0] && innerHeight === arguments[1];", std::chrono::milliseconds(50),
                     json::array({width, height}));
  };
  // The largest last: it is larger than the suite's display, and the first frame after shrinking
  // back from it may still be its own.
  for (const auto& [width, height] : {std::pair{880, 600}, std::pair{1040, 720}, std::pair{1920, 1080}}) {
    resize(width, height);
    if (!in_sight.empty()) {
      // Scrolls the named element into view at each size, since the layout changes with the
      // window.
      session.run("document.querySelector(arguments[0])?.scrollIntoView({block: 'center'}); return true;",
                  json::array({in_sight}));
    }
    world.keep_screenshot(fmt::format("{}-{}x{}", name, width, height));
  }
  // Leaves the window at the middle size for the test's later steps.
  resize(1040, 720);
}

json artifact_counts(const ScreenWorld& world) { return world.call("mojang", "GET", "/__artifacts"); }

std::string without_trailing_slash(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

std::string host_of(const std::string& origin) { return origin.substr(origin.find("://") + 3); }

}  // namespace vantor::screens
