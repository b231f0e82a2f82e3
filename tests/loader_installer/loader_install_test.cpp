/*
 * Tests the loader_install command end to end by building a JSON spec, writing installer jars into
 * a per-test data home, and calling the command through the command table. Installers compiles one
 * Java program and packs it into jars that differ only in a mode.txt entry. spec() takes each
 * jar's size and SHA-1 from the chosen variant, so a test decides whether the digest check passes
 * by which jar it places. Parametrized tables check that malformed specs and bad older-kind
 * installers are refused before anything is written. Older-kind installers are answered from the
 * profile inside the jar, without starting Java. runs() counts lines in installer-runs.txt, so
 * tests can tell whether Java was started.
 */
#include "app/command_table.hpp"
#include "lib/download.hpp"
#include "loader_installer/installer_coordinates.hpp"

#include "instance/archive_fixtures.hpp"
#include "support/test_support.hpp"
#include "vantor/build_settings.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

#include <map>
#include <thread>
#include <stdexcept>
#include <vector>

namespace vantor::loader_installer {
namespace {

namespace fs = std::filesystem;

// The command checks the spec against these exact strings, and the refusal texts below quote them,
// so a change here must be matched in the expected messages.
constexpr const char* kVersionId = "1.20.1-forge-47.2.0";
constexpr const char* kProfilePath = "versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json";
constexpr const char* kInstallerPath = "installers/forge/forge-1.20.1-47.2.0-installer.jar";

// Resolves against the source tree, so the tests find the Java source and profiles whatever the
// working directory is.
fs::path fixture(const std::string& name) { return test::source_dir() / "tests/loader_installer/fixtures" / name; }

// The URL the spec must carry; url_not_exactly_official adds one trailing slash to it and expects
// a refusal, so the test requires an exact match.
std::string official_url() {
  return std::string(settings::kForgeMavenBaseUrl) +
         "/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar";
}

// The stand-in installer, compiled once for the binary and packed into a jar per variant.
struct Installers {
  Installers();
  // Profile text from the fixture; it is packed into every jar as version.json and is what a
  // successful call must answer.
  std::string profile;
  // Jar bytes keyed by mode; the variants differ only in mode.txt, so each one has its own size
  // and SHA-1.
  std::map<std::string, std::string> jars;
};

// A javac failure throws std::runtime_error, so javac must be on the search path. The error
// surfaces in the first test that calls installers().
Installers::Installers() {
  test::TempDir classes;
  // classes lives until the end of the constructor, so the class files are still on disk when the
  // loop below reads them.
  auto [javac, out] = test::run_process({"javac", "-d", classes.path().string(), fixture("Installer.java").string()});
  if (javac != 0) throw std::runtime_error("javac failed: " + out);
  profile = test::read_file(fixture(std::string(kVersionId) + ".json"));
  // libraries.txt holds one repository path per library, one per line, derived from each library's
  // name by maven_path.
  std::string libraries;
  json parsed = json::parse(profile);  // held here: the loop would otherwise walk a destroyed temporary
  for (const auto& library : parsed["libraries"]) {
    libraries += maven_path(library["name"].get<std::string>()) + "\n";
  }
  // The manifest names Installer as Main-Class and uses the CRLF lines and final blank line of the
  // JAR manifest format.
  std::vector<test::ArchiveEntry> entries = {
      test::file_entry("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: Installer\r\n\r\n"),
      test::file_entry("version.json", profile),
      test::file_entry("id.txt", kVersionId),
      test::file_entry("libraries.txt", libraries),
  };
  // Adds every compiled class, nested classes included, under its path relative to the output
  // directory, so the package layout stays intact.
  for (const auto& entry : fs::recursive_directory_iterator(classes.path())) {
    if (entry.is_regular_file()) {
      entries.push_back(
          test::file_entry(fs::relative(entry.path(), classes.path()).string(), test::read_file(entry.path())));
    }
  }
  // The tests below expect these outcomes per mode: ok succeeds, fail exits with status 1,
  // noprofile writes no profile, wrongid yields a profile the command refuses, and wait blocks
  // until installer-release.txt appears.
  for (const char* mode : {"ok", "fail", "noprofile", "wrongid", "wait"}) {
    auto variant = entries;
    variant.push_back(test::file_entry("mode.txt", mode));
    jars[mode] = test::make_zip(variant);
  }
}

class LoaderInstall : public testing::Test {
 protected:
  // A function-local static: javac runs at most once per test binary, and only when a test first
  // needs a jar. C++11 makes its initialization thread-safe, which matters because the concurrency
  // test also calls spec() from a second thread.
  static const Installers& installers() {
    static const Installers built;
    return built;
  }
  // at() throws std::out_of_range for a mode that was never built.
  static const std::string& jar(const std::string& variant) { return installers().jars.at(variant); }

  // Size and digest describe the named variant, not the jar on disk. That is how spec("ok") over a
  // placed "fail" jar produces a digest mismatch.
  static json spec(const std::string& variant = "ok") {
    return {{"loader", "forge"},
            {"minecraftVersion", "1.20.1"},
            {"loaderVersion", "47.2.0"},
            {"versionId", kVersionId},
            {"profilePath", kProfilePath},
            {"artifact",
             {{"kind", "installer"},
              {"path", kInstallerPath},
              {"url", official_url()},
              {"sizeBytes", jar(variant).size()},
              {"sha1", download::digest_hex(download::Digest::sha1, jar(variant))}}}};
  }
  fs::path instance() const { return home_.data_dir() / "instances/forge-pack"; }
  // Writes the jar where the spec's artifact path points, inside the instance, which is where the
  // command expects a downloaded installer.
  void place(const std::string& variant) { test::write_file(instance() / kInstallerPath, jar(variant)); }
  // Refusals come back as a failed Result whose error().text the tests compare verbatim.
  Result<Reply> install(const json& s, const std::string& java = "java") {
    return run_command("loader_install", {{"loadoutId", "forge-pack"}, {"javaPath", java}, {"spec", s}}, t_.ctx);
  }
  // Returns zero while the file is absent, the state before any installer has started.
  int runs() const {
    if (!fs::exists(instance() / "installer-runs.txt")) return 0;
    std::string text = test::read_file(instance() / "installer-runs.txt");
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }

  test::ScopedDataHome home_;
  test::TestContext t_;
};

// One spec edit per row: write value at pointer, then expect the exact refusal text.
struct RefusalCase {
  const char* name;
  const char* pointer;  // JSON pointer into the installer record
  // A null value for /artifact/sha1 means the field is removed, not set to null.
  json value;
  const char* refusal;
};

class InstallerRefusals : public LoaderInstall, public testing::WithParamInterface<RefusalCase> {};

// No jar is placed, so the instance directory exists only if the command creates it. Checking that
// it is absent shows that validation comes before any disk work.
TEST_P(InstallerRefusals, ComeBeforeAnythingTouchesTheDisk) {
  json s = spec();
  // Erasing the field tests a missing sha1; assigning null through the pointer would send a JSON
  // null instead.
  if (GetParam().value.is_null() && std::string(GetParam().pointer) == "/artifact/sha1") {
    s["artifact"].erase("sha1");
  } else {
    // Assigning through a json_pointer overwrites the member it addresses, or creates it if
    // absent.
    s[json::json_pointer(GetParam().pointer)] = GetParam().value;
  }
  auto answer = install(s);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, GetParam().refusal);
  EXPECT_FALSE(fs::exists(instance()));
}

// short_sha1 has 39 characters and long_sha1 has 41. letter_g has the right length of 40, but its
// last character is not hex, so it too is refused as malformed. The loader and URL rows show that
// case matters.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallerRefusals,
    testing::Values(
        RefusalCase{"version_id", "/versionId", "1.20.1-forge-47.2",
                    "installer version id mismatch: expected 1.20.1-forge-47.2.0, got 1.20.1-forge-47.2"},
        RefusalCase{"profile_path", "/profilePath", "versions/x.json",
                    "installer profile path mismatch: expected versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json, got versions/x.json"},
        RefusalCase{"capital_loader", "/loader", "Forge", "unsupported installer loader: Forge"},
        RefusalCase{"unsupported_loader_with_matching_id", "/loader", "fabric", "unsupported installer loader: fabric"},
        RefusalCase{"url_case", "/artifact/url", "HTTPS://127.0.0.1:27110/net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar",
                    "installer URL did not match the official Maven coordinate"},
        RefusalCase{"url_not_exactly_official", "/artifact/url", official_url() + "/",
                    "installer URL did not match the official Maven coordinate"},
        RefusalCase{"path", "/artifact/path", "installers/forge/other.jar",
                    "installer path mismatch: expected installers/forge/forge-1.20.1-47.2.0-installer.jar, got installers/forge/other.jar"},
        RefusalCase{"kind", "/artifact/kind", "library", "installer artifact kind mismatch"},
        RefusalCase{"no_sha1", "/artifact/sha1", nullptr, "installer SHA-1 is required"},
        RefusalCase{"short_sha1", "/artifact/sha1", std::string(39, 'a'), "installer SHA-1 is malformed"},
        RefusalCase{"long_sha1", "/artifact/sha1", std::string(41, 'a'), "installer SHA-1 is malformed"},
        RefusalCase{"letter_g", "/artifact/sha1", std::string(39, 'a') + "g", "installer SHA-1 is malformed"},
        RefusalCase{"climbing_minecraft", "/minecraftVersion", "1.20.1/../../x", "invalid Minecraft version: \"1.20.1/../../x\""},
        RefusalCase{"query_in_version", "/loaderVersion", "47.2.0?x=1", "invalid loader version: \"47.2.0?x=1\""},
        RefusalCase{"dot_version", "/loaderVersion", ".47", "invalid loader version: \".47\""}),
    [](const auto& info) { return info.param.name; });

// Starting no installer, each bad path must be refused before the instance directory is made.
TEST_F(LoaderInstall, TheJavaMustExist) {
  auto missing = install(spec(), "/nonexistent/java");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, "java runtime not found: /nonexistent/java");
  // Only a program named java starts, by its absolute path or found on the search path.
  for (const char* java : {"", "relative/java", "/bin/sh", "/usr/bin/java/"}) {
    auto answer = install(spec(), java);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().text,
              fmt::format("refusing to start {}: not the bare name java or an absolute path to a program named java", java));
  }
  // With PATH set to an empty directory, the bare name passes the shape check but resolves
  // nowhere, so the refusal is not-found instead.
  test::TempDir empty;
  test::ScopedEnv path("PATH", empty.path().string());
  auto bare = install(spec(), "java");
  ASSERT_FALSE(bare.ok());
  EXPECT_EQ(bare.error().text, "java runtime not found: java");
  EXPECT_FALSE(fs::exists(instance()));
}

// The missing-jar refusal comes first. The second call places the fail jar but passes the ok
// digest.
TEST_F(LoaderInstall, TheJarMustBeDownloadedAndMatchItsDigest) {
  auto missing = install(spec());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, std::string("installer was not downloaded: ") + kInstallerPath);

  place("fail");
  auto mismatch = install(spec("ok"));
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(mismatch.error().text, "installer SHA-1 mismatch");
  // Zero runs shows the digest is checked before Java is started.
  EXPECT_EQ(runs(), 0);
}

TEST_F(LoaderInstall, RunsTheInstallerAndAnswersItsProfile) {
  place("ok");
  json s = spec();
  // Uppercasing the hex digest still succeeds, so the command compares the SHA-1
  // case-insensitively.
  std::string upper = s["artifact"]["sha1"];
  for (auto& c : upper) c = static_cast<char>(std::toupper(c));
  s["artifact"]["sha1"] = upper;
  auto answer = install(s);  // "java" as the system Java answers it: found on the search path
  ASSERT_TRUE(answer.ok()) << answer.error().text;
  EXPECT_EQ(dump_compact(*answer), dump_compact(json::parse(installers().profile))) << "the profile, keys in byte order";
  EXPECT_EQ((*answer)["id"], kVersionId);
  EXPECT_EQ(runs(), 1);
  // With no launcher profile present, the command leaves this minimal file with an empty profiles
  // object and version 3.
  EXPECT_EQ(test::read_file(instance() / "launcher_profiles.json"), "{\n  \"profiles\": {},\n  \"version\": 3\n}");
  // The installer's output goes to this log. The lines checked show that the instance was used
  // both as the install target and as the working directory.
  std::string log = test::read_file(instance() / "logs/forge-installer.log");
  EXPECT_NE(log.find("Installing client into " + instance().string()), std::string::npos) << log;
  EXPECT_NE(log.find("Working directory " + instance().string()), std::string::npos) << log;
  EXPECT_NE(log.find("Successfully installed client profile"), std::string::npos) << log;
}

// A second call with everything in place answers the profile without starting Java.
TEST_F(LoaderInstall, AnInstalledLoaderIsNotInstalledAgain) {
  place("ok");
  ASSERT_TRUE(install(spec()).ok());
  auto again = install(spec());
  ASSERT_TRUE(again.ok()) << again.error().text;
  EXPECT_EQ(runs(), 1) << "all libraries present: no Java start";
  EXPECT_EQ(dump_compact(*again), dump_compact(json::parse(installers().profile)));

  // Deleting one library the profile lists makes the next call run the installer again, so the
  // skip depends on the library files being present.
  ASSERT_TRUE(fs::remove(instance() / "libraries/net/minecraftforge/fmlloader/1.20.1-47.2.0/fmlloader-1.20.1-47.2.0.jar"));
  ASSERT_TRUE(install(spec()).ok());
  EXPECT_EQ(runs(), 2);

  // Even a completed install is refused once the jar is gone, because the jar is checked on every
  // call.
  fs::remove(instance() / kInstallerPath);
  auto gone = install(spec());
  ASSERT_FALSE(gone.ok()) << "the jar is checked on every call";
  EXPECT_EQ(gone.error().text, std::string("installer was not downloaded: ") + kInstallerPath);
}

TEST_F(LoaderInstall, KeepsAValidLauncherProfileAndReplacesOthers) {
  place("ok");
  // A launcher profile with a profiles object is kept byte for byte, extra keys included.
  std::string valid = "{\"profiles\":{\"x\":{}},\"custom\":true}";
  test::write_file(instance() / "launcher_profiles.json", valid);
  ASSERT_TRUE(install(spec()).ok());
  EXPECT_EQ(test::read_file(instance() / "launcher_profiles.json"), valid);

  // A profiles array, text that is not JSON, and bytes that are not valid UTF-8 all count as
  // invalid, and each is replaced by the minimal file.
  for (const char* broken : {"{\"profiles\":[]}", "not json", "\xff\xfe"}) {
    // Removing versions each round keeps the previous round's profile from answering the call
    // without a run.
    fs::remove_all(instance() / "versions");
    test::write_file(instance() / "launcher_profiles.json", broken);
    ASSERT_TRUE(install(spec()).ok());
    EXPECT_EQ(test::read_file(instance() / "launcher_profiles.json"), "{\n  \"profiles\": {},\n  \"version\": 3\n}");
  }
}

TEST_F(LoaderInstall, ReportsAFailedInstallerWithItsLog) {
  place("fail");
  auto answer = install(spec("fail"));
  ASSERT_FALSE(answer.ok());
  fs::path log = instance() / "logs/forge-installer.log";
  // The error carries the exit status and the log's absolute path; the log holds the installer's
  // own failure text.
  EXPECT_EQ(answer.error().text, "forge installer failed with status exit status: 1. See " + log.string());
  EXPECT_NE(test::read_file(log).find("Processor failed"), std::string::npos);
}

TEST_F(LoaderInstall, ASuccessWithoutTheProfileIsAReadFailure) {
  place("noprofile");
  auto answer = install(spec("noprofile"));
  ASSERT_FALSE(answer.ok());
  // A zero exit with no profile reports the operating system's read error for the expected profile
  // path.
  EXPECT_EQ(answer.error().text, "read generated profile " + (instance() / kProfilePath).string() +
                                     ": No such file or directory (os error 2)");
}

TEST_F(LoaderInstall, AProfileForAnotherLoaderIsRefused) {
  place("wrongid");
  auto answer = install(spec("wrongid"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, "generated loader profile did not match the requested loader");
}

TEST_F(LoaderInstall, AnUnreadableInstalledProfileStopsTheInstall) {
  place("ok");
  // A broken profile already at the profile path is parsed before any run and stops the call;
  // runs() stays at zero.
  test::write_file(instance() / kProfilePath, "{broken");
  auto answer = install(spec());
  ASSERT_FALSE(answer.ok());
  // rfind with position 0 succeeds only at the start, so this checks that the text begins with the
  // prefix.
  EXPECT_EQ(answer.error().text.rfind("parse generated loader profile: ", 0), 0u) << answer.error().text;
  EXPECT_EQ(runs(), 0);
}

// Spec fields are deserialized as typed records; errors name the missing field, or the bad value
// and the expected record type.
TEST_F(LoaderInstall, ReadsTheSpecAsItsRecords) {
  json s = spec();
  s.erase("loader");
  auto missing = install(s);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, "invalid args `spec` for command `loader_install`: missing field `loader`");
  s = spec();
  s["artifact"] = 3u;
  auto wrong = install(s);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().text,
            "invalid args `spec` for command `loader_install`: invalid type: integer `3`, expected struct InstallerArtifactDto");
}

// ---- One installer at a time ----------------------------------------------------------------

TEST_F(LoaderInstall, ASecondInstallIntoTheSameInstanceIsRefusedWhileOneRuns) {
  // The wait jar keeps running until installer-release.txt exists, so the first call stays in
  // progress while the second is made.
  place("wait");
  std::optional<Result<Reply>> first;
  std::thread running([&] {
    // The thread uses its own TestContext, so the refusal must come from the running install in
    // the same loadout, not from sharing a context.
    test::TestContext own;
    first = run_command("loader_install", {{"loadoutId", "forge-pack"}, {"javaPath", "java"}, {"spec", spec("wait")}},
                        own.ctx);
  });
  // The first installer is running once it has said so; until it is released it keeps running.
  while (!fs::exists(instance() / "installer-started.txt")) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto second = install(spec("wait"));
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().text, "an installer is already running for this loadout");
  // Releasing the installer lets the first call finish; join() comes before first is read, so the
  // thread's write is visible.
  test::write_file(instance() / "installer-release.txt", "go");
  running.join();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->ok()) << first->error().text;
  // A count of one means the refused second call never started Java.
  EXPECT_EQ(runs(), 1) << "the refused call started no installer";
  // Once the first has ended, the instance takes an install again.
  auto again = install(spec("wait"));
  ASSERT_TRUE(again.ok()) << again.error().text;
}

// ---- Installers of the older kind -----------------------------------------------------------

fs::path legacy_fixture(const std::string& build) {
  // Real install profiles of older-kind installers, read from the UI content tree.
  return test::source_dir() / "ui/content/fixtures/real/forge/legacy" / (build + ".install_profile.json");
}

// One published build per row. loader_version is the short number in most rows, but the 1.8.9 row
// uses the whole published string for both loader_version and maven_version.
struct OwnProfileCase {
  const char* build;           // the fixture's name
  const char* minecraft;
  const char* loader_version;  // as a loadout names it
  const char* maven_version;   // as the repository publishes it
  const char* target;          // the id the installer installs
  const char* forge_library;   // the universal jar's library path
};

class OwnProfileBase : public LoaderInstall {
 protected:
  // The jar is stored under the maven_version name, e.g. forge-1.12.2-14.23.5.2847-installer.jar
  // for the 1.12.2 row.
  static std::string installer_path(const OwnProfileCase& c) {
    return fmt::format("installers/forge/forge-{}-installer.jar", c.maven_version);
  }
  // versionId and profilePath are empty because an older-kind installer names its id itself;
  // filling either is refused in the test below. The URL repeats maven_version as both folder and
  // file name.
  static json own_spec(const OwnProfileCase& c, const std::string& jar) {
    return {{"loader", "forge"},
            {"minecraftVersion", c.minecraft},
            {"loaderVersion", c.loader_version},
            {"versionId", ""},
            {"profilePath", ""},
            {"artifact",
             {{"kind", "installer"},
              {"path", installer_path(c)},
              {"url", fmt::format("{}/net/minecraftforge/forge/{}/forge-{}-installer.jar", settings::kForgeMavenBaseUrl,
                                  c.maven_version, c.maven_version)},
              {"sizeBytes", jar.size()},
              {"sha1", download::digest_hex(download::Digest::sha1, jar)}}}};
  }
  // The installer as its build packs it: the profile, the universal jar it names, and (when asked)
  // one library under maven/.
  static std::string own_jar(const json& profile, bool with_maven_library = false) {
    // The universal jar sits where the profile's install.filePath says, or at x.jar when the
    // profile has none, so the no_universal_jar refusal needs a jar built without it.
    std::vector<test::ArchiveEntry> entries = {
        test::file_entry("install_profile.json", profile.dump(2)),
        test::file_entry("big_logo.png", "png"),
        test::file_entry(profile["install"].value("filePath", "x.jar"), "universal jar bytes"),
    };
    if (with_maven_library) {
      entries.push_back(test::file_entry("maven/net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar", "launchwrapper"));
    }
    return test::make_zip(entries);
  }
  // Reads and parses the fixture on each call, so each test may edit its copy freely.
  static json profile_of(const OwnProfileCase& c) { return json::parse(test::read_file(legacy_fixture(c.build))); }
};

class OwnProfileInstall : public OwnProfileBase, public testing::WithParamInterface<OwnProfileCase> {};

TEST_P(OwnProfileInstall, WritesTheInstallersOwnProfileAndJarWithoutRunningIt) {
  const auto& c = GetParam();
  json profile = profile_of(c);
  // The jar carries a launchwrapper library, so the test can check that it is copied only when the
  // profile names it.
  std::string jar = own_jar(profile, true);
  test::write_file(instance() / installer_path(c), jar);
  auto answer = install(own_spec(c, jar));
  ASSERT_TRUE(answer.ok()) << answer.error().text;
  EXPECT_EQ((*answer)["id"], c.target);
  // The answer is the versionInfo object exactly, and it is also what is written under
  // versions/<target>/<target>.json.
  EXPECT_EQ(*answer, profile["versionInfo"]);
  fs::path written = instance() / "versions" / c.target / (std::string(c.target) + ".json");
  EXPECT_EQ(json::parse(test::read_file(written)), profile["versionInfo"]);
  // The universal jar's bytes land at the library path of the row.
  EXPECT_EQ(test::read_file(instance() / "libraries" / c.forge_library), "universal jar bytes");
  // A library the installer carries is taken from it only where the profile names it.
  bool names_launchwrapper_1_12 = false;
  for (const auto& library : profile["versionInfo"]["libraries"]) {
    names_launchwrapper_1_12 = names_launchwrapper_1_12 || library["name"] == "net.minecraft:launchwrapper:1.12";
  }
  EXPECT_EQ(fs::exists(instance() / "libraries/net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar"),
            names_launchwrapper_1_12);
  // Nothing of the jar ran: no launcher profile file for it, no installer log.
  EXPECT_FALSE(fs::exists(instance() / "launcher_profiles.json"));
  // No launcher profile and no logs directory show that no Java process was started.
  EXPECT_FALSE(fs::exists(instance() / "logs"));

  // Installed: the next call answers the same profile and writes nothing.
  struct stat before {};
  ASSERT_EQ(::stat(written.c_str(), &before), 0);
  auto again = install(own_spec(c, jar));
  ASSERT_TRUE(again.ok()) << again.error().text;
  EXPECT_EQ(*again, profile["versionInfo"]);
  struct stat after {};
  ASSERT_EQ(::stat(written.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "an installed profile is not written again";
}

TEST_P(OwnProfileInstall, TheRequestNamesNoVersionIdAndEitherPublishedVersion) {
  const auto& c = GetParam();
  std::string jar = own_jar(profile_of(c));
  json named = own_spec(c, jar);
  // For the 1.12.2 row this is 1.12.2-forge-14.23.5.2847, which is refused because the installer
  // names the id.
  named["versionId"] = fmt::format("{}-forge-{}", c.minecraft, c.loader_version);
  auto refused = install(named);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text,
            fmt::format("installer version id mismatch: expected none (the installer names it), got {}-forge-{}", c.minecraft,
                        c.loader_version));
  json pathed = own_spec(c, jar);
  pathed["profilePath"] = "versions/x/x.json";
  auto path_refused = install(pathed);
  ASSERT_FALSE(path_refused.ok());
  EXPECT_EQ(path_refused.error().text,
            "installer profile path mismatch: expected none (the installer names it), got versions/x/x.json");
  json elsewhere = own_spec(c, jar);
  // A published suffix is plain text: letters, digits and dots.
  elsewhere["artifact"]["url"] = fmt::format("{}/net/minecraftforge/forge/{}-{}-x_y/forge-{}-{}-x_y-installer.jar",
                                             settings::kForgeMavenBaseUrl, c.minecraft, c.loader_version, c.minecraft,
                                             c.loader_version);
  auto url_refused = install(elsewhere);
  ASSERT_FALSE(url_refused.ok());
  EXPECT_EQ(url_refused.error().text, "installer URL did not match the official Maven coordinate");
  // No jar was written, so the absent instance directory shows that all three refusals came before
  // any disk work.
  EXPECT_FALSE(fs::exists(instance()));
}

INSTANTIATE_TEST_SUITE_P(
    RealProfiles, OwnProfileInstall,
    testing::Values(
        OwnProfileCase{"1.6.4-9.11.1.1345", "1.6.4", "9.11.1.1345", "1.6.4-9.11.1.1345", "1.6.4-Forge9.11.1.1345",
                       "net/minecraftforge/minecraftforge/9.11.1.1345/minecraftforge-9.11.1.1345.jar"},
        OwnProfileCase{"1.7.2-10.12.2.1161-mc172", "1.7.2", "10.12.2.1161", "1.7.2-10.12.2.1161-mc172",
                       "1.7.2-Forge10.12.2.1161-mc172",
                       "net/minecraftforge/forge/1.7.2-10.12.2.1161-mc172/forge-1.7.2-10.12.2.1161-mc172.jar"},
        OwnProfileCase{"1.7.10-10.13.4.1614-1.7.10", "1.7.10", "10.13.4.1614", "1.7.10-10.13.4.1614-1.7.10",
                       "1.7.10-Forge10.13.4.1614-1.7.10",
                       "net/minecraftforge/forge/1.7.10-10.13.4.1614-1.7.10/forge-1.7.10-10.13.4.1614-1.7.10.jar"},
        OwnProfileCase{"1.8.9-11.15.1.2318-1.8.9", "1.8.9", "1.8.9-11.15.1.2318-1.8.9", "1.8.9-11.15.1.2318-1.8.9",
                       "1.8.9-forge1.8.9-11.15.1.2318-1.8.9",
                       "net/minecraftforge/forge/1.8.9-11.15.1.2318-1.8.9/forge-1.8.9-11.15.1.2318-1.8.9.jar"},
        OwnProfileCase{"1.10-12.18.0.2000-1.10.0", "1.10", "12.18.0.2000", "1.10-12.18.0.2000-1.10.0",
                       "1.10-forge1.10-12.18.0.2000-1.10.0",
                       "net/minecraftforge/forge/1.10-12.18.0.2000-1.10.0/forge-1.10-12.18.0.2000-1.10.0.jar"},
        OwnProfileCase{"1.10.2-12.18.3.2511", "1.10.2", "12.18.3.2511", "1.10.2-12.18.3.2511",
                       "1.10.2-forge1.10.2-12.18.3.2511",
                       "net/minecraftforge/forge/1.10.2-12.18.3.2511/forge-1.10.2-12.18.3.2511.jar"},
        OwnProfileCase{"1.12.2-14.23.5.2847", "1.12.2", "14.23.5.2847", "1.12.2-14.23.5.2847",
                       "1.12.2-forge1.12.2-14.23.5.2847",
                       "net/minecraftforge/forge/1.12.2-14.23.5.2847/forge-1.12.2-14.23.5.2847.jar"}),
    [](const auto& info) {
      // Turns e.g. 1.12.2 into mc1_12_2, a valid gtest name; the rows' game versions are all
      // distinct, so the names stay unique.
      std::string name = info.param.minecraft;
      std::replace(name.begin(), name.end(), '.', '_');
      return "mc" + name;
    });

// An installer whose content is not what its build promises, or that would write outside the
// places an install owns, is refused, and nothing is written.
struct OwnProfileRefusal {
  const char* name;
  // Into the install profile; empty: the jar is of the newer kind; "-": it lacks the universal
  // jar; "link": a library under maven/ is a link, after the universal jar and another library.
  const char* pointer;
  // Written at pointer; null in the rows whose pointer selects a special jar.
  json value;
  const char* refusal;
};

// Every file and directory beneath `root` with the content of each file.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).string();
    tree[relative] = entry.is_directory() ? "(directory)" : test::read_file(entry.path());
  }
  return tree;
}

class OwnProfileRefusals : public OwnProfileBase, public testing::WithParamInterface<OwnProfileRefusal> {};

TEST_P(OwnProfileRefusals, LeaveTheInstanceAsItWas) {
  const auto& r = GetParam();
  // target and forge_library stay empty because only the spec and the installer path are derived
  // from this case.
  OwnProfileCase c{"1.12.2-14.23.5.2847", "1.12.2", "14.23.5.2847", "1.12.2-14.23.5.2847", "", ""};
  json profile = profile_of(c);
  std::string jar;
  if (std::string(r.pointer).empty()) {
    // A profile with spec, processors and json keys is taken as the newer kind, although this
    // row's loader version calls for the older one.
    jar = test::make_zip({test::file_entry("install_profile.json", R"({"spec":1,"processors":[],"json":"/version.json"})")});
  } else if (std::string(r.pointer) == "-") {
    jar = test::make_zip({test::file_entry("install_profile.json", profile.dump())});  // no universal jar
  } else if (std::string(r.pointer) == "link") {
    // The link comes after the universal jar and a regular library. The unchanged tree therefore
    // shows that nothing, not even those earlier entries, was written before the link was met.
    jar = test::make_zip({test::file_entry("install_profile.json", profile.dump()),
                          test::file_entry(profile["install"]["filePath"], "universal jar bytes"),
                          test::file_entry("maven/net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar", "launchwrapper"),
                          test::symlink_entry("maven/lzma/lzma/0.0.1/lzma-0.0.1.jar", "/etc/passwd")});
  } else {
    profile[json::json_pointer(r.pointer)] = r.value;
    jar = own_jar(profile);
  }
  test::write_file(instance() / installer_path(c), jar);
  // The game's own copy of a library the installer carries is there already.
  test::write_file(instance() / "libraries/net/minecraft/launchwrapper/1.12/launchwrapper-1.12.jar", "the game's copy");
  // The snapshot already includes the placed jar and the game's copy, so only changes made by the
  // command can differ.
  auto before = tree_of(instance());
  auto answer = install(own_spec(c, jar));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, r.refusal);
  EXPECT_EQ(tree_of(instance()), before);
}

// climbing_maven_library shows the path rule: a name group:artifact:version maps to
// libraries/group/artifact/version/artifact-version.jar. So a:b:../../../../c becomes
// libraries/a/b/../../../../c/b-../../../../c.jar and is refused as unsafe.
INSTANTIATE_TEST_SUITE_P(
    Table, OwnProfileRefusals,
    testing::Values(
        OwnProfileRefusal{"newer_kind", "", nullptr,
                          "Forge 14.23.5.2847 for Minecraft 1.12.2 should come with an installer of the older kind (its own "
                          "version profile), but this installer is of another kind"},
        OwnProfileRefusal{"no_universal_jar", "-", nullptr,
                          "the installer does not hold the jar it names: forge-1.12.2-14.23.5.2847-universal.jar"},
        OwnProfileRefusal{"climbing_target", "/install/target", "../../x",
                          "the installer names no usable version id: ../../x"},
        OwnProfileRefusal{"climbing_jar", "/install/filePath", "../forge.jar",
                          "the installer names no usable jar to install: ../forge.jar"},
        OwnProfileRefusal{"other_library", "/install/path", "com.example:evil:1",
                          "the installer would install its jar as com.example:evil:1, which is not Forge 14.23.5.2847 for "
                          "Minecraft 1.12.2"},
        OwnProfileRefusal{"climbing_library", "/install/path", "net.minecraftforge:forge:../../../x",
                          "the installer would install its jar as net.minecraftforge:forge:../../../x, which is not Forge "
                          "14.23.5.2847 for Minecraft 1.12.2"},
        OwnProfileRefusal{"other_id", "/versionInfo/id", "1.12.2-forge-other",
                          "the installer's profile is 1.12.2-forge-other, but it installs 1.12.2-forge1.12.2-14.23.5.2847"},
        OwnProfileRefusal{"other_game", "/versionInfo/inheritsFrom", "1.12.1",
                          "the installer's profile is for Minecraft 1.12.1, not 1.12.2"},
        OwnProfileRefusal{"climbing_maven_library", "/versionInfo/libraries/1/name", "a:b:../../../../c",
                          "unsafe path: libraries/a/b/../../../../c/b-../../../../c.jar"},
        OwnProfileRefusal{"maven_library_as_link", "link", nullptr,
                          "the installer holds maven/lzma/lzma/0.0.1/lzma-0.0.1.jar as something other than a plain file"}),
    [](const auto& info) { return info.param.name; });

// The SHA-1 is recomputed for this jar, so the digest passes and the refusal can only come from
// the jar's kind. runs() at zero shows that Java was never started.
TEST_F(LoaderInstall, AnOlderKindInstallerIsRefusedWhereTheNewerKindIsDue) {
  json profile = json::parse(test::read_file(legacy_fixture("1.12.2-14.23.5.2847")));
  std::string jar = test::make_zip({test::file_entry("install_profile.json", profile.dump()),
                                    test::file_entry("forge-1.12.2-14.23.5.2847-universal.jar", "jar")});
  test::write_file(instance() / kInstallerPath, jar);
  json s = spec();
  s["artifact"]["sha1"] = download::digest_hex(download::Digest::sha1, jar);
  auto answer = install(s);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text,
            "Forge 47.2.0 for Minecraft 1.20.1 should come with an installer that installs the client itself, but this "
            "installer is of the older kind");
  EXPECT_EQ(runs(), 0);
}

}  // namespace
}  // namespace vantor::loader_installer
