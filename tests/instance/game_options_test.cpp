/*
 * Tests the options sync, which spreads the newest options file across a loadout's instance and
 * the shared copy under the data directory, and the copy_if_newer helper beneath it. The
 * GameOptions fixture runs game_options_sync through run_command against a scoped data home. It
 * writes each file with a set modification time, so the test, not the clock, decides which
 * candidate is newest. Parameterized tables cover the syncGameOptions setting, FIFOs standing in a
 * candidate's place, and the 1 MiB size bound. The last two tests call copy_if_newer directly
 * inside one ContainedDir.
 */
#include "instance/copy_if_newer.hpp"
#include "app/command_table.hpp"

#include "support/test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vantor::instance {
namespace {

namespace fs = std::filesystem;

// Sets only the modification time: the first timespec is the access time, and UTIME_OMIT in its
// nanosecond field leaves it as it was. Flag 0 follows links. A failing ASSERT_EQ returns from
// this helper only, but it still marks the test failed.
void set_mtime(const fs::path& path, std::int64_t seconds, std::int64_t nanoseconds = 0) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// If ::stat fails, the zero-initialized struct is returned as it is, so a missing file reads as
// mtime 0 and inode 0.
struct stat stat_of(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st;
}

// Each test gets its own data home and context, so every instance and the shared copy start
// absent.
class GameOptions : public testing::Test {
 protected:
  // loadoutId is the only argument. The tests below show the command copying the newest candidate
  // into that loadout's file and into the shared copy.
  Result<Reply> sync(const std::string& id) { return run_command("game_options_sync", {{"loadoutId", id}}, t_.ctx); }
  fs::path data() const { return home_.data_dir(); }
  fs::path options(const std::string& id) const { return data() / "instances" / id / "options.txt"; }
  fs::path shared() const { return data() / "game-options.txt"; }
  // The time is set after the content is written, because writing would stamp the current time.
  void write(const fs::path& path, const std::string& text, std::int64_t seconds) {
    test::write_file(path, text);
    set_mtime(path, seconds);
  }

  test::ScopedDataHome home_;
  test::TestContext t_;
};

// Shared (2000) is newer than a missing target, so "fresh" gets its text and also its 2000 mtime.
// "old" is older than shared but is not the loadout being synced, so it is left alone.
TEST_F(GameOptions, AFreshLoadoutReceivesTheSharedOptionsWithTheirTime) {
  write(shared(), "shared", 2000);
  write(options("old"), "old", 1000);
  ASSERT_TRUE(sync("fresh").ok());
  EXPECT_EQ(test::read_file(options("fresh")), "shared");
  EXPECT_EQ(stat_of(options("fresh")).st_mtim.tv_sec, 2000);
  EXPECT_EQ(test::read_file(shared()), "shared");
  EXPECT_EQ(test::read_file(options("old")), "old") << "other instances are not written";
}

// a (3000) beats b (2000) and shared (1000), so syncing b copies a's file into both b and the
// shared copy.
TEST_F(GameOptions, ChangesInOneInstanceReachTheNextAndTheSharedCopy) {
  write(shared(), "shared", 1000);
  write(options("a"), "controls set up in a", 3000);
  write(options("b"), "b", 2000);
  ASSERT_TRUE(sync("b").ok());
  EXPECT_EQ(test::read_file(options("b")), "controls set up in a");
  EXPECT_EQ(test::read_file(shared()), "controls set up in a");
}

// Shared and a tie at 1000 and b is missing. b ends up with a's text, so of two equally new
// candidates the one listed later is the one copied.
TEST_F(GameOptions, OnEqualTimesTheLaterCandidateWins) {
  write(shared(), "shared", 1000);
  write(options("a"), "from a", 1000);
  ASSERT_TRUE(sync("b").ok());
  EXPECT_EQ(test::read_file(options("b")), "from a") << "an instance is listed after the shared copy";
}

// The 0640 mode on a must reach b. After the first sync, b and shared both carry a's time of 3000,
// so the second sync sees only equal times. The unchanged inode numbers then show that neither
// file was written again.
TEST_F(GameOptions, ASecondSyncFindsEverythingSettled) {
  write(options("a"), "from a", 3000);
  ::chmod(options("a").c_str(), 0640);
  ASSERT_TRUE(sync("b").ok());
  auto first_b = stat_of(options("b"));
  auto first_shared = stat_of(shared());
  EXPECT_EQ(first_b.st_mode & 0777, 0640u) << "the copy keeps the source's permission bits";
  EXPECT_EQ(first_b.st_mtim.tv_sec, 3000);
  ASSERT_TRUE(sync("b").ok());
  EXPECT_EQ(stat_of(options("b")).st_ino, first_b.st_ino) << "nothing copied again";
  EXPECT_EQ(stat_of(shared()).st_ino, first_shared.st_ino);
  // After copying, only options.txt may remain in b's directory.
  for (const auto& entry : fs::directory_iterator(options("b").parent_path())) {
    EXPECT_EQ(entry.path().filename(), "options.txt") << "no temporary copy stays";
  }
}

// With no candidate anywhere, the sync still succeeds and creates the instance directory, but it
// writes neither the instance file nor the shared copy.
TEST_F(GameOptions, NoOptionsAnywhereCopiesNothing) {
  ASSERT_TRUE(sync("fresh").ok());
  EXPECT_TRUE(fs::is_directory(options("fresh").parent_path()));
  EXPECT_FALSE(fs::exists(options("fresh")));
  EXPECT_FALSE(fs::exists(shared()));
}

// runs says whether the sync should write the loadout's options, and with them its directory.
struct SettingCase {
  const char* name;
  const char* settings;  // nullptr: no settings.json
  bool runs;
};

class SyncSetting : public GameOptions, public testing::WithParamInterface<SettingCase> {};

// Only a JSON object whose syncGameOptions is the boolean false turns the sync off. The string
// "false", 0, a missing key, unparseable text and a top-level array all leave it on.
TEST_P(SyncSetting, OnlyJsonFalseTurnsItOff) {
  if (GetParam().settings != nullptr) test::write_file(data() / "settings.json", GetParam().settings);
  write(shared(), "shared", 1000);
  ASSERT_TRUE(sync("pack").ok());
  EXPECT_EQ(fs::exists(options("pack")), GetParam().runs);
  EXPECT_EQ(fs::exists(options("pack").parent_path()), GetParam().runs) << "off means not even the directory";
}

// The lambda names each case after its name field, so a failure reads like
// Table/SyncSetting.OnlyJsonFalseTurnsItOff/zero.
INSTANTIATE_TEST_SUITE_P(Table, SyncSetting,
                         testing::Values(SettingCase{"no_settings", nullptr, true},
                                         SettingCase{"false", R"({"syncGameOptions": false})", false},
                                         SettingCase{"true", R"({"syncGameOptions": true})", true},
                                         SettingCase{"string_false", R"({"syncGameOptions": "false"})", true},
                                         SettingCase{"zero", R"({"syncGameOptions": 0})", true},
                                         SettingCase{"missing_key", R"({"memoryGb": 4})", true},
                                         SettingCase{"not_json", "{nope", true},
                                         SettingCase{"array", "[false]", true}),
                         [](const auto& info) { return info.param.name; });

// Something other than an options file in a candidate's place: the sync answers at once, copies
// no such thing, and the player's own options reach the instance.
struct OddFileCase {
  const char* name;
  const char* where;  // relative to the data directory
};

class OddOptionsFile : public GameOptions, public testing::WithParamInterface<OddFileCase> {};

// Opening a FIFO for reading blocks until a writer appears, so this test finishing shows the FIFO
// is only examined, never opened. a (3000) still reaches b and the shared copy.
TEST_P(OddOptionsFile, IsPassedOverNotWaitedOn) {
  write(options("a"), "controls set up in a", 3000);
  fs::path odd = data() / GetParam().where;
  fs::create_directories(odd.parent_path());
  // The FIFO takes the place of settings.json, of another instance's options, or of b's own target
  // file.
  ASSERT_EQ(::mkfifo(odd.c_str(), 0600), 0);
  ASSERT_TRUE(sync("b").ok());
  EXPECT_EQ(test::read_file(options("b")), "controls set up in a");
  EXPECT_EQ(test::read_file(shared()), "controls set up in a");
  // When the FIFO was b's own file, read_file returning a's text shows it was replaced by a
  // regular file, so only the other two cases keep the FIFO to check.
  if (odd != options("b")) {
    struct stat st {};
    ASSERT_EQ(::lstat(odd.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "what is not ours to replace stays";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, OddOptionsFile,
                         testing::Values(OddFileCase{"settings_json", "settings.json"},
                                         OddFileCase{"another_instance", "instances/c/options.txt"},
                                         OddFileCase{"the_instance_itself", "instances/b/options.txt"}),
                         [](const auto& info) { return info.param.name; });

// Real options files are a few KiB; the newest file over the bound is refused and nothing changes.
struct SizeCase {
  const char* name;
  std::size_t size;
  bool copied;
};

class OptionsFileSize : public GameOptions, public testing::WithParamInterface<SizeCase> {};

// The bound is inclusive: 1<<20 = 1048576 bytes copy, and 1048577 are refused. The error names a
// as the source and b as the target. b keeps its text and its 2000 time, and shared keeps 1000, so
// neither target is touched once a is refused.
TEST_P(OptionsFileSize, OverOneMiBIsRefusedAndBothFilesStayAsTheyWere) {
  write(shared(), "shared", 1000);
  write(options("b"), "b's own", 2000);
  const std::string big(GetParam().size, 'o');
  write(options("a"), big, 3000);
  auto answer = sync("b");
  if (GetParam().copied) {
    // gtest evaluates the streamed error text only when the assertion fails, so error() is never
    // read on a successful answer.
    ASSERT_TRUE(answer.ok()) << answer.error().text;
    EXPECT_EQ(test::read_file(options("b")).size(), GetParam().size);
    EXPECT_EQ(test::read_file(shared()).size(), GetParam().size);
    return;
  }
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().text, "copy " + options("a").string() + " -> " + options("b").string() +
                                     ": larger than the 1 MiB limit of an options file");
  EXPECT_EQ(test::read_file(options("b")), "b's own");
  EXPECT_EQ(stat_of(options("b")).st_mtim.tv_sec, 2000);
  EXPECT_EQ(test::read_file(shared()), "shared");
  EXPECT_EQ(stat_of(shared()).st_mtim.tv_sec, 1000);
  for (const auto& entry : fs::directory_iterator(options("b").parent_path())) {
    EXPECT_EQ(entry.path().filename(), "options.txt") << "no temporary copy stays";
  }
}

// The sizes are 6000 bytes, 1048576 (exactly 1 MiB), 1048577, and 8u<<20 = 8388608.
INSTANTIATE_TEST_SUITE_P(Table, OptionsFileSize,
                         testing::Values(SizeCase{"a_few_kib", 6000, true}, SizeCase{"exactly_1_mib", 1 << 20, true},
                                         SizeCase{"one_byte_over", (1 << 20) + 1, false},
                                         SizeCase{"eight_mib", 8u << 20, false}),
                         [](const auto& info) { return info.param.name; });

// Times are compared down to the nanosecond. Source and target both at 2000 s + 5 ns copy nothing.
// A target at 2000 s + 4 ns is older by one nanosecond, so it is overwritten and takes on
// nanosecond 5. A missing source and a file copied onto itself both succeed.
TEST(CopyIfNewer, CopiesOnlyOverMissingOrOlderTargets) {
  test::TempDir dir;
  // One ContainedDir serves as both source and target directory; every name passed to
  // copy_if_newer is relative to it.
  auto root = ContainedDir::open(dir.path()).value();
  fs::path source = dir.path() / "source";
  fs::path target = dir.path() / "target";
  test::write_file(source, "new");
  set_mtime(source, 2000, 5);
  test::write_file(target, "newer target");
  set_mtime(target, 2000, 5);
  ASSERT_TRUE(copy_if_newer(root, "source", root, "target").ok());
  EXPECT_EQ(test::read_file(target), "newer target") << "equal times copy nothing";
  set_mtime(target, 2000, 4);
  ASSERT_TRUE(copy_if_newer(root, "source", root, "target").ok());
  EXPECT_EQ(test::read_file(target), "new");
  EXPECT_EQ(stat_of(target).st_mtim.tv_nsec, 5);
  EXPECT_TRUE(copy_if_newer(root, "missing", root, "target").ok()) << "no source time, nothing to do";
  EXPECT_TRUE(copy_if_newer(root, "source", root, "source").ok());
}

// The error reads "copy <source> -> <target>: <OS message> (os error N)", with the full paths. A
// distance of 2 counts only options.txt and the target folder, so no temporary file is left in the
// root.
TEST(CopyIfNewer, ADirectoryTargetFailsWithTheText) {
  test::TempDir dir;
  auto root = ContainedDir::open(dir.path()).value();
  fs::path source = dir.path() / "options.txt";
  test::write_file(source, "x");
  fs::create_directories(dir.path() / "target");
  auto copied = copy_if_newer(root, "options.txt", root, "target");
  ASSERT_FALSE(copied.ok());
  EXPECT_EQ(copied.error().text, "copy " + source.string() + " -> " + (dir.path() / "target").string() +
                                     ": Is a directory (os error 21)");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2) << "no temporary copy stays";
}

}  // namespace
}  // namespace vantor::instance
