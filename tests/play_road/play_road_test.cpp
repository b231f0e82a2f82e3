// The road of one Play, end to end: the page's install-and-launch pipeline (runInstallAndLaunch
// with the ports of createLaunchPorts over the real bridge) inside the real program, against
// stand-ins of Mojang, Fabric and the Forge and NeoForge repositories on their test-build ports
// and a linked server, with the machine's own java starting stand-in game clients and installers
// built at test time (java/). One program serves the whole suite; each test uses loadouts of its
// own.
//
// Nothing may leave loopback: the program runs with a proxy that refuses every connection for any
// host but 127.0.0.1 and localhost, so a download addressed elsewhere fails instead of going out.

#include "e2e/webdriver_client.hpp"
#include "play_road/play_fixtures.hpp"
#include "support/test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vantor {
namespace {

namespace fs = std::filesystem;
using e2e::LauncherSession;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// The player's Minecraft services token: it may reach the game's command line and nothing else.
constexpr const char* kAccessToken = "mcat-play-road-5f0c9e71d2";

constexpr int kMojangMeta = 27105;
constexpr int kMojangAssets = 27106;
constexpr int kFabricMeta = 27107;
constexpr int kFabricMaven = 27109;
constexpr int kForgeMaven = 27110;
constexpr int kNeoforgeMaven = 27111;
constexpr int kGameContentPorts[] = {kMojangMeta, kMojangAssets, kFabricMeta,
                                     kFabricMaven, kForgeMaven, kNeoforgeMaven};

std::string loopback(int port) { return "https://127.0.0.1:" + std::to_string(port); }

json identity() {
  return {{"username", "Steve"}, {"uuid", "8667ba71-b85a-4004-af54-457a9734eed7"}, {"accessToken", kAccessToken}};
}

// Faster JVM starts for the tiny clients, and one argument that must reach the JVM verbatim.
json launch_options() {
  return {{"maxMemoryMib", 512},
          {"extraJvmArgs", {"-Xshare:auto", "-XX:TieredStopAtLevel=1", "-Dplayroad.note=${version_name}"}}};
}

// What the whole suite shares: the fixture files, the stand-ins, one program.
struct Road {
  test::TempDir home;
  test::RefusingPort nowhere;
  // The program's own data, and the proxy that keeps it on loopback. Set in this process's
  // environment, which the driver and the program inherit, so nothing inherited can shadow them.
  std::vector<std::unique_ptr<test::ScopedEnv>> env;
  fs::path files;
  std::unique_ptr<test::Services> services;
  std::string linked;  // the linked server's origin
  std::unique_ptr<LauncherSession> session;

  Road() {
    auto set = [&](const std::string& name, std::string value) {
      env.push_back(std::make_unique<test::ScopedEnv>(name, std::move(value)));
    };
    for (const auto& [name, value] : test::own_home_env(home.path())) set(name, value);
    std::string proxy = "http://127.0.0.1:" + std::to_string(nowhere.port());
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) set(name, proxy);
    for (const char* name : {"no_proxy", "NO_PROXY"}) set(name, "127.0.0.1,localhost");

    files = test::build_play_fixtures(test::build_dir() / "tests" / "play_road" / "fixtures");
    json options = {{"mojangRoot", (files / "mojang").string()},
                    {"fabricRoot", (files / "fabric").string()},
                    {"forgeMavenRoot", (files / "forge-maven").string()},
                    // Long enough that the downloads overlap, so the bound on them is visible.
                    {"artifactDelayMs", 20},
                    {"legacyRelease", true}};
    services = std::make_unique<test::Services>(
        std::vector<std::string>{"mojang:27105", "mojang:27106", "fabric:27107", "fabric:27109", "forge-maven:27110",
                                 "forge-maven:27111", "linked-server:0:http"},
        options);
    linked = services->url("linked-server:http");

    LauncherSession::Options program;
    program.start_timeout *= test::kSanitizerSlowdown;
    program.script_timeout = std::chrono::seconds(120 * test::kSanitizerSlowdown);
    session = LauncherSession::start(program);
    session->wait_for("return window.__vantorTestHooks !== undefined;");
    session->run(test::read_file(test::source_dir() / "tests" / "play_road" / "page_driver.js"));
  }

  std::vector<std::string> logged_origins() const {
    std::vector<std::string> out;
    for (int port : kGameContentPorts) out.push_back(loopback(port));
    out.push_back(linked);
    return out;
  }

  json requests(const std::string& origin) const { return test::stand_in_call(origin, "GET", "/__requests"); }

  // Every test starts with empty logs, no downloads counted and every stand-in as configured.
  void reset() const {
    for (const auto& origin : logged_origins()) test::stand_in_call(origin, "DELETE", "/__requests");
    test::stand_in_call(loopback(kMojangMeta), "DELETE", "/__artifacts");
    for (int port : {kMojangMeta, kMojangAssets}) test::stand_in_call(loopback(port), "POST", "/__reset");
  }

  json play(const json& input) const {
    return session->run("return window.__playRoad.play(arguments[0]);", json::array({input}));
  }
};

Road* road = nullptr;

class RoadEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    try {
      road = new Road();
    } catch (const std::exception& failure) {
      GTEST_FAIL() << "the suite could not start: " << failure.what();
    }
  }
  void TearDown() override {
    delete road;
    road = nullptr;
  }
};

[[maybe_unused]] testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new RoadEnvironment);

// ---- Reading a run -------------------------------------------------------------------------

std::vector<std::string> phases(const json& run) {
  std::vector<std::string> out;
  for (const auto& report : run.at("progress")) {
    std::string phase = report.at("phase");
    if (out.empty() || out.back() != phase) out.push_back(phase);
  }
  return out;
}

std::vector<json> calls(const json& run, const std::string& command) {
  std::vector<json> out;
  for (const auto& call : run.at("calls")) {
    if (call.at("cmd") == command) out.push_back(call);
  }
  return out;
}

std::vector<json> fetched(const json& run) {
  std::vector<json> out;
  for (const auto& call : calls(run, "instance_fetch")) out.push_back(call.at("args").at("artifact"));
  return out;
}

std::set<std::string> fetched_paths(const json& run) {
  std::set<std::string> out;
  for (const auto& artifact : fetched(run)) out.insert(artifact.at("path").get<std::string>());
  return out;
}

std::size_t index_of_command(const json& run, const std::string& command) {
  const auto& all = run.at("calls");
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].at("cmd") == command) return i;
  }
  return all.size();
}

// The game's whole command line, as it wrote it from /proc/self/cmdline.
std::vector<std::string> command_line(const fs::path& instance) {
  std::string text = test::read_file(instance / "launch-cmdline.txt");
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  return out;
}

std::string after(const std::vector<std::string>& argv, const std::string& flag) {
  auto it = std::find(argv.begin(), argv.end(), flag);
  return it == argv.end() || it + 1 == argv.end() ? std::string() : *(it + 1);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1) {
    out.push_back(text.substr(start, end - start));
  }
  out.push_back(text.substr(start));
  return out;
}

std::vector<std::string> lines_of(const json& run, const std::string& stream) {
  std::vector<std::string> out;
  for (const auto& event : run.at("events")) {
    if (event.at("stream") == stream) out.push_back(event.at("line"));
  }
  return out;
}

std::vector<std::string> tail_of(const json& run) { return run.at("tail").get<std::vector<std::string>>(); }

// The artifact downloads a stand-in was asked for (GET of a file, not of a JSON answer).
std::vector<std::string> downloads_logged(const json& log) {
  std::vector<std::string> out;
  for (const auto& request : log) {
    std::string url = request.at("url");
    bool answer = url.ends_with(".json") || url.ends_with(".sha1") || url.starts_with("/v2/");
    if (request.at("method") == "GET" && !answer) out.push_back(url);
  }
  return out;
}

class PlayRoad : public testing::Test {
 protected:
  void SetUp() override {
    if (road == nullptr) GTEST_SKIP() << "the suite did not start";
    road->reset();
  }

  // On a failure, everything that tells why: the last run as the page saw it and what each
  // stand-in was asked.
  void TearDown() override {
    if (!HasFailure() || road == nullptr) return;
    std::string report = "last run: " + last_.dump(2) + "\n";
    for (const auto& origin : road->logged_origins()) {
      try {
        report += origin + " was asked: " + road->requests(origin).dump(1) + "\n";
      } catch (const std::exception& failure) {
        report += origin + ": " + failure.what() + "\n";
      }
    }
    std::fputs(report.c_str(), stdout);
  }

  json play(const json& input) {
    last_ = road->play(input);
    return last_;
  }

  json last_;
};

void expect_no_secret(const std::string& where, const std::string& text) {
  EXPECT_THAT(text, Not(HasSubstr(kAccessToken))) << "the access token appears in " << where;
}

// ---- Vanilla -------------------------------------------------------------------------------

json local_manifest(const std::string& loader, const std::string& mc, const std::string& loader_version) {
  return {{"name", "Road " + loader},
          {"summary", nullptr},
          {"mcVersion", mc},
          {"loader", loader},
          {"loaderVersion", loader_version},
          {"mods", json::array()},
          {"hash", "road-" + loader},
          {"serverAddress", "127.0.0.1:25565"}};
}

TEST_F(PlayRoad, VanillaInstallsEveryFileOnceStartsTheGameAndKeepsTheTokenOnItsCommandLine) {
  json target = {{"vantorOrigin", road->linked}, {"loadoutId", "road-vanilla"}};
  road->session->run("window.__playRoad.remember(arguments[0], arguments[1]);",
                     json::array({target, local_manifest("vanilla", "1.20.1", "")}));

  json first = play({{"target", target}, {"identity", identity()}, {"options", launch_options()}});
  ASSERT_FALSE(first.contains("error")) << first["error"].dump();
  fs::path instance = first.at("instanceDir").get<std::string>();

  EXPECT_THAT(phases(first), ElementsAre("resolve", "plan", "download", "java", "spawn", "done"));
  // The locally built loadout is answered without asking the server.
  EXPECT_TRUE(road->requests(road->linked).empty());

  // Every file of the version once, in at most eight downloads at a time, each with its digest,
  // each complete on disk; the macOS and Windows libraries never.
  auto artifacts = fetched(first);
  std::map<std::string, int> kinds;
  for (const auto& artifact : artifacts) {
    kinds[artifact.at("kind")] += 1;
    std::string path = artifact.at("path");
    EXPECT_EQ(artifact.value("sha1", "").size(), 40u) << path;
    EXPECT_EQ(fs::file_size(instance / path), artifact.at("sizeBytes").get<std::uintmax_t>()) << path;
    EXPECT_THAT(path, Not(HasSubstr("osx"))) << path;
    EXPECT_THAT(path, Not(HasSubstr("windows"))) << path;
    EXPECT_THAT(path, Not(HasSubstr("objc"))) << path;
  }
  // client; logging, LWJGL 3 and the LWJGL 2 jar; the two natives jars; the log configuration,
  // the index and its nineteen distinct objects (twenty names).
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"client", 1}, {"library", 3}, {"natives", 2}, {"asset", 21}}));
  EXPECT_EQ(fetched_paths(first).size(), artifacts.size()) << "a file was fetched twice";
  std::uint64_t planned_bytes = 0;
  for (const auto& artifact : artifacts) planned_bytes += artifact.at("sizeBytes").get<std::uint64_t>();
  for (const auto& report : first.at("progress")) {
    if (report.at("phase") == "java") {
      EXPECT_EQ(report.at("completedBytes"), planned_bytes);
      EXPECT_EQ(report.at("totalBytes"), planned_bytes);
    }
  }
  EXPECT_EQ(first.at("maxPending"), 8);
  auto logged = downloads_logged(road->requests(loopback(kMojangMeta)));
  auto logged_assets = downloads_logged(road->requests(loopback(kMojangAssets)));
  EXPECT_EQ(logged.size(), 7u);
  EXPECT_EQ(logged_assets.size(), 19u) << "asset objects come from the asset store";
  json downloads = test::stand_in_call(loopback(kMojangMeta), "GET", "/__artifacts");
  EXPECT_EQ(downloads.at("served"), 26);
  EXPECT_GE(downloads.at("peakInFlight"), 1);
  EXPECT_LE(downloads.at("peakInFlight"), 8);
  EXPECT_EQ(test::read_file(instance / "client.jar"), test::read_file(road->files / "mojang" / "client.jar"));

  // Natives of both LWJGL generations unpacked, their META-INF not.
  EXPECT_TRUE(fs::is_regular_file(instance / "natives/linux/x64/org/lwjgl/liblwjgl.so"));
  EXPECT_TRUE(fs::is_regular_file(instance / "natives/liblwjgl64.so"));
  EXPECT_TRUE(fs::is_regular_file(instance / "natives/libopenal64.so"));
  EXPECT_FALSE(fs::exists(instance / "natives/META-INF"));

  // The system Java, then the game started with it.
  auto java = calls(first, "java_ensure");
  ASSERT_EQ(java.size(), 1u);
  EXPECT_EQ(java[0].at("args"), json({{"major", 17}, {"preferBundled", false}}));
  EXPECT_EQ(java[0].at("answer"), "java");
  auto spawn = calls(first, "launch_spawn");
  ASSERT_EQ(spawn.size(), 1u);
  const json& spec = spawn[0].at("args").at("spec");
  EXPECT_EQ(spec.at("javaPath"), "java");
  EXPECT_EQ(spec.at("mainClass"), "net.minecraft.client.main.Main");
  EXPECT_EQ(spec.at("gameDir"), instance.string());
  EXPECT_EQ(first.at("exitCode"), 0);

  auto argv = command_line(instance);
  ASSERT_GE(argv.size(), 3u);
  EXPECT_EQ(argv[0], "java");
  EXPECT_EQ(argv[1], "-Xmx512M") << "the memory limit comes first";
  auto classpath = split(after(argv, "-cp"), ':');
  EXPECT_EQ(classpath, spec.at("classpath").get<std::vector<std::string>>());
  EXPECT_EQ(classpath.back(), (instance / "client.jar").string());
  for (const auto& entry : classpath) EXPECT_TRUE(fs::is_regular_file(entry)) << entry;
  auto main = std::find(argv.begin(), argv.end(), "net.minecraft.client.main.Main");
  ASSERT_NE(main, argv.end());
  std::vector<std::string> jvm(argv.begin() + 1, main);
  EXPECT_THAT(jvm, Contains("-Djava.library.path=" + (instance / "natives").string()));
  EXPECT_THAT(jvm, Not(Contains("-XstartOnFirstThread")));
  EXPECT_EQ(jvm.back(), "-Dplayroad.note=${version_name}") << "the player's own arguments last, verbatim";
  // The version's log configuration, by its absolute path, after the version's own arguments and
  // before the player's; the game finds the very file the version file names.
  fs::path log_config = instance / "assets/log_configs/client-1.12.xml";
  auto planned_config = std::find_if(artifacts.begin(), artifacts.end(),
                                     [](const json& a) { return a.at("path") == "assets/log_configs/client-1.12.xml"; });
  ASSERT_NE(planned_config, artifacts.end());
  auto player_args = std::find(jvm.begin(), jvm.end(), "-Xshare:auto");
  ASSERT_NE(player_args, jvm.begin());
  EXPECT_EQ(*(player_args - 1), "-Dlog4j.configurationFile=" + log_config.string());
  std::vector<std::string> game(main + 1, argv.end());
  EXPECT_EQ(after(game, "--username"), "Steve");
  EXPECT_EQ(after(game, "--version"), "1.20.1");
  EXPECT_EQ(after(game, "--gameDir"), instance.string());
  EXPECT_EQ(after(game, "--assetIndex"), "5");
  EXPECT_EQ(after(game, "--accessToken"), kAccessToken);
  EXPECT_EQ(after(game, "--quickPlayMultiplayer"), "127.0.0.1");
  EXPECT_THAT(game, Not(Contains("--demo")));
  EXPECT_EQ(std::count(argv.begin(), argv.end(), kAccessToken), 1);

  // The game's own lines: in the tail, in the events of its launch, in its log file.
  auto out = lines_of(first, "stdout");
  EXPECT_THAT(out, Contains("main=net.minecraft.client.main.Main"));
  EXPECT_THAT(out, Contains("classpath-ok entries=" + std::to_string(classpath.size())));
  EXPECT_THAT(out, Contains("native=liblwjgl64.so"));
  EXPECT_THAT(out, Contains("log-config=" + log_config.string() + " sha1=" + planned_config->at("sha1").get<std::string>()));
  EXPECT_THAT(out, Contains("arg=(access token)"));
  EXPECT_EQ(out.back(), "game-end");
  EXPECT_THAT(lines_of(first, "stderr"), ElementsAre("game stderr: net.minecraft.client.main.Main"));
  auto tail = tail_of(first);
  EXPECT_EQ(tail.size(), out.size() + 1);
  for (const auto& line : out) EXPECT_THAT(tail, Contains(line));
  std::string log = test::read_file(instance / "logs" / "vantor-launcher.log");
  EXPECT_THAT(log, HasSubstr("main=net.minecraft.client.main.Main\n"));
  EXPECT_THAT(log, HasSubstr("game stderr: net.minecraft.client.main.Main\n"));

  // The token went nowhere but the command line.
  expect_no_secret("a progress report", first.at("progress").dump());
  expect_no_secret("a launch-log event", first.at("events").dump());
  expect_no_secret("the log tail", first.at("tail").dump());
  expect_no_secret("the game's log file", log);
  for (const auto& origin : road->logged_origins()) {
    expect_no_secret(origin + "'s request log", road->requests(origin).dump());
  }

  // Nothing changed: nothing is fetched, the same game starts again.
  road->reset();
  json second = play({{"target", target}, {"identity", identity()}, {"options", launch_options()}});
  ASSERT_FALSE(second.contains("error")) << second["error"].dump();
  EXPECT_TRUE(fetched(second).empty());
  EXPECT_EQ(second.at("maxPending"), 0);
  EXPECT_THAT(phases(second), ElementsAre("resolve", "plan", "java", "spawn", "done"));
  for (const auto& report : second.at("progress")) EXPECT_EQ(report.at("totalBytes"), 0) << report.dump();
  EXPECT_TRUE(downloads_logged(road->requests(loopback(kMojangMeta))).empty());
  EXPECT_TRUE(downloads_logged(road->requests(loopback(kMojangAssets))).empty());
  EXPECT_EQ(second.at("exitCode"), 0);
  EXPECT_THAT(lines_of(second, "stdout"), Contains("main=net.minecraft.client.main.Main"));

  json console = road->session->run("return window.__playRoad.console;");
  expect_no_secret("the page's console", console.dump());
}

// ---- Assets of the oldest versions, read by name --------------------------------------------

TEST_F(PlayRoad, LegacyAssetsAreLaidOutByNameWhereTheGameReadsThem) {
  json target = {{"vantorOrigin", road->linked}, {"loadoutId", "road-legacy"}};
  road->session->run("window.__playRoad.remember(arguments[0], arguments[1]);",
                     json::array({target, local_manifest("vanilla", "1.7.2", "")}));
  auto looking_for = [](const std::string& asset) {
    json options = launch_options();
    options["extraJvmArgs"].push_back("-Dplayroad.asset=" + asset);
    return options;
  };

  // The game finds a sound of the index, under one of its two names, in the folder it was given.
  json first = play({{"target", target}, {"identity", identity()}, {"options", looking_for("sounds/damage/fallbig.ogg")}});
  ASSERT_FALSE(first.contains("error")) << first["error"].dump();
  fs::path instance = first.at("instanceDir").get<std::string>();
  fs::path by_name = instance / "assets" / "virtual" / "legacy";
  EXPECT_EQ(first.at("exitCode"), 0);
  EXPECT_THAT(lines_of(first, "stdout"), Contains("asset=" + (by_name / "sounds/damage/fallbig.ogg").string()));
  EXPECT_EQ(after(command_line(instance), "--assetsDir"), by_name.string());
  // Its log4j is one of those a chat message can take over: it gets its own configuration.
  EXPECT_THAT(lines_of(first, "stdout"),
              Contains(HasSubstr("log-config=" + (instance / "assets/log_configs/client-1.7.xml").string() + " sha1=")));

  // Every object of the index under each of its names, the same bytes as under its hash.
  json index = json::parse(test::read_file(instance / "assets" / "indexes" / "legacy.json"));
  ASSERT_TRUE(index.value("virtual", false));
  EXPECT_EQ(index.at("objects").size(), 7u);
  for (const auto& [name, object] : index.at("objects").items()) {
    std::string hash = object.at("hash");
    EXPECT_EQ(test::read_file(by_name / name), test::read_file(instance / "assets" / "objects" / hash.substr(0, 2) / hash))
        << name;
  }

  // Kept on the next start; and a name the index lacks is missing for the game too.
  road->reset();
  json second = play({{"target", target}, {"identity", identity()}, {"options", looking_for("sounds/not-in-the-index.ogg")}});
  ASSERT_FALSE(second.contains("error")) << second["error"].dump();
  EXPECT_TRUE(fetched(second).empty()) << second.at("calls").dump();
  EXPECT_EQ(second.at("exitCode"), 3);
  EXPECT_THAT(lines_of(second, "stdout"), Contains("asset-missing=" + (by_name / "sounds/not-in-the-index.ogg").string()));
}

// ---- Fabric from a linked server ------------------------------------------------------------

TEST_F(PlayRoad, FabricFromALinkedServerSendsTheSessionOnlyThereAndPrunesOnlyStaleMods) {
  json target = {{"vantorOrigin", road->linked}, {"loadoutId", "pack"}};
  std::string session = road->session->run("return window.__playRoad.link(arguments[0]);", json::array({road->linked}));
  json manifest = road->session->run("return window.__playRoad.manifest(arguments[0], arguments[1]);",
                                     json::array({target, session}));
  ASSERT_EQ(manifest.at("loader"), "fabric") << manifest.dump();

  // The pack's mods are on the Modrinth file host, which no test may reach: the player already has
  // them, at their sizes. Beside them an old build the pack no longer names, and the player's
  // settings of a mod.
  fs::path instance = road->session->invoke("instance_dir", {{"loadoutId", "pack"}}).value.get<std::string>();
  std::set<std::string> mods;
  for (const auto& mod : manifest.at("mods")) {
    std::string path = "mods/" + mod.at("fileName").get<std::string>();
    mods.insert(path);
    test::write_file(instance / path, std::string(mod.at("fileSizeBytes").get<std::size_t>(), 'm'));
  }
  test::write_file(instance / "mods/sodium-fabric-mc1.20.1-0.4.10.jar", "an older build");
  test::write_file(instance / "config/sodium-options.json", "{\"quality\": {\"weather_quality\": \"FANCY\"}}");
  road->reset();

  json first =
      play({{"target", target}, {"session", session}, {"identity", identity()}, {"options", launch_options()}});
  ASSERT_FALSE(first.contains("error")) << first["error"].dump();
  EXPECT_EQ(first.at("exitCode"), 0);
  EXPECT_THAT(lines_of(first, "stdout"), Contains("main=net.fabricmc.loader.impl.launch.knot.KnotClient"));

  // The stale build is removed before any download; the settings and the pack's mods stay.
  auto removed = calls(first, "instance_remove");
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].at("args").at("path"), "mods/sodium-fabric-mc1.20.1-0.4.10.jar");
  EXPECT_LT(index_of_command(first, "instance_remove"), index_of_command(first, "instance_fetch"));
  EXPECT_FALSE(fs::exists(instance / "mods/sodium-fabric-mc1.20.1-0.4.10.jar"));
  EXPECT_EQ(test::read_file(instance / "config/sodium-options.json"),
            "{\"quality\": {\"weather_quality\": \"FANCY\"}}");
  for (const auto& path : mods) {
    EXPECT_TRUE(fs::is_regular_file(instance / path)) << path;
    EXPECT_FALSE(fetched_paths(first).contains(path)) << path << " was fetched although the instance has it";
  }

  // The loader's libraries from the Fabric repository, the default one where the profile names
  // none; the mappings without a declared size too.
  std::map<std::string, json> loader;
  for (const auto& artifact : fetched(first)) {
    if (artifact.at("kind") == "loader") loader[artifact.at("path")] = artifact;
  }
  ASSERT_EQ(loader.size(), 3u);
  EXPECT_EQ(loader.at("libraries/net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar").at("url"),
            loopback(kFabricMaven) + "/net/fabricmc/fabric-loader/0.15.11/fabric-loader-0.15.11.jar");
  EXPECT_EQ(loader.at("libraries/net/fabricmc/intermediary/1.20.1/intermediary-1.20.1.jar").at("sizeBytes"), 0);
  EXPECT_EQ(downloads_logged(road->requests(loopback(kFabricMaven))).size(), 3u);
  EXPECT_LE(test::stand_in_call(loopback(kMojangMeta), "GET", "/__artifacts").at("peakInFlight"), 8);

  // The session token went with the manifest request, to the server, and nowhere else.
  json server_log = road->requests(road->linked);
  ASSERT_EQ(server_log.size(), 1u) << server_log.dump();
  EXPECT_EQ(server_log[0].at("url"), "/i/pack/manifest.json");
  EXPECT_EQ(server_log[0].at("headers").value("authorization", ""), "Bearer " + session);
  for (int port : kGameContentPorts) {
    for (const auto& request : road->requests(loopback(port))) {
      EXPECT_FALSE(request.at("headers").contains("authorization")) << loopback(port) << request.at("url");
    }
  }

  // The loader's main class, its libraries first on the class path, its JVM argument after the
  // version's; the server of the pack joined.
  auto argv = command_line(instance);
  auto classpath = split(after(argv, "-cp"), ':');
  ASSERT_FALSE(classpath.empty());
  EXPECT_EQ(classpath.front(), (instance / "libraries/org/ow2/asm/asm/9.6/asm-9.6.jar").string());
  for (const auto& entry : classpath) EXPECT_TRUE(fs::is_regular_file(entry)) << entry;
  auto main = std::find(argv.begin(), argv.end(), "net.fabricmc.loader.impl.launch.knot.KnotClient");
  ASSERT_NE(main, argv.end());
  auto emu = std::find(argv.begin(), main, "-DFabricMcEmu= net.minecraft.client.main.Main ");
  EXPECT_NE(emu, main);
  EXPECT_GT(emu, std::find(argv.begin(), main, "-cp"));
  EXPECT_EQ(after(argv, "--quickPlayMultiplayer"), "127.0.0.1");

  // Again, unchanged: no download (the mappings of unknown size included), no removal.
  road->reset();
  json second =
      play({{"target", target}, {"session", session}, {"identity", identity()}, {"options", launch_options()}});
  ASSERT_FALSE(second.contains("error")) << second["error"].dump();
  EXPECT_TRUE(fetched(second).empty()) << second.at("calls").dump();
  EXPECT_TRUE(calls(second, "instance_remove").empty());
  EXPECT_THAT(phases(second), ElementsAre("resolve", "plan", "java", "spawn", "done"));
  EXPECT_EQ(second.at("exitCode"), 0);
  EXPECT_TRUE(fs::exists(instance / "config/sodium-options.json"));
}

// ---- Forge and NeoForge -------------------------------------------------------------------

struct InstallerCase {
  const char* loader;
  const char* minecraft;
  const char* loader_version;
  const char* version_id;
  const char* installer_url;  // the official address, as both the page and the native side derive it
  const char* installer_path;
  const char* launch_target;
  int repository_port;
};

class InstallerLoaders : public PlayRoad, public testing::WithParamInterface<InstallerCase> {};

TEST_P(InstallerLoaders, RunTheirInstallerOnceAndStartTheMergedProfile) {
  const auto& c = GetParam();
  // One instance a row: two rows of one loader must not share an installer's runs.
  std::string loadout = std::string("road-") + c.loader + "-" + c.minecraft;
  std::replace(loadout.begin(), loadout.end(), '.', '-');
  json target = {{"vantorOrigin", road->linked}, {"loadoutId", loadout}};
  road->session->run("window.__playRoad.remember(arguments[0], arguments[1]);",
                     json::array({target, local_manifest(c.loader, c.minecraft, c.loader_version)}));

  json first = play({{"target", target}, {"identity", identity()}, {"options", launch_options()}});
  ASSERT_FALSE(first.contains("error")) << first["error"].dump();
  fs::path instance = first.at("instanceDir").get<std::string>();
  EXPECT_THAT(phases(first), ElementsAre("resolve", "plan", "download", "java", "loader", "spawn", "done"));
  for (const auto& report : first.at("progress")) {
    if (report.at("phase") == "loader") {
      EXPECT_EQ(report.at("detail"), c.version_id);
    }
  }

  // The installer the page derived from the repository setting: its digest and size asked of the
  // repository, the jar fetched into the instance, and the same address accepted natively.
  auto install = calls(first, "loader_install");
  ASSERT_EQ(install.size(), 1u);
  const json& spec = install[0].at("args").at("spec");
  EXPECT_EQ(spec.at("versionId"), c.version_id);
  EXPECT_EQ(spec.at("artifact").at("url"), c.installer_url);
  EXPECT_EQ(spec.at("artifact").at("path"), c.installer_path);
  EXPECT_EQ(spec.at("profilePath"), std::string("versions/") + c.version_id + "/" + c.version_id + ".json");
  EXPECT_EQ(spec.at("artifact").at("sizeBytes"), fs::file_size(instance / c.installer_path));
  EXPECT_EQ(install[0].at("args").at("javaPath"), "java");
  ASSERT_TRUE(install[0].contains("answer")) << install[0].dump();
  EXPECT_EQ(install[0].at("answer").at("id"), c.version_id);
  EXPECT_TRUE(fetched_paths(first).contains(c.installer_path));
  std::string repository = loopback(c.repository_port);
  std::vector<std::string> asked;
  for (const auto& request : road->requests(repository)) {
    asked.push_back(request.at("method").get<std::string>() + " " + request.at("url").get<std::string>());
  }
  std::string file = std::string(c.installer_url).substr(repository.size());
  EXPECT_THAT(asked, Contains("GET " + file + ".sha1"));
  EXPECT_THAT(asked, Contains("HEAD " + file));
  EXPECT_THAT(asked, Contains("GET " + file));

  // The installer ran once, with the launcher profile file it needs, into its log.
  EXPECT_EQ(test::read_file(instance / "installer-runs.txt"), "run\n");
  EXPECT_TRUE(fs::is_regular_file(instance / "launcher_profiles.json"));
  EXPECT_THAT(test::read_file(instance / "logs" / (std::string(c.loader) + "-installer.log")),
              HasSubstr(std::string("Successfully installed client profile ") + c.version_id));

  // What starts is the merged profile: its main class (found only in a library the installer
  // placed), its libraries first on the class path (the macOS one left out), its arguments after
  // the version's.
  EXPECT_EQ(first.at("exitCode"), 0);
  EXPECT_THAT(lines_of(first, "stdout"), Contains("main=cpw.mods.bootstraplauncher.BootstrapLauncher"));
  auto argv = command_line(instance);
  auto classpath = split(after(argv, "-cp"), ':');
  ASSERT_FALSE(classpath.empty());
  EXPECT_EQ(classpath.front(),
            (instance / "libraries/cpw/mods/bootstraplauncher/1.1.2/bootstraplauncher-1.1.2.jar").string());
  EXPECT_EQ(classpath.back(), (instance / "client.jar").string());
  for (const auto& entry : classpath) {
    EXPECT_TRUE(fs::is_regular_file(entry)) << entry;
    EXPECT_THAT(entry, Not(HasSubstr("macos")));
  }
  auto main = std::find(argv.begin(), argv.end(), "cpw.mods.bootstraplauncher.BootstrapLauncher");
  ASSERT_NE(main, argv.end());
  std::vector<std::string> jvm(argv.begin(), main);
  auto ignore =
      std::find_if(jvm.begin(), jvm.end(), [](const std::string& a) { return a.starts_with("-DignoreList="); });
  ASSERT_NE(ignore, jvm.end());
  EXPECT_THAT(*ignore, HasSubstr(std::string(",") + c.version_id + ".jar,client.jar"));
  EXPECT_EQ(after(argv, "--version"), c.version_id);
  EXPECT_EQ(after(argv, "--launchTarget"), c.launch_target);
  // The loader's profile keeps the game's log configuration.
  EXPECT_THAT(jvm, Contains("-Dlog4j.configurationFile=" + (instance / "assets/log_configs/client-1.12.xml").string()));
  EXPECT_THAT(lines_of(first, "stdout"), Contains(HasSubstr("log-config=" + (instance / "assets/log_configs/client-1.12.xml").string())));

  // Again: nothing fetched, the installed profile answered without running the installer.
  road->reset();
  json second = play({{"target", target}, {"identity", identity()}, {"options", launch_options()}});
  ASSERT_FALSE(second.contains("error")) << second["error"].dump();
  EXPECT_TRUE(fetched(second).empty()) << second.at("calls").dump();
  EXPECT_THAT(phases(second), ElementsAre("resolve", "plan", "java", "loader", "spawn", "done"));
  EXPECT_EQ(test::read_file(instance / "installer-runs.txt"), "run\n");
  EXPECT_EQ(second.at("exitCode"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InstallerLoaders,
    testing::Values(
        InstallerCase{
            "forge", "1.20.1", "47.2.0", "1.20.1-forge-47.2.0",
            "https://127.0.0.1:27110/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar",
            "installers/forge/forge-1.20.1-47.2.0-installer.jar", "forgeclient", kForgeMaven},
        // NeoForge's first line, for 1.20.1, published and installed under Forge's names.
        InstallerCase{
            "neoforge", "1.20.1", "1.20.1-47.1.106", "1.20.1-forge-47.1.106",
            "https://127.0.0.1:27111/releases/net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar",
            "installers/neoforge/forge-1.20.1-47.1.106-installer.jar", "forgeclient", kNeoforgeMaven},
        InstallerCase{
            "neoforge", "1.20.4", "20.4.237", "neoforge-20.4.237",
            "https://127.0.0.1:27111/releases/net/neoforged/neoforge/20.4.237/neoforge-20.4.237-installer.jar",
            "installers/neoforge/neoforge-20.4.237-installer.jar", "neoforgeclient", kNeoforgeMaven}),
    [](const auto& info) {
      std::string name = std::string(info.param.loader) + "_" + info.param.minecraft;
      std::replace(name.begin(), name.end(), '.', '_');
      return name;
    });

// An installer of the older kind (Forge for 1.6.4 to 1.12.2): the installer's own profile and
// universal jar, placed without running anything of it, its libraries fetched from the three
// repositories such a profile names, launchwrapper started with the tweaker.
TEST_F(PlayRoad, AnOlderForgeInstallerInstallsFromItsOwnProfileAndStartsLaunchwrapper) {
  // Named by its build number; the Forge repository publishes it with the suffix "-mc172".
  const std::string published = "1.7.2-10.12.2.1161-mc172";
  const std::string target_id = "1.7.2-Forge10.12.2.1161-mc172";
  const std::string forge_jar = "libraries/net/minecraftforge/forge/" + published + "/forge-" + published + ".jar";
  json target = {{"vantorOrigin", road->linked}, {"loadoutId", "road-forge-1-7-2"}};
  road->session->run("window.__playRoad.remember(arguments[0], arguments[1]);",
                     json::array({target, local_manifest("forge", "1.7.2", "10.12.2.1161")}));

  json first = play({{"target", target}, {"identity", identity()}, {"options", launch_options()}});
  ASSERT_FALSE(first.contains("error")) << first["error"].dump();
  fs::path instance = first.at("instanceDir").get<std::string>();

  // The page names no version id; the installer's own comes back.
  auto install = calls(first, "loader_install");
  ASSERT_EQ(install.size(), 1u);
  const json& spec = install[0].at("args").at("spec");
  EXPECT_EQ(spec.at("versionId"), "");
  EXPECT_EQ(spec.at("profilePath"), "");
  EXPECT_EQ(spec.at("artifact").at("url"),
            loopback(kForgeMaven) + "/net/minecraftforge/forge/" + published + "/forge-" + published + "-installer.jar");
  ASSERT_TRUE(install[0].contains("answer")) << install[0].dump();
  EXPECT_EQ(install[0].at("answer").at("id"), target_id);
  EXPECT_TRUE(fs::is_regular_file(instance / "versions" / target_id / (target_id + ".json")));
  EXPECT_FALSE(fs::exists(instance / "launcher_profiles.json")) << "nothing of the installer ran";

  // The universal jar came out of the installer; the other libraries were fetched, each from its
  // repository, the server-only one not at all.
  auto paths = fetched_paths(first);
  EXPECT_FALSE(paths.contains(forge_jar));
  EXPECT_TRUE(paths.contains("libraries/net/minecraft/launchwrapper/1.9/launchwrapper-1.9.jar"));
  EXPECT_TRUE(paths.contains("libraries/org/ow2/asm/asm-all/4.1/asm-all-4.1.jar"));
  EXPECT_TRUE(paths.contains("libraries/org/scala-lang/scala-library/2.10.2/scala-library-2.10.2.jar"));
  EXPECT_FALSE(paths.contains("libraries/org/jline/jline/3.5.1/jline-3.5.1.jar"));
  std::vector<std::string> asked;
  for (const auto& request : road->requests(loopback(kForgeMaven))) {
    asked.push_back(request.at("method").get<std::string>() + " " + request.at("url").get<std::string>());
  }
  EXPECT_THAT(asked, Contains("GET /net/minecraftforge/forge/maven-metadata.xml"));
  EXPECT_THAT(asked, Contains("GET /mojang-libraries/net/minecraft/launchwrapper/1.9/launchwrapper-1.9.jar.sha1"));
  EXPECT_THAT(asked, Contains("GET /central/org/scala-lang/scala-library/2.10.2/scala-library-2.10.2.jar.sha1"));
  EXPECT_THAT(asked, Contains("GET /central/org/scala-lang/scala-library/2.10.2/scala-library-2.10.2.jar"));
  EXPECT_THAT(asked, Not(Contains("GET /org/ow2/asm/asm-all/4.1/asm-all-4.1.jar.sha1"))) << "its checksums are the check";

  // The game got the class path with the universal jar first and the tweaker among its arguments.
  EXPECT_EQ(first.at("exitCode"), 0);
  EXPECT_THAT(lines_of(first, "stdout"), Contains("main=net.minecraft.launchwrapper.Launch"));
  EXPECT_THAT(lines_of(first, "stdout"), Contains(HasSubstr("classpath-ok")));
  EXPECT_THAT(lines_of(first, "stdout"), Contains("arg=cpw.mods.fml.common.launcher.FMLTweaker"));
  auto argv = command_line(instance);
  auto classpath = split(after(argv, "-cp"), ':');
  ASSERT_FALSE(classpath.empty());
  EXPECT_EQ(classpath.front(), (instance / forge_jar).string());
  EXPECT_THAT(classpath, Contains((instance / "libraries/org/scala-lang/scala-library/2.10.2/scala-library-2.10.2.jar").string()));
  EXPECT_EQ(classpath.back(), (instance / "client.jar").string());
  EXPECT_EQ(after(argv, "--tweakClass"), "cpw.mods.fml.common.launcher.FMLTweaker");
  EXPECT_EQ(after(argv, "--version"), target_id);
  // The game's own log configuration, which the profile does not name.
  EXPECT_THAT(lines_of(first, "stdout"),
              Contains(HasSubstr("log-config=" + (instance / "assets/log_configs/client-1.7.xml").string() + " sha1=")));

  // Again: installed, nothing fetched.
  road->reset();
  json second = play({{"target", target}, {"identity", identity()}, {"options", launch_options()}});
  ASSERT_FALSE(second.contains("error")) << second["error"].dump();
  EXPECT_TRUE(fetched(second).empty()) << second.at("calls").dump();
  EXPECT_EQ(second.at("exitCode"), 0);
}

// ---- Failures -----------------------------------------------------------------------------

struct FailureCase {
  const char* scenario;
  const char* detail_key;  // in the stand-in's GET /__scenario: what the text names
  const char* prefix;
  const char* suffix;
};

class DownloadFailures : public PlayRoad, public testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadFailures, ReachThePageAsTheCommandsOwnPlainText) {
  const auto& c = GetParam();
  for (int port : {kMojangMeta, kMojangAssets}) {
    test::stand_in_call(loopback(port), "POST", "/__scenario", {{"name", c.scenario}});
  }
  std::string named = test::stand_in_call(loopback(kMojangMeta), "GET", "/__scenario").at(c.detail_key);
  std::string loadout = std::string("road-broken-") + c.scenario;
  json target = {{"vantorOrigin", road->linked}, {"loadoutId", loadout}};
  road->session->run("window.__playRoad.remember(arguments[0], arguments[1]);",
                     json::array({target, local_manifest("vanilla", "1.20.1", "")}));

  json run = play({{"target", target}, {"identity", identity()}, {"options", launch_options()}});
  ASSERT_TRUE(run.contains("error")) << "the run should have failed";
  EXPECT_EQ(run.at("error"), json({{"type", "string"}, {"text", std::string(c.prefix) + named + c.suffix}}));
  expect_no_secret("the failure", run.at("error").dump());
  EXPECT_TRUE(calls(run, "java_ensure").empty());
  EXPECT_TRUE(calls(run, "launch_spawn").empty());
  // Nothing of the refused file reached the instance.
  if (std::string(c.detail_key) == "corruptAssetPath") {
    EXPECT_FALSE(fs::exists(fs::path(run.at("instanceDir").get<std::string>()) / named));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DownloadFailures,
                         testing::Values(FailureCase{"library-missing", "missingLibraryUrl", "download ",
                                                     " -> 404 Not Found"},
                                         FailureCase{"asset-corrupt", "corruptAssetPath", "sha1 mismatch for ", ""}),
                         [](const auto& info) {
                           std::string name = info.param.scenario;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace vantor
