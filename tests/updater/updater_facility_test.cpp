#include "shell/updater_facility.hpp"

#include "http/facility_harness.hpp"
#include "shell/http_base64.hpp"
#include "shell/minisign.hpp"
#include "vantor/build_settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace vantor::shell {
namespace {

namespace fs = std::filesystem;
using test::Answer;

// Installs must keep exactly these permission bits; the checks compare them after masking with
// fs::perms::mask.
constexpr mode_t kProgramMode = 0751;
// The event channel id passed as onEvent; every progress message must arrive on it.
constexpr std::uint64_t kChannel = 7;

// The secret key that signs the releases the facility is meant to accept; it lives in the build
// directory.
fs::path test_key() { return test::build_dir() / "test-keys" / "updater.key"; }

// What a release's signature says in its trusted comment: the version it is for.
constexpr const char* kReleaseComment = "version:0.82.0";

// Flags for one minisign run: legacy adds -l, trusted is passed with -t, and untrusted with -c.
struct SignOptions {
  bool legacy = false;
  // The trusted comment; none leaves minisign's own ("timestamp:…\tfile:…\thashed").
  std::optional<std::string> trusted = kReleaseComment;
  // When set, this is stored as the untrusted comment, which the signature does not cover.
  std::optional<std::string> untrusted;
};

// A signature file made by Debian's minisign for `file` with `key`.
std::string sign(const fs::path& file, const fs::path& key, const SignOptions& options = {}) {
  // The signature is written next to the file, read back, and then removed, so a later signing of
  // the same path starts clean.
  fs::path signature = file.string() + ".minisig";
  std::vector<std::string> command = {"minisign", "-S"};
  if (options.legacy) command.push_back("-l");
  if (options.trusted) command.insert(command.end(), {"-t", *options.trusted});
  if (options.untrusted) command.insert(command.end(), {"-c", *options.untrusted});
  // -s names the secret key, -m the file to sign and -x where the signature goes.
  command.insert(command.end(), {"-s", key.string(), "-m", file.string(), "-x", signature.string()});
  // No password prompt: the test keys have none, and stdin is closed.
  std::string script = "exec \"$@\" </dev/null >/dev/null";
  // The extra "sh" becomes $0 of the script, so the script's "$@" is exactly the minisign command.
  command.insert(command.begin(), {"sh", "-c", script, "sh"});
  auto [status, output] = test::run_process(command);
  EXPECT_EQ(status, 0) << output;
  std::string text = test::read_file(signature);
  fs::remove(signature);
  return text;
}

// Shorthand for signing with default comments, choosing only whether the signature is legacy.
std::string sign(const fs::path& file, const fs::path& key, bool legacy) {
  return sign(file, key, SignOptions{.legacy = legacy});
}

// A key pair of someone else.
const fs::path& other_key() {
  // Both statics are built once per test binary, so the foreign key pair is generated only on
  // first use and its directory lives until exit.
  static test::TempDir dir;
  static const fs::path key = [] {
    fs::path secret = dir.path() / "other.key";
    // -G generates a key pair, -W skips the password, and -f allows overwriting; only the secret
    // key's path is kept.
    auto [status, output] = test::run_process({"minisign", "-G", "-W", "-f", "-p", (dir.path() / "other.pub").string(),
                                               "-s", secret.string()});
    EXPECT_EQ(status, 0) << output;
    return secret;
  }();
  return key;
}

// The signature file of `content`.
std::string signed_by(const std::string& content, const fs::path& key, const SignOptions& options = {}) {
  // A scratch directory per call keeps the signed payload file apart from any other signing.
  test::TempDir dir;
  fs::path file = dir.path() / "payload";
  test::write_file(file, content);
  return sign(file, key, options);
}

// Splits text at newlines without keeping them, and a final newline yields no empty element.
// Example: "a\nb\n" gives {"a", "b"}, and "a\nb" gives the same.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    out.push_back(text.substr(start, end - start));
    // When no newline is left, the rest was taken as the last line, and start jumps to the end to
    // stop the loop.
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return out;
}

// Ends every part with a newline, so join(lines(t)) returns t whenever t ends in a newline, as
// minisign signature files do.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& part : parts) out += part + "\n";
  return out;
}

// ---- minisign -------------------------------------------------------------------------------------

class Minisign : public testing::TestWithParam<bool> {};

// Runs once for prehashed signatures and once for legacy ones (-l), as chosen by the instantiation
// below.
TEST_P(Minisign, VerifiesWhatTheMinisignToolSigned) {
  const bool legacy = GetParam();
  test::TempDir dir;
  fs::path file = dir.path() / "payload";
  // The payload is over 64 KiB, so verification covers more than a small buffer.
  std::string payload = "the new launcher\n" + std::string(70000, 'x');
  test::write_file(file, payload);
  std::string signature_text = sign(file, test_key(), legacy);

  // The key compiled into the build must match the test key that signed the payload.
  auto key = minisign::parse_public_key_base64(settings::kUpdaterPublicKey);
  ASSERT_TRUE(key.ok()) << key.error().text;
  auto signature = minisign::parse_signature_base64(base64_encode(signature_text));
  ASSERT_TRUE(signature.ok()) << signature.error().text;
  // minisign marks prehashed signatures, so only the non-legacy run should report prehashed.
  EXPECT_EQ(signature->prehashed, !legacy);
  EXPECT_TRUE(minisign::verify(*key, *signature, payload).ok());

  // One appended byte must break the file signature.
  auto tampered = minisign::verify(*key, *signature, payload + "!");
  ASSERT_FALSE(tampered.ok());
  EXPECT_EQ(tampered.error().text, "the signature does not match the file");

  // Changing only the trusted comment leaves the file signature valid, so the refusal must come
  // from the global signature that covers the comment.
  minisign::Signature comment = *signature;
  comment.trusted_comment += " file:other";
  auto forged_comment = minisign::verify(*key, comment, payload);
  ASSERT_FALSE(forged_comment.ok());
  EXPECT_EQ(forged_comment.error().text, "the trusted comment signature does not match");
}

INSTANTIATE_TEST_SUITE_P(Algorithms, Minisign, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "legacy" : "prehashed"; });

// The first check refuses on a key id mismatch; the second gives the foreign signature our key id,
// so it must fail at the cryptographic check instead.
TEST(MinisignKeys, AnotherKeyIsRefusedEvenUnderOurKeyId) {
  test::TempDir dir;
  fs::path file = dir.path() / "payload";
  test::write_file(file, "payload");
  auto key = minisign::parse_public_key_base64(settings::kUpdaterPublicKey);
  ASSERT_TRUE(key.ok());
  // This parses the signature file's text directly, without the base64 layer the manifest uses.
  auto theirs = minisign::parse_signature(sign(file, other_key()));
  ASSERT_TRUE(theirs.ok());

  auto refused = minisign::verify(*key, *theirs, "payload");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "the signature was made with another key");

  minisign::Signature relabelled = *theirs;
  relabelled.key_id = key->key_id;
  auto forged = minisign::verify(*key, relabelled, "payload");
  ASSERT_FALSE(forged.ok());
  EXPECT_EQ(forged.error().text, "the signature does not match the file");
}

// Besides the key compiled into this build, the release key in the repository's settings must
// parse too.
TEST(MinisignKeys, TheBuiltInKeyIsAMinisignPublicKey) {
  // The release key too: a broken setting would stop every start.
  auto settings = json::parse(test::read_file(test::source_dir() / "config/build-settings.json"));
  std::string release = settings["updaterPublicKey"];
  // A fixed expected length of the setting's text.
  EXPECT_EQ(release.size(), 152u);
  EXPECT_TRUE(minisign::parse_public_key_base64(release).ok());
  // An arbitrary base64 text that is not a key must be refused.
  EXPECT_FALSE(minisign::parse_public_key_base64("bm90IGEga2V5Cg==").ok());
}

// ---- the facility against the maker's update downloads (a stand-in on the service's test port) ----

// The update downloads' directory and their stand-in, shared by every test of the binary.
struct UpdateServer {
  // The constructor body runs after both members exist; root is declared first, so its path is
  // ready when services is built.
  UpdateServer() { fs::create_directories(root.path() / "files"); }
  test::TempDir root;
  test::Services services{{"update_server:27100"}, {{"updateRoot", root.path().string()}}};
};

const UpdateServer& update_server() {
  static const UpdateServer started;
  return started;
}

const fs::path& update_root() { return update_server().root.path(); }

class Updater : public testing::Test {
 protected:
  // Removing latest.json and latest.flood and clearing the log keeps one test's manifest, flood or
  // request count from leaking into the next.
  void SetUp() override {
    fs::remove(update_root() / "latest.json");
    fs::remove(update_root() / "latest.flood");
    update_server().services.clear_requests("update_server");
    // The facility finds the program to replace through APPIMAGE, so the fake AppImage gets the
    // name and mode a real install would have.
    program_ = app_dir_.path() / "Vantor_Launcher-x86_64.AppImage";
    test::write_file(program_, kOldProgram);
    fs::permissions(program_, static_cast<fs::perms>(kProgramMode));
    appimage_.emplace("APPIMAGE", program_.string());
    use(build_updater_options());
  }

  // Replaces the facility, for example with changed byte limits, and runs its setup against the
  // test host; a failed setup stops the test.
  void use(UpdaterOptions options) {
    facility_ = make_updater_facility(std::move(options));
    auto status = facility_->setup(host_.host);
    ASSERT_TRUE(status.ok()) << status.error().text;
  }

  // Publishes `version` with the update file `content` and its signature (base64 in the manifest).
  void publish(const std::string& version, const std::string& content, const std::string& signature_text,
               const std::string& path = "/files/update.AppImage") {
    fs::path file = update_root() / "files" / "update.AppImage";
    test::write_file(file, content);
    json manifest = {{"version", version},
                     {"notes", "Faster installs."},
                     {"pub_date", "2025-05-01T10:00:00Z"},
                     {"platforms",
                      {{"linux-x86_64-appimage",
                        {{"url", update_server().services.url("update_server") + path}, {"signature", base64_encode(signature_text)}}}}}};
    test::write_file(update_root() / "latest.json", manifest.dump());
  }

  static std::size_t manifest_requests() {
    return update_server().services.requests("update_server").size();
  }

  void expect_program_untouched() {
    EXPECT_EQ(test::read_file(program_), kOldProgram);
    EXPECT_EQ(fs::status(program_).permissions() & fs::perms::mask, static_cast<fs::perms>(kProgramMode));
    expect_no_leftovers();
  }

  // The app directory must hold only the program, so any download or temporary file left beside it
  // makes this fail.
  void expect_no_leftovers() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(app_dir_.path())) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{program_.filename().string()}) << "no temporary file stays behind";
  }

  static inline const std::string kOldProgram = "#!/bin/sh\necho old launcher\n";

  test::TempDir app_dir_;
  fs::path program_;
  std::optional<test::ScopedEnv> appimage_;
  test::TestHost host_;
  std::unique_ptr<Facility> facility_;
};

TEST_F(Updater, WithoutAnAppImageNothingIsAsked) {
  publish("0.82.0", "new", signed_by("new", test_key()));
  // Resetting restores the variable as it was before SetUp, and the ScopedEnv then unsets it even
  // if the test runner's environment had it.
  appimage_.reset();
  test::ScopedEnv unset("APPIMAGE", std::nullopt);
  Answer check = test::call(*facility_, "check");
  ASSERT_TRUE(check.ok) << check.error;
  EXPECT_TRUE(check.value.is_null());
  // Without an AppImage, the check must not even fetch the manifest.
  EXPECT_EQ(manifest_requests(), 0u);
}

TEST_F(Updater, NoUpdateWhenTheManifestIsNotNewer) {
  // Each of these is not newer than the running version, 0.81.0 (the currentVersion a successful
  // check reports): equal, older, and a prerelease of it.
  for (const char* version : {"0.81.0", "0.80.9", "0.81.0-rc.1"}) {
    publish(version, "new", signed_by("new", test_key()));
    Answer check = test::call(*facility_, "check");
    ASSERT_TRUE(check.ok) << check.error;
    EXPECT_TRUE(check.value.is_null()) << version;
  }
  // One manifest fetch per check, with none cached or skipped.
  EXPECT_EQ(manifest_requests(), 3u);
}

TEST_F(Updater, AMissingManifestFailsTheCheck) {
  Answer check = test::call(*facility_, "check");
  ASSERT_FALSE(check.ok);
  EXPECT_EQ(check.error, "fetch update manifest: 404 Not Found");
}

struct InstallCase {
  const char* name;
  const char* offered;  // the manifest's version
  const char* trusted;  // the signature's trusted comment
};

class UpdaterInstalls : public Updater, public testing::WithParamInterface<InstallCase> {};

// The payload is about 300 KB. The signature's trusted comment is chosen per case.
TEST_P(UpdaterInstalls, AVerifiedUpdateReplacesTheAppImage) {
  std::string content = "#!/bin/sh\necho new launcher\n" + std::string(300000, 'n');
  publish(GetParam().offered, content, signed_by(content, test_key(), {.trusted = GetParam().trusted}));

  Answer check = test::call(*facility_, "check");
  ASSERT_TRUE(check.ok) << check.error;
  // A fresh facility gives its first offered update rid 1; body and date come from the manifest's
  // notes and pub_date.
  EXPECT_EQ(check.value.dump(), R"({"rid":1,"version":"0.82.0","currentVersion":"0.81.0","body":"Faster installs.","date":"2025-05-01T10:00:00Z"})");

  Answer installed = test::call(*facility_, "download_and_install", {{"rid", check.value["rid"]}, {"onEvent", kChannel}});
  ASSERT_TRUE(installed.ok) << installed.error;
  EXPECT_EQ(test::read_file(program_), content);
  EXPECT_EQ(fs::status(program_).permissions() & fs::perms::mask, static_cast<fs::perms>(kProgramMode));
  expect_no_leftovers();

  auto messages = host_.channels.messages();
  ASSERT_GE(messages.size(), 3u);
  // The message sequence is Started, with the full length, then Progress chunks, then Finished;
  // ASSERT_GE 3 guarantees at least one Progress.
  EXPECT_EQ(messages.front().second.dump(), fmt::format(R"({{"event":"Started","data":{{"contentLength":{}}}}})", content.size()));
  EXPECT_EQ(messages.back().second.dump(), R"({"event":"Finished"})");
  std::uint64_t received = 0;
  for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
    EXPECT_EQ(messages[i].second["event"], "Progress");
    received += messages[i].second["data"]["chunkLength"].get<std::uint64_t>();
  }
  // The Progress chunk lengths must add up to the whole file, with none counted twice or left out.
  EXPECT_EQ(received, content.size());
  for (const auto& [channel, message] : messages) EXPECT_EQ(channel, kChannel);
}

// The last case shows that a leading v is dropped from the manifest's version before comparing; a
// v in the signed version is refused, as the_version_with_its_v shows below.
INSTANTIATE_TEST_SUITE_P(
    Releases, UpdaterInstalls,
    testing::Values(InstallCase{"the_version_alone", "0.82.0", "version:0.82.0"},
                    InstallCase{"among_other_fields", "0.82.0", "timestamp:1746093600\tversion:0.82.0\tfile:Vantor.AppImage"},
                    InstallCase{"offered_with_a_leading_v", "v0.82.0", "version:0.82.0"}),
    [](const testing::TestParamInfo<InstallCase>& info) { return std::string(info.param.name); });

// One way an update can be refused, with the error the install must answer.
struct RefusalCase {
  const char* name;
  // A plain function pointer, which the captureless lambdas below convert to; it builds the
  // signature for the served content.
  std::string (*signature)(const std::string& content);
  const char* path;
  const char* error;  // the whole text, or its beginning when it ends in "…"
  const char* offered = "0.82.0";
  // After the log is cleared, the test expects one request when the file is fetched before the
  // refusal and none when the signature is refused first.
  bool downloads = true;  // whether the refusal comes only after the download
};

class UpdaterRefuses : public Updater, public testing::WithParamInterface<RefusalCase> {};

TEST_P(UpdaterRefuses, AnyFailureLeavesTheAppImageAlone) {
  const auto& c = GetParam();
  std::string content = "#!/bin/sh\necho evil\n" + std::string(100000, 'e');
  publish(c.offered, content, c.signature(content), c.path);
  Answer check = test::call(*facility_, "check");
  ASSERT_TRUE(check.ok) << check.error;
  // Clearing after the check leaves only the download attempt in the log.
  update_server().services.clear_requests("update_server");

  Answer installed = test::call(*facility_, "download_and_install", {{"rid", check.value["rid"]}, {"onEvent", kChannel}});
  ASSERT_FALSE(installed.ok) << c.name;
  std::string expected = c.error;
  // "…" is three bytes in UTF-8, so the resize drops them. Example: "download update: …" becomes
  // the prefix "download update: ".
  if (expected.ends_with("…")) {
    expected.resize(expected.size() - std::string("…").size());
    EXPECT_TRUE(installed.error.starts_with(expected)) << c.name << ": " << installed.error;
  } else {
    EXPECT_EQ(installed.error, expected) << c.name;
  }
  expect_program_untouched();
  EXPECT_EQ(manifest_requests(), c.downloads ? 1u : 0u) << "a signature that is not this release's fails before the download";
}

std::string signed_as(const std::string& content, const char* trusted) {
  return signed_by(content, test_key(), {.trusted = trusted});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdaterRefuses,
    testing::Values(
        RefusalCase{"signature_of_another_file",
                    [](const std::string&) { return signed_by("other", test_key()); },
                    "/files/update.AppImage", "verify update: the signature does not match the file"},
        RefusalCase{"signed_with_another_key",
                    [](const std::string& content) { return signed_by(content, other_key()); },
                    "/files/update.AppImage", "verify update: the signature was made with another key", "0.82.0", false},
        RefusalCase{"trusted_comment_changed",
                    [](const std::string& content) {
                      auto parts = lines(signed_by(content, test_key()));
                      parts[2] += " version:9.9.9";
                      return join(parts);
                    },
                    "/files/update.AppImage", "verify update: the trusted comment signature does not match", "0.82.0",
                    false},
        RefusalCase{"truncated_download",
                    [](const std::string& content) { return signed_by(content, test_key()); },
                    "/truncated/update.AppImage", "download update: …"},
        RefusalCase{"missing_download",
                    [](const std::string& content) { return signed_by(content, test_key()); },
                    "/files/none.AppImage", "download update: 404 Not Found"},
        RefusalCase{"garbled_signature", [](const std::string&) { return std::string("not a signature"); },
                    "/files/update.AppImage", "verify update: invalid signature: not a minisign signature file",
                    "0.82.0", false},
        // An old build, signed for what it is, offered as the newest.
        RefusalCase{"signed_for_another_version",
                    [](const std::string& content) { return signed_as(content, "version:0.0.1"); },
                    "/files/update.AppImage", "verify update: the signature is for version 0.0.1, not for the offered 999.0.0",
                    "999.0.0", false},
        RefusalCase{"a_version_that_only_begins_the_offer",
                    [](const std::string& content) { return signed_as(content, "version:1.2.3"); },
                    "/files/update.AppImage", "verify update: the signature is for version 1.2.3, not for the offered 1.2.30",
                    "1.2.30", false},
        RefusalCase{"the_offer_only_begins_the_version",
                    [](const std::string& content) { return signed_as(content, "version:1.2.30"); },
                    "/files/update.AppImage", "verify update: the signature is for version 1.2.30, not for the offered 1.2.3",
                    "1.2.3", false},
        RefusalCase{"the_version_with_its_v",
                    [](const std::string& content) { return signed_as(content, "version:v0.82.0"); },
                    "/files/update.AppImage", "verify update: the signature is for version v0.82.0, not for the offered 0.82.0",
                    "0.82.0", false},
        RefusalCase{"no_version_field",
                    [](const std::string& content) { return signed_by(content, test_key(), {.trusted = std::nullopt}); },
                    "/files/update.AppImage", "verify update: the signature names no version; the update offers 0.82.0",
                    "0.82.0", false},
        RefusalCase{"the_version_only_in_the_untrusted_comment",
                    [](const std::string& content) {
                      // A version in the untrusted comment does not count, because that comment is
                      // not signed.
                      return signed_by(content, test_key(), {.trusted = std::nullopt, .untrusted = "version:0.82.0"});
                    },
                    "/files/update.AppImage", "verify update: the signature names no version; the update offers 0.82.0",
                    "0.82.0", false},
        RefusalCase{"the_version_inside_another_field",
                    [](const std::string& content) { return signed_as(content, "note:version:0.82.0 version:0.82.0"); },
                    "/files/update.AppImage", "verify update: the signature names no version; the update offers 0.82.0",
                    "0.82.0", false},
        RefusalCase{"two_version_fields",
                    [](const std::string& content) { return signed_as(content, "version:0.82.0\tversion:0.0.1"); },
                    "/files/update.AppImage",
                    "verify update: the signature names more than one version; the update offers 0.82.0", "0.82.0", false},
        RefusalCase{"the_same_version_twice",
                    [](const std::string& content) { return signed_as(content, "version:0.82.0\tversion:0.82.0"); },
                    "/files/update.AppImage",
                    "verify update: the signature names more than one version; the update offers 0.82.0", "0.82.0", false},
        RefusalCase{"a_legacy_signature",
                    [](const std::string& content) { return signed_by(content, test_key(), {.legacy = true}); },
                    "/files/update.AppImage",
                    "verify update: the signature is of the legacy kind; only prehashed signatures are accepted", "0.82.0",
                    false}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Splits the combined command: install refuses an update that has not been downloaded, and
// download replaces nothing until install is called with the same rid.
TEST_F(Updater, DownloadVerifiesAndInstallReplacesLater) {
  std::string content = "#!/bin/sh\necho new launcher\n";
  publish("0.82.0", content, signed_by(content, test_key()));
  Answer check = test::call(*facility_, "check");
  ASSERT_TRUE(check.ok) << check.error;
  json rid = check.value["rid"];

  Answer install_first = test::call(*facility_, "install", {{"rid", rid}});
  ASSERT_FALSE(install_first.ok);
  EXPECT_EQ(install_first.error, "the update was not downloaded");

  Answer downloaded = test::call(*facility_, "download", {{"rid", rid}, {"onEvent", kChannel}});
  ASSERT_TRUE(downloaded.ok) << downloaded.error;
  EXPECT_EQ(test::read_file(program_), kOldProgram) << "a download alone replaces nothing";

  Answer installed = test::call(*facility_, "install", {{"rid", rid}});
  ASSERT_TRUE(installed.ok) << installed.error;
  EXPECT_EQ(test::read_file(program_), content);
  expect_no_leftovers();
}

// ---- bounds ---------------------------------------------------------------------------------

// Each hostile answer below stops at the stand-in after 64 MiB (its "limit"), so that a reader
// without a bound fails the test rather than the machine.

struct ManifestFlood {
  const char* name;
  const char* flood;  // what the stand-in's endless manifest announces
};

class UpdaterManifestBounds : public Updater, public testing::WithParamInterface<ManifestFlood> {};

TEST_P(UpdaterManifestBounds, AManifestPastItsBoundFailsTheCheckAndOffersNothing) {
  test::write_file(update_root() / "latest.flood", GetParam().flood);
  Answer check = test::call(*facility_, "check");
  ASSERT_FALSE(check.ok);
  EXPECT_EQ(check.error, "fetch update manifest: 127.0.0.1 sent an answer larger than 64 KiB");
  // The failed check registered no update, so the rid a first offer would get stays unknown.
  Answer download = test::call(*facility_, "download_and_install", {{"rid", 1}, {"onEvent", kChannel}});
  EXPECT_EQ(download.error, "unknown update 1");
  expect_program_untouched();
}

INSTANTIATE_TEST_SUITE_P(
    Floods, UpdaterManifestBounds,
    testing::Values(ManifestFlood{"endless", R"({"limit": 67108864})"},
                    ManifestFlood{"announcing_2_GiB", R"({"declare": 2147483648, "limit": 67108864})"}),
    [](const testing::TestParamInfo<ManifestFlood>& info) { return std::string(info.param.name); });

// Shows the manifest bound is inclusive: a manifest of exactly kMaxUpdateManifest bytes is still
// read.
TEST_F(Updater, AManifestOfExactlyItsBoundIsRead) {
  std::string content = "#!/bin/sh\necho new launcher\n";
  publish("0.82.0", content, signed_by(content, test_key()));
  json manifest = json::parse(test::read_file(update_root() / "latest.json"));
  // With empty notes, the dump measures everything except the notes' text. Each 'n' needs no JSON
  // escaping and adds one byte, so filling with the difference lands exactly on the bound.
  manifest["notes"] = "";
  manifest["notes"] = std::string(kMaxUpdateManifest - manifest.dump().size(), 'n');
  ASSERT_EQ(manifest.dump().size(), kMaxUpdateManifest);
  test::write_file(update_root() / "latest.json", manifest.dump());
  Answer check = test::call(*facility_, "check");
  ASSERT_TRUE(check.ok) << check.error;
  EXPECT_EQ(check.value["version"], "0.82.0");
}

struct FileFlood {
  const char* name;
  const char* path;  // the update file's address on the stand-in
};

class UpdaterFileBounds : public Updater, public testing::WithParamInterface<FileFlood> {};

TEST_P(UpdaterFileBounds, AnUpdateFilePastTheCeilingStopsAndLeavesNothing) {
  UpdaterOptions options = build_updater_options();
  options.max_file_bytes = 4 << 20;
  use(options);
  std::string content = "#!/bin/sh\necho new launcher\n";
  publish("0.82.0", content, signed_by(content, test_key()), GetParam().path);
  Answer check = test::call(*facility_, "check");
  ASSERT_TRUE(check.ok) << check.error;

  Answer installed = test::call(*facility_, "download_and_install", {{"rid", check.value["rid"]}, {"onEvent", kChannel}});
  ASSERT_FALSE(installed.ok);
  EXPECT_EQ(installed.error, "download update: 127.0.0.1 sent an answer larger than 4 MiB");
  expect_program_untouched();
  std::uint64_t received = 0;
  for (const auto& [channel, message] : host_.channels.messages()) {
    if (message["event"] == "Progress") received += message["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_LE(received, 4u << 20) << "nothing past the ceiling was taken";
}

INSTANTIATE_TEST_SUITE_P(
    Floods, UpdaterFileBounds,
    testing::Values(FileFlood{"endless", "/endless/update.AppImage?limit=67108864"},
                    FileFlood{"announcing_2_GiB", "/endless/update.AppImage?declare=2147483648&limit=67108864"}),
    [](const testing::TestParamInfo<FileFlood>& info) { return std::string(info.param.name); });

// Shows the file ceiling is inclusive: a file of exactly max_file_bytes still installs.
TEST_F(Updater, AnUpdateFileOfExactlyTheCeilingInstalls) {
  std::string content = "#!/bin/sh\necho new launcher\n" + std::string(100000, 'n');
  UpdaterOptions options = build_updater_options();
  options.max_file_bytes = content.size();
  use(options);
  publish("0.82.0", content, signed_by(content, test_key()));
  Answer check = test::call(*facility_, "check");
  ASSERT_TRUE(check.ok) << check.error;
  Answer installed = test::call(*facility_, "download_and_install", {{"rid", check.value["rid"]}, {"onEvent", kChannel}});
  ASSERT_TRUE(installed.ok) << installed.error;
  EXPECT_EQ(test::read_file(program_), content);
}

TEST_F(Updater, AnUnknownHandleIsRefused) {
  // No check has run, so no rid exists, and rid 41 must be refused before anything is fetched or
  // touched.
  Answer refused = test::call(*facility_, "download_and_install", {{"rid", 41u}, {"onEvent", kChannel}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "unknown update 41");
  expect_program_untouched();
}

}  // namespace
}  // namespace vantor::shell
