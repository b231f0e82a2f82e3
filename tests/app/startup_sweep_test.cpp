// What a kill -9 at the wrong moment leaves behind, and the sweep at the next start: an update
// download's hidden file beside the AppImage, a Java runtime half unpacked. The interrupted work
// runs in a real process of this binary (the child test below) that the test kills.

#include "app/data_files.hpp"
#include "java/runtime_archive.hpp"
#include "shell/http_base64.hpp"
#include "shell/minisign.hpp"
#include "shell/updater_install.hpp"
#include "vantor/build_settings.hpp"

#include "instance/archive_fixtures.hpp"
#include "support/test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>

extern char** environ;

namespace vantor {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAppImageName = "Vantor_Launcher-x86_64.AppImage";
constexpr const char* kSignedVersion = "99.0.0";

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.insert(entry.path().filename().string());
  return out;
}

// ---- the interrupted work, in the child process ------------------------------------------------

std::string env_text(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

TEST(StartupSweepChild, RunsTheWorkItIsKilledIn) {
  std::string work = env_text("VANTOR_KILLED_WORK");
  if (work.empty()) GTEST_SKIP() << "only the child process of the kill tests runs this";
  if (work == "update") {
    auto appimage = shell::running_appimage();
    ASSERT_TRUE(appimage.ok()) << appimage.error().text;
    auto key = shell::minisign::parse_public_key_base64(settings::kUpdaterPublicKey);
    ASSERT_TRUE(key.ok());
    shell::DownloadEvents events{[](std::optional<std::uint64_t>) {}, [](std::uint64_t) {}, [] {}};
    (void)shell::stage_update(*appimage, env_text("VANTOR_KILLED_URL"), env_text("VANTOR_KILLED_SIGNATURE"),
                              kSignedVersion, *key, events);
  } else if (work == "runtime") {
    (void)java::extract_runtime_archive(env_text("VANTOR_KILLED_TARGET"), env_text("VANTOR_KILLED_ARCHIVE"), false);
  }
  ADD_FAILURE() << "the work ended before the kill";
}

// This test binary, running the child test with `env` added; answers its process id.
pid_t start_killed_work(const std::map<std::string, std::string>& env) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    // The child must not write over this run's report.
    if (!std::string_view(*e).starts_with("GTEST_OUTPUT=")) entries.emplace_back(*e);
  }
  for (const auto& [name, value] : env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=StartupSweepChild.RunsTheWorkItIsKilledIn";
  std::vector<char*> argv{self.data(), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start the child");
  return pid;
}

void kill_and_collect(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed mid-way, not ended by itself";
}

// A signature file of some content for kSignedVersion, made by Debian's minisign with the test key.
std::string some_signature() {
  test::TempDir dir;
  fs::path file = dir.path() / "payload";
  test::write_file(file, "payload");
  auto [status, output] = test::run_process(
      {"sh", "-c", "minisign -S -s \"$0\" -t \"version:$2\" -m \"$1\" -x \"$1.minisig\" </dev/null >/dev/null",
       (test::build_dir() / "test-keys" / "updater.key").string(), file.string(), std::string(kSignedVersion)});
  EXPECT_EQ(status, 0) << output;
  return shell::base64_encode(test::read_file(file.string() + ".minisig"));
}

// ---- update downloads --------------------------------------------------------------------------

TEST(StartupSweep, AKilledUpdateDownloadLeavesNothingBesideTheAppImage) {
  test::TempDir dir;
  fs::path appimage = dir.path() / kAppImageName;
  test::write_file(appimage, "#!/bin/sh\necho the launcher\n");
  fs::permissions(appimage, fs::perms::owner_all);
  test::Services files({"files"});
  files.call("files", "POST", "/__artifacts/hold?partial=1");
  constexpr std::size_t kSize = 4 << 20;
  pid_t pid = start_killed_work({{"VANTOR_KILLED_WORK", "update"},
                                 {"APPIMAGE", appimage.string()},
                                 {"VANTOR_KILLED_URL", files.url("files") + "/blob/" + std::to_string(kSize) + "/update"},
                                 {"VANTOR_KILLED_SIGNATURE", some_signature()}});
  std::string part;
  bool half_written = test::eventually([&] {
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      std::string name = entry.path().filename().string();
      if (name != kAppImageName && entry.is_regular_file() && entry.file_size() >= kSize / 2) part = name;
    }
    return !part.empty();
  });
  kill_and_collect(pid);
  files.call("files", "POST", "/__artifacts/release");
  ASSERT_TRUE(half_written);
  ASSERT_TRUE(is_temp_sibling_of(part, kAppImageName)) << part;

  // Beside it, things of the same look that are not the updater's.
  const std::set<std::string> foreign = {kAppImageName,
                                         "." + std::string(kAppImageName) + ".part",
                                         ".Other.AppImage.abcdefghij.part",
                                         "." + std::string(kAppImageName) + ".ABCDEFGHIJ.part",
                                         "." + std::string(kAppImageName) + ".linkedfile.part",
                                         "." + std::string(kAppImageName) + ".adirectory.part",
                                         "notes.txt"};
  test::write_file(dir.path() / ("." + std::string(kAppImageName) + ".part"), "x");
  test::write_file(dir.path() / ".Other.AppImage.abcdefghij.part", "x");
  test::write_file(dir.path() / ("." + std::string(kAppImageName) + ".ABCDEFGHIJ.part"), "x");
  fs::create_symlink(dir.path() / "notes.txt", dir.path() / ("." + std::string(kAppImageName) + ".linkedfile.part"));
  fs::create_directories(dir.path() / ("." + std::string(kAppImageName) + ".adirectory.part"));
  test::write_file(dir.path() / "notes.txt", "the player's");

  {
    test::ScopedEnv no_appimage("APPIMAGE", std::nullopt);
    remove_stale_update_files();
    EXPECT_TRUE(names_in(dir.path()).contains(part)) << "not an AppImage: nothing beside any file is swept";
  }
  test::ScopedEnv as_appimage("APPIMAGE", appimage.string());
  remove_stale_update_files();
  EXPECT_EQ(names_in(dir.path()), foreign) << "exactly the interrupted download went";
  EXPECT_EQ(test::read_file(dir.path() / "notes.txt"), "the player's");
}

// ---- runtimes ----------------------------------------------------------------------------------

TEST(StartupSweep, ARuntimeKilledWhileUnpackingIsRemovedAtTheNextStart) {
  test::ScopedDataHome home;
  fs::path runtimes = home.data_dir() / "runtimes";
  fs::create_directories(runtimes / "17/bin");
  test::write_file(runtimes / "17/bin/java", "the runtime in use");
  fs::path archive = home.root() / "runtime.tar.gz";
  ASSERT_EQ(::mkfifo(archive.c_str(), 0600), 0);

  std::string bytes = test::make_tar_gz({test::file_entry("jdk/release", "JAVA_VERSION=\"21\"\n"),
                                          test::file_entry("jdk/lib/modules", std::string(8 << 20, 'm'))});
  pid_t pid = start_killed_work(
      {{"VANTOR_KILLED_WORK", "runtime"}, {"VANTOR_KILLED_TARGET", (runtimes / "21.tmp").string()}, {"VANTOR_KILLED_ARCHIVE", archive.string()}});
  // The archive arrives in part and then stalls, as a slow disk or a big archive would.
  int fifo = ::open(archive.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  ASSERT_EQ(::write(fifo, bytes.data(), bytes.size() / 2), static_cast<ssize_t>(bytes.size() / 2));
  bool unpacking = test::eventually([&] { return fs::exists(runtimes / "21.tmp/jdk/release"); });
  kill_and_collect(pid);
  ::close(fifo);
  ASSERT_TRUE(unpacking);
  ASSERT_TRUE(fs::is_directory(runtimes / "21.tmp")) << "the kill leaves the half runtime";

  // Beside it: a read-only directory of the same kind, and things of other names or kinds.
  fs::create_directories(runtimes / "8.tmp/bin");
  test::write_file(runtimes / "8.tmp/bin/java", "x");
  fs::permissions(runtimes / "8.tmp/bin", fs::perms::owner_read | fs::perms::owner_exec);
  test::TempDir outside;
  test::write_file(outside.path() / "kept", "not the launcher's");
  fs::create_symlink(outside.path(), runtimes / "11.tmp");
  fs::create_directories(runtimes / "jdk.tmp");
  test::write_file(runtimes / "25.tmp", "a file");

  remove_stale_temp_files();
  EXPECT_EQ(names_in(runtimes), (std::set<std::string>{"17", "11.tmp", "jdk.tmp", "25.tmp"}));
  EXPECT_EQ(test::read_file(runtimes / "17/bin/java"), "the runtime in use");
  EXPECT_EQ(test::read_file(outside.path() / "kept"), "not the launcher's") << "a link is never followed";
}

}  // namespace
}  // namespace vantor
