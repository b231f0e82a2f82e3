/*
 * Tests the path rules for loadout instances and the instance commands built on them. The
 * LoadoutIds and SafeJoin tables call loadout_instance_dir and safe_join directly and expect an
 * exact refusal text per case. InstanceCommands runs the instance commands through run_command
 * against a scoped data home and then checks the files on disk. walk_instance_files is called
 * directly too, to check its order and that it keeps working while another thread changes the
 * tree.
 */
#include "instance/instance_dir.hpp"
#include "instance/instance_files.hpp"
#include "instance/safe_join.hpp"
#include "app/command_table.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

namespace vantor::instance {
namespace {

namespace fs = std::filesystem;

struct IdCase {
  const char* name;
  std::string id;
  const char* refusal;  // nullptr: accepted
};

class LoadoutIds : public testing::TestWithParam<IdCase> {};

// An accepted id maps to instances/<id> under the data home. Neither outcome creates anything, not
// even the data directory.
TEST_P(LoadoutIds, FollowTheIdRuleWithTheIdQuoted) {
  test::ScopedDataHome home;
  const auto& c = GetParam();
  auto dir = loadout_instance_dir(c.id);
  if (c.refusal == nullptr) {
    ASSERT_TRUE(dir.ok()) << dir.error().text;
    EXPECT_EQ(*dir, home.data_dir() / "instances" / c.id);
  } else {
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(dir.error().text, c.refusal);
  }
  EXPECT_FALSE(fs::exists(home.data_dir())) << "the id rule and the path touch nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadoutIds,
    testing::Values(IdCase{"longest", std::string(128, 'a'), nullptr},
                    IdCase{"empty", "", "invalid loadout id: \"\""},
                    IdCase{"dot", ".", "invalid loadout id: \".\""},
                    IdCase{"dot_dot", "..", "invalid loadout id: \"..\""},
                    IdCase{"three_dots", "...", nullptr},
                    IdCase{"leading_dot", ".a", nullptr},
                    IdCase{"mixed", "Survival-1.20_b", nullptr},
                    IdCase{"slash", "a/b", "invalid loadout id: \"a/b\""},
                    IdCase{"space", "a b", "invalid loadout id: \"a b\""},
                    IdCase{"non_ascii", "caf\xC3\xA9", "invalid loadout id: \"caf\xC3\xA9\""},
                    IdCase{"escapes", std::string("q\"b\\t\tr\rn\n0\0", 12), "invalid loadout id: \"q\\\"b\\\\t\\tr\\rn\\n0\\0\""},
                    IdCase{"controls", "a\x1b\x7f\xE2\x80\x8B", "invalid loadout id: \"a\\u{1b}\\u{7f}\\u{200b}\""}),
    [](const auto& info) { return info.param.name; });

// One character over the limit; its long quoted text does not fit the table.
TEST(LoadoutIds, RefusesOneCharacterTooMany) {
  // 129 characters is one past the 128 accepted above.
  auto dir = loadout_instance_dir(std::string(129, 'a'));
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error().text, "invalid loadout id: \"" + std::string(129, 'a') + "\"");
}

struct JoinCase {
  const char* relative;
  const char* joined;   // nullptr: refused
  const char* refusal;
};

class SafeJoin : public testing::TestWithParam<JoinCase> {};

// /base need not exist; the outcome comes from the relative text alone.
TEST_P(SafeJoin, KeepsPathsInsideTheBase) {
  const auto& c = GetParam();
  auto joined = safe_join("/base", c.relative);
  if (c.joined != nullptr) {
    ASSERT_TRUE(joined.ok()) << joined.error().text;
    EXPECT_EQ(joined->string(), c.joined);
  } else {
    ASSERT_FALSE(joined.ok());
    EXPECT_EQ(joined.error().text, c.refusal);
  }
}

// Doubled slashes and "." in the middle collapse, so "mods//a.jar" becomes /base/mods/a.jar. A
// path ending in a slash or "." is refused, and so are absolute, "./", ".." and empty paths, the
// last with its own text. Names are case-sensitive, so "Mods" passes and "mods/config" is allowed.
// A backslash is an ordinary character, so "mods\\..\\x" is a single name.
INSTANTIATE_TEST_SUITE_P(Table, SafeJoin,
                         testing::Values(JoinCase{"mods/a.jar", "/base/mods/a.jar", nullptr},
                                         JoinCase{"mods//a.jar", "/base/mods/a.jar", nullptr},
                                         JoinCase{"mods/./a.jar", "/base/mods/a.jar", nullptr},
                                         JoinCase{"mods/config", "/base/mods/config", nullptr},
                                         JoinCase{"Mods", "/base/Mods", nullptr},
                                         // A path names one file: one that ends at a folder, or
                                         // names one of the instance's own, would put a file in
                                         // the folder's place.
                                         JoinCase{"mods/a.jar/", nullptr, "unsafe path: mods/a.jar/"},
                                         JoinCase{"a//b/", nullptr, "unsafe path: a//b/"},
                                         JoinCase{"mods/.", nullptr, "unsafe path: mods/."},
                                         JoinCase{"mods/", nullptr, "unsafe path: mods/"},
                                         JoinCase{"mods//", nullptr, "unsafe path: mods//"},
                                         JoinCase{"mods/./", nullptr, "unsafe path: mods/./"},
                                         JoinCase{"mods", nullptr, "unsafe path: mods"},
                                         JoinCase{"config", nullptr, "unsafe path: config"},
                                         JoinCase{"saves", nullptr, "unsafe path: saves"},
                                         JoinCase{"versions", nullptr, "unsafe path: versions"},
                                         JoinCase{"libraries//", nullptr, "unsafe path: libraries//"},
                                         JoinCase{"assets", nullptr, "unsafe path: assets"},
                                         JoinCase{"natives/.", nullptr, "unsafe path: natives/."},
                                         JoinCase{".vantor-tmp", nullptr, "unsafe path: .vantor-tmp"},
                                         JoinCase{".vantor-tmp/x.jar", nullptr, "unsafe path: .vantor-tmp/x.jar"},
                                         JoinCase{"mods\\..\\x", "/base/mods\\..\\x", nullptr},
                                         JoinCase{".hidden/x", "/base/.hidden/x", nullptr},
                                         JoinCase{"", nullptr, "empty path"},
                                         JoinCase{"/x", nullptr, "unsafe path: /x"},
                                         JoinCase{"./x", nullptr, "unsafe path: ./x"},
                                         JoinCase{".", nullptr, "unsafe path: ."},
                                         JoinCase{"../x", nullptr, "unsafe path: ../x"},
                                         JoinCase{"a/../x", nullptr, "unsafe path: a/../x"},
                                         JoinCase{"a/..", nullptr, "unsafe path: a/.."}));

TEST(SafeJoin, RefusesANulThatWouldCutThePathShort) {
  // The explicit length 4 keeps the NUL and the x after it.
  auto joined = safe_join("/base", std::string("..\0x", 4));
  ASSERT_FALSE(joined.ok());
  // The refusal echoes all four bytes: "unsafe path: " is 13 characters, plus 4, gives 17.
  EXPECT_EQ(joined.error().text, std::string("unsafe path: ..\0x", 17));
}

class InstanceCommands : public testing::Test {
 protected:
  Result<Reply> run(const char* command, json args) { return run_command(command, args, t_.ctx); }
  fs::path instance(const std::string& id = "pack") const { return home_.data_dir() / "instances" / id; }

  test::ScopedDataHome home_;
  test::TestContext t_;
};

// The command creates the directory and answers with its path as a string.
TEST_F(InstanceCommands, InstanceDirCreatesAndAnswersThePath) {
  auto answer = run("instance_dir", {{"loadoutId", "pack"}});
  ASSERT_TRUE(answer.ok()) << answer.error().text;
  EXPECT_EQ(*answer, Reply(instance().string()));
  EXPECT_TRUE(fs::is_directory(instance()));
}

// Even an empty listing creates the instance directory.
TEST_F(InstanceCommands, ListOfANewLoadoutIsEmptyAndTheDirectoryExists) {
  auto answer = run("instance_list", {{"loadoutId", "fresh"}});
  ASSERT_TRUE(answer.ok()) << answer.error().text;
  EXPECT_EQ(dump_compact(*answer), "[]");
  EXPECT_TRUE(fs::is_directory(instance("fresh")));
}

// Only regular files reached without following links are listed. The linked folder's secret, the
// file link, the FIFO and the empty folder all stay out. Sizes are in bytes, so "12345" gives 5.
// Order is not fixed, so the entries are compared as a set.
TEST_F(InstanceCommands, ListHoldsRegularFilesWithSizesAndSkipsLinks) {
  test::write_file(instance() / "client.jar", "12345");
  test::write_file(instance() / "a/b/c", "xy");
  test::write_file(instance() / "a/d", "");
  fs::create_directories(instance() / "empty");
  test::TempDir outside;
  test::write_file(outside.path() / "secret", "not listed");
  fs::create_symlink(outside.path(), instance() / "linked-dir");
  fs::create_symlink(instance() / "client.jar", instance() / "linked-file");
  ::mkfifo((instance() / "pipe").c_str(), 0600);

  auto answer = run("instance_list", {{"loadoutId", "pack"}});
  ASSERT_TRUE(answer.ok()) << answer.error().text;
  std::set<std::pair<std::string, std::uint64_t>> listed;
  for (const auto& entry : *answer) {
    // Key order is part of the answer: path must come first.
    ASSERT_EQ(entry.begin().key(), "path") << "path comes before sizeBytes";
    listed.insert({entry["path"].get<std::string>(), entry["sizeBytes"].get<std::uint64_t>()});
  }
  std::set<std::pair<std::string, std::uint64_t>> expected{{"client.jar", 5}, {"a/b/c", 2}, {"a/d", 0}};
  EXPECT_EQ(listed, expected);
}

// The first use of an instance removes .vantor-tmp and everything in it, so the half download
// never shows up.
TEST_F(InstanceCommands, TemporaryFilesAreSweptOnFirstUseAndNeverListed) {
  // What a run that was killed mid-download left.
  test::write_file(instance() / ".vantor-tmp/.lib.jar.abcdefghij.part", "half of a download");
  test::write_file(instance() / "mods/a.jar", "mod");
  auto first = run("instance_list", {{"loadoutId", "pack"}});
  ASSERT_TRUE(first.ok()) << first.error().text;
  EXPECT_EQ(dump_compact(*first), R"([{"path":"mods/a.jar","sizeBytes":3}])");
  EXPECT_FALSE(fs::exists(instance() / ".vantor-tmp")) << "swept the first time the instance is used";

  // Later in the same run, pending downloads (and what an earlier version left beside its
  // targets) are there but are no files of the instance; only a restart or clearing sweeps them.
  test::write_file(instance() / ".vantor-tmp/.b.jar.abcdefghij.part", "pending");
  // The ten characters between name and .part are what mark a temporary: ".b.jar.0123456789.part"
  // is hidden, while ".b.jar.part" has no middle and is listed as the player's file.
  test::write_file(instance() / "mods/.b.jar.0123456789.part", "left by an earlier version");
  test::write_file(instance() / "mods/.b.jar.part", "not of that form: the player's");
  auto later = run("instance_list", {{"loadoutId", "pack"}});
  ASSERT_TRUE(later.ok()) << later.error().text;
  std::set<std::string> listed;
  for (const auto& entry : *later) listed.insert(entry["path"].get<std::string>());
  EXPECT_EQ(listed, (std::set<std::string>{"mods/a.jar", "mods/.b.jar.part"}));
  // Hidden from the list does not mean swept: the pending download is still on disk.
  EXPECT_TRUE(fs::exists(instance() / ".vantor-tmp/.b.jar.abcdefghij.part"));
}

TEST_F(InstanceCommands, ListGoesDepthFirst) {
  test::write_file(instance() / "x/1", "");
  test::write_file(instance() / "x/y/2", "");
  test::write_file(instance() / "x/3", "");
  test::write_file(instance() / "z", "");
  // walk_instance_files returns entries whose path is relative to the instance.
  auto entries = walk_instance_files(instance());
  ASSERT_TRUE(entries.ok());
  // The files under x come together, wherever x was met.
  std::vector<std::string> paths;
  for (const auto& e : *entries) paths.push_back(e.path);
  // rfind with position 0 is a starts-with test. Three of the four files lie under x, so the three
  // entries from the first x/ path onward must all be under x.
  auto first_x = std::find_if(paths.begin(), paths.end(), [](const auto& p) { return p.rfind("x/", 0) == 0; });
  ASSERT_NE(first_x, paths.end());
  EXPECT_TRUE(std::all_of(first_x, first_x + 3, [](const auto& p) { return p.rfind("x/", 0) == 0; }));
}

// Another thread keeps creating and removing 50 files and 50 folder trees while 200 walks run;
// every walk must succeed. The error of the last failure is printed.
TEST_F(InstanceCommands, ListSurvivesFilesVanishingDuringTheWalk) {
  // A running game writes and rotates logs while the launcher lists its instance.
  fs::path logs = instance() / "logs";
  // 200 fixed files make each walk last long enough to meet the churn.
  for (int i = 0; i < 200; ++i) test::write_file(logs / ("old-" + std::to_string(i)), "x");
  // The flag is atomic so that the store made after the walks is seen by the churning thread.
  std::atomic<bool> stop{false};
  std::thread churn([&] {
    for (int round = 0; !stop; ++round) {
      for (int i = 0; i < 50; ++i) {
        fs::path file = logs / fmt::format("live-{}", i);
        // Even rounds create and odd rounds remove, so entries keep vanishing between being listed
        // and being read.
        if (round % 2 == 0) {
          std::ofstream(file) << "log line";
        } else {
          fs::remove_all(file);
        }
        fs::path dir = logs / fmt::format("dir-{}", i);
        if (round % 2 == 0) {
          fs::create_directories(dir / "inner");
        } else {
          fs::remove_all(dir);
        }
      }
    }
  });
  int failures = 0;
  std::string last;
  for (int i = 0; i < 200; ++i) {
    auto answer = walk_instance_files(instance());
    if (!answer.ok()) {
      ++failures;
      last = answer.error().text;
    }
  }
  stop = true;
  churn.join();
  EXPECT_EQ(failures, 0) << last;
}

// Removing a file that is already gone succeeds. A folder fails with the OS message and the full
// path. A reserved name and a path leaving the instance are refused by the path rule.
TEST_F(InstanceCommands, RemoveDeletesFilesOnly) {
  test::write_file(instance() / "mods/a.jar", "x");
  ASSERT_TRUE(run("instance_remove", {{"loadoutId", "pack"}, {"path", "mods/a.jar"}}).ok());
  EXPECT_FALSE(fs::exists(instance() / "mods/a.jar"));
  EXPECT_TRUE(run("instance_remove", {{"loadoutId", "pack"}, {"path", "mods/a.jar"}}).ok()) << "already gone is fine";

  fs::create_directories(instance() / "mods/pack-folder");
  auto directory = run("instance_remove", {{"loadoutId", "pack"}, {"path", "mods/pack-folder"}});
  ASSERT_FALSE(directory.ok());
  EXPECT_EQ(directory.error().text, "remove " + (instance() / "mods/pack-folder").string() + ": Is a directory (os error 21)");
  auto owned = run("instance_remove", {{"loadoutId", "pack"}, {"path", "mods"}});
  ASSERT_FALSE(owned.ok());
  EXPECT_EQ(owned.error().text, "unsafe path: mods");
  auto unsafe = run("instance_remove", {{"loadoutId", "pack"}, {"path", "../other/x"}});
  ASSERT_FALSE(unsafe.ok());
  EXPECT_EQ(unsafe.error().text, "unsafe path: ../other/x");
}

// The instance's options are copied to the shared game-options.txt before the instance is removed.
// The link to the outside folder is removed, not followed, so keep survives.
TEST_F(InstanceCommands, DeleteSavesTheOptionsFirstAndNeverFollowsLinks) {
  test::write_file(instance() / "options.txt", "key:value");
  test::TempDir outside;
  test::write_file(outside.path() / "keep", "outside");
  fs::create_symlink(outside.path(), instance() / "link");

  ASSERT_TRUE(run("instance_delete", {{"loadoutId", "pack"}}).ok());
  EXPECT_FALSE(fs::exists(instance()));
  EXPECT_EQ(test::read_file(home_.data_dir() / "game-options.txt"), "key:value");
  EXPECT_EQ(test::read_file(outside.path() / "keep"), "outside");
}

// Deleting a loadout that was never installed succeeds without creating even the data directory.
TEST_F(InstanceCommands, DeleteOfANeverInstalledLoadoutCreatesNothing) {
  ASSERT_TRUE(run("instance_delete", {{"loadoutId", "never"}}).ok());
  EXPECT_FALSE(fs::exists(home_.data_dir()));
}

TEST_F(InstanceCommands, ClearCacheRemovesDownloadsAndKeepsThePlayersData) {
  // Downloaded content and the player's own files are mixed at the top level and inside folders.
  for (const char* path : {"mods/a.jar", "libraries/l.jar", "assets/o/1", "natives/x.so", "versions/v/v.json",
                           "installers/forge/i.jar", "client.jar", "options.txt", "servers.dat",
                           "launcher_profiles.json", "logs/latest.log", "saves/world/level.dat"}) {
    test::write_file(instance() / path, "x");
  }
  ASSERT_TRUE(run("instance_clear_cache", {{"loadoutId", "pack"}}).ok());
  for (const char* gone : {"mods", "libraries", "assets", "natives", "versions", "installers", "client.jar"}) {
    EXPECT_FALSE(fs::exists(instance() / gone)) << gone;
  }
  for (const char* kept : {"options.txt", "servers.dat", "launcher_profiles.json", "logs/latest.log",
                           "saves/world/level.dat"}) {
    EXPECT_TRUE(fs::exists(instance() / kept)) << kept;
  }
}

// When a managed folder's name is held by a regular file, clearing removes that file too, even for
// config and saves, whose folders are otherwise kept. A file named logs is kept.
TEST_F(InstanceCommands, ClearCacheRecoversFoldersThatBecameFiles) {
  for (const char* path : {"mods", "natives", "config", "saves", "libraries/l.jar", "client.jar"}) {
    test::write_file(instance() / path, "a file");
  }
  test::write_file(instance() / "logs", "a file the launcher does not own");
  ASSERT_TRUE(run("instance_clear_cache", {{"loadoutId", "pack"}}).ok());
  for (const char* gone : {"mods", "natives", "config", "saves", "libraries", "client.jar"}) {
    EXPECT_FALSE(fs::exists(instance() / gone)) << gone;
  }
  EXPECT_TRUE(fs::exists(instance() / "logs"));
}

// Folders of the game's data keep their contents. .vantor-tmp and a temporary-form .part file are
// swept, while a plain hidden file stays.
TEST_F(InstanceCommands, ClearCacheKeepsTheGamesFoldersAndSweepsWhatDownloadsLeft) {
  test::write_file(instance() / "config/sodium.json", "{}");
  test::write_file(instance() / "saves/world/level.dat", "world");
  test::write_file(instance() / ".vantor-tmp/.x.jar.abcdefghij.part", "half");
  test::write_file(instance() / ".client.jar.0123456789.part", "half of an earlier version's download");
  test::write_file(instance() / ".hidden", "the player's");
  ASSERT_TRUE(run("instance_clear_cache", {{"loadoutId", "pack"}}).ok());
  EXPECT_EQ(test::read_file(instance() / "config/sodium.json"), "{}");
  EXPECT_EQ(test::read_file(instance() / "saves/world/level.dat"), "world");
  EXPECT_FALSE(fs::exists(instance() / ".vantor-tmp"));
  EXPECT_FALSE(fs::exists(instance() / ".client.jar.0123456789.part"));
  EXPECT_TRUE(fs::exists(instance() / ".hidden"));
}

// Clearing a loadout that has no instance succeeds and creates nothing.
TEST_F(InstanceCommands, ClearCacheOfAMissingInstanceDoesNothing) {
  ASSERT_TRUE(run("instance_clear_cache", {{"loadoutId", "never"}}).ok());
  EXPECT_FALSE(fs::exists(instance("never")));
}

TEST_F(InstanceCommands, RevealOpensTheCreatedDirectory) {
  // The fake records how xdg-open is called; here the one argument must be the instance path.
  test::FakeXdgOpen fake;
  ASSERT_TRUE(run("reveal_instance_dir", {{"loadoutId", "pack"}}).ok());
  EXPECT_TRUE(fs::is_directory(instance()));
  EXPECT_EQ(fake.wait_first_call(), std::vector<std::string>{instance().string()});
}

TEST_F(InstanceCommands, RevealWithoutAFileManagerSaysSoAfterCreatingTheDirectory) {
  // PATH points at an empty folder, so no file manager can be found.
  test::TempDir empty;
  test::ScopedEnv path("PATH", empty.path().string());
  auto answer = run("reveal_instance_dir", {{"loadoutId", "pack"}});
  ASSERT_FALSE(answer.ok());
  // The error carries the OS message for a missing program, and the directory was still created
  // before the attempt.
  EXPECT_EQ(answer.error().text, "open file manager: No such file or directory (os error 2)");
  EXPECT_TRUE(fs::is_directory(instance()));
}

}  // namespace
}  // namespace vantor::instance
