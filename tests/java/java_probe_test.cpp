#include "java/find_java.hpp"
#include "java/java_ensure.hpp"
#include "java/java_probe.hpp"
#include "app/command_table.hpp"

#include "instance/archive_fixtures.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace vantor::java {
namespace {

namespace fs = std::filesystem;

// One row of the parse table: the `-version` output and the major it must yield, or nullopt where
// no major may be read.
struct MajorCase {
  const char* text;
  std::optional<std::uint32_t> major;
};

class ParseJavaMajor : public testing::TestWithParam<MajorCase> {};

// Each row is parsed on its own, with no state carried between rows.
TEST_P(ParseJavaMajor, ReadsTheFirstVersionText) { EXPECT_EQ(parse_java_major(GetParam().text), GetParam().major); }

// The legacy scheme takes the field after "1.", so "1.8.0_402" gives 8, while a bare "1" has no
// such field and gives nothing. Suffixes such as "-ea" and "+35" end the number. An unclosed or
// missing quote and a leading non-digit give nothing. A value past 2^32-1 also gives nothing, so
// "4294967296" fails while "4294967295" is the largest major accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseJavaMajor,
    testing::Values(MajorCase{"openjdk version \"17.0.10\" 2024-01-16", 17u},
                    MajorCase{"java version \"1.8.0_402\"\nJava(TM) SE Runtime", 8u},
                    MajorCase{"openjdk version \"21\" 2023-09-19", 21u},
                    MajorCase{"openjdk version \"22-ea\" 2024-03-19", 22u},
                    MajorCase{"openjdk version \"21-ea\"", 21u},
                    MajorCase{"openjdk version \"17+35\"", 17u},
                    MajorCase{"openjdk version \"1\"", std::nullopt},
                    MajorCase{"openjdk version \"\"", std::nullopt},
                    MajorCase{"openjdk version \"17.0.1", std::nullopt},
                    MajorCase{"openjdk version 17.0.1", std::nullopt},
                    MajorCase{"openjdk version \"x17\"", std::nullopt},
                    MajorCase{"openjdk version \"4294967296\"", std::nullopt},
                    MajorCase{"openjdk version \"4294967295\"", 4294967295u},
                    MajorCase{"no version here", std::nullopt}));

// A program named java in its own directory, printing `text` on standard error (or out).
fs::path fake_java(const fs::path& dir, const std::string& script) {
  // The file is always named java, so lookups of a bare name or of bin/java find it.
  test::write_script(dir / "java", script);
  return dir / "java";
}

// Only standard error supplies the text, and it counts even after a non-zero exit. A script that
// writes only to standard output and exits 0 yields an empty string, which holds no major. A
// failed exit with nothing on standard error, a missing file or an empty path gives nullopt.
TEST(RunJavaVersion, ReadsStandardErrorAlsoOnAFailedExit) {
  test::TempDir dir;
  auto failing = fake_java(dir.path() / "a", "#!/bin/sh\necho 'openjdk version \"11.0.2\"' >&2\nexit 3\n");
  EXPECT_TRUE(java_has_major(failing.string(), 11));
  auto stdout_only = fake_java(dir.path() / "b", "#!/bin/sh\necho 'openjdk version \"11.0.2\"'\n");
  EXPECT_FALSE(java_has_major(stdout_only.string(), 11));
  EXPECT_EQ(run_java_version(stdout_only.string()), std::string()) << "exit 0 gives the (empty) error text";
  auto silent_failure = fake_java(dir.path() / "c", "#!/bin/sh\nexit 1\n");
  EXPECT_EQ(run_java_version(silent_failure.string()), std::nullopt);
  EXPECT_EQ(run_java_version((dir.path() / "missing").string()), std::nullopt);
  EXPECT_EQ(run_java_version(""), std::nullopt);
}

// A stand-in java that notes every run on a line of `runs` and reports `version`.
std::string counting_java(const fs::path& runs, const std::string& version) {
  // The run line is appended before anything is printed, so each execution adds exactly one line.
  return "#!/bin/sh\necho run >> '" + runs.string() + "'\necho 'openjdk version \"" + version + "\"' >&2\n";
}

std::size_t lines_in(const fs::path& file) {
  if (!fs::exists(file)) return 0;
  std::string text = test::read_file(file);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// java -> runtimes/a (a link, as package managers install it); `change` alters the binary or its
// place between two asks.
struct ProbeCacheCase {
  // `runs` is the total of executions expected after all four asks: 1 where the cache must hold, 2
  // where the change must force exactly one fresh run.
  const char* name;
  std::function<void(const fs::path& dir, const std::string& script)> change;
  std::size_t runs;
};

class JavaVersionCache : public testing::TestWithParam<ProbeCacheCase> {};

// Two asks before the change must share one run, and the two asks after it may add at most one
// more, so the second of them is answered from the refreshed entry.
TEST_P(JavaVersionCache, AsksAgainExactlyWhenTheBinaryChanged) {
  test::TempDir dir;
  fs::path runs = dir.path() / "runs";
  std::string script = counting_java(runs, "17.0.10");
  // The binary sits behind a symlink so a case can swap the link's target while the path bin/java
  // stays the same.
  test::write_script(dir.path() / "runtimes/a", script);
  fs::create_directories(dir.path() / "bin");
  fs::create_symlink(dir.path() / "runtimes/a", dir.path() / "bin/java");
  std::string java = (dir.path() / "bin/java").string();

  EXPECT_TRUE(java_has_major(java, 17));
  EXPECT_TRUE(java_has_major(java, 17));
  ASSERT_EQ(lines_in(runs), 1u) << "an unchanged binary is asked once";
  GetParam().change(dir.path(), script);
  EXPECT_TRUE(java_has_major(java, 17));
  EXPECT_TRUE(java_has_major(java, 17));
  EXPECT_EQ(lines_in(runs), GetParam().runs);
}

// Writes a copy of runtimes/a at `to` with the same bytes and modification time.
void same_copy(const fs::path& dir, const std::string& script, const fs::path& to) {
  // Copying the modification time too leaves the inode or the link target as the only difference
  // the cache can see.
  test::write_script(to, script);
  fs::last_write_time(to, fs::last_write_time(dir / "runtimes/a"));
}

// Each case changes one property of what bin/java resolves to. Merely reading the file must not
// force a run, while a new modification time, size, inode or link target each must.
INSTANTIATE_TEST_SUITE_P(
    Changes, JavaVersionCache,
    testing::Values(
        ProbeCacheCase{"Unchanged", [](const fs::path&, const std::string&) {}, 1},
        ProbeCacheCase{"ReadOnlyAccess",
                       [](const fs::path& dir, const std::string&) { (void)test::read_file(dir / "runtimes/a"); }, 1},
        ProbeCacheCase{"NewModificationTime",
                       [](const fs::path& dir, const std::string&) {
                         auto a = dir / "runtimes/a";
                         // Moving the time back 60 s keeps the size and inode, so only the
                         // modification time differs.
                         fs::last_write_time(a, fs::last_write_time(a) - std::chrono::seconds(60));
                       },
                       2},
        ProbeCacheCase{"NewSize",
                       [](const fs::path& dir, const std::string& script) {
                         auto a = dir / "runtimes/a";
                         // The time is saved before the rewrite and restored after it, so only the
                         // size differs: the script grows by the ten bytes of "# updated\n".
                         auto mtime = fs::last_write_time(a);
                         test::write_script(a, script + "# updated\n");
                         fs::last_write_time(a, mtime);
                       },
                       2},
        ProbeCacheCase{"NewInode",
                       [](const fs::path& dir, const std::string& script) {
                         // Renaming a fresh copy over the file gives the path a new inode with the
                         // same bytes and time.
                         same_copy(dir, script, dir / "runtimes/a.new");
                         fs::rename(dir / "runtimes/a.new", dir / "runtimes/a");
                       },
                       2},
        ProbeCacheCase{"ReplacedLinkTarget",
                       [](const fs::path& dir, const std::string& script) {
                         // runtimes/b matches runtimes/a in bytes and time, so only the resolved
                         // target differs; bin/java is recreated under the same name.
                         same_copy(dir, script, dir / "runtimes/b");
                         fs::remove(dir / "bin/java");
                         fs::create_symlink(dir / "runtimes/b", dir / "bin/java");
                       },
                       2}),
    [](const testing::TestParamInfo<ProbeCacheCase>& info) { return std::string(info.param.name); });

// A bare name is resolved through PATH before the cache is consulted. The first scope runs
// one/java once for two calls. With PATH pointing at two/java the probe runs once more, and that
// single run answers both the 17 and the 21 checks, for two runs in all.
TEST(JavaVersionCache, KeysTheBareNameByTheBinaryTheSearchPathFinds) {
  test::TempDir dir;
  fs::path runs = dir.path() / "runs";
  test::write_script(dir.path() / "one/java", counting_java(runs, "17.0.10"));
  test::write_script(dir.path() / "two/java", counting_java(runs, "21.0.2"));
  {
    test::ScopedEnv path("PATH", (dir.path() / "one").string());
    EXPECT_TRUE(java_has_major("java", 17));
    EXPECT_TRUE(java_has_major("java", 17));
  }
  EXPECT_EQ(lines_in(runs), 1u);
  test::ScopedEnv path("PATH", (dir.path() / "two").string());
  EXPECT_FALSE(java_has_major("java", 17)) << "another java on the search path is asked itself";
  EXPECT_TRUE(java_has_major("java", 21));
  EXPECT_EQ(lines_in(runs), 2u);
}

// A java that exits non-zero with nothing on standard error yields a successful result holding an
// empty optional. That empty answer is not cached, so each call runs the binary again.
TEST(JavaVersionCache, AJavaThatCouldNotAnswerIsAskedAgain) {
  test::TempDir dir;
  fs::path runs = dir.path() / "runs";
  auto java = dir.path() / "bin/java";
  test::write_script(java, "#!/bin/sh\necho run >> '" + runs.string() + "'\nexit 1\n");
  EXPECT_EQ(java_version_text(java.string()).value(), std::nullopt);
  EXPECT_EQ(java_version_text(java.string()).value(), std::nullopt);
  EXPECT_EQ(lines_in(runs), 2u);
}

// The search wants a file named java inside a directory named bin, so lib/java and bin/javac do
// not match. A symlinked directory is not entered even when the tree behind it holds bin/java, and
// a missing root gives nullopt.
TEST(FindJavaBinary, SearchesDepthFirstAndNeverEntersLinkedDirectories) {
  test::TempDir root;
  EXPECT_EQ(find_java_binary(root.path() / "missing"), std::nullopt);
  test::write_file(root.path() / "jdk-21/lib/java", "not in bin");
  test::write_file(root.path() / "jdk-21/bin/javac", "");
  EXPECT_EQ(find_java_binary(root.path()), std::nullopt);

  test::TempDir outside;
  test::write_file(outside.path() / "bin/java", "");
  fs::create_directory_symlink(outside.path(), root.path() / "linked");
  EXPECT_EQ(find_java_binary(root.path()), std::nullopt) << "a link to a directory is not a directory here";

  // Once jdk-21/bin/java exists, its full path is returned.
  test::write_file(root.path() / "jdk-21/bin/java", "");
  EXPECT_EQ(find_java_binary(root.path()), root.path() / "jdk-21/bin/java");

  // A dangling link named java still counts: the execute permission is not examined.
  test::TempDir other;
  fs::create_directories(other.path() / "x/bin");
  fs::create_symlink("nowhere", other.path() / "x/bin/java");
  EXPECT_EQ(find_java_binary(other.path()), other.path() / "x/bin/java");
}

// ---- a Java that does not answer ----------------------------------------------------------------

// Whether the process has ended (gone, or a zombie nobody has collected yet).
bool ended(pid_t pid) {
  std::string stat;
  // A read that throws means the /proc entry is gone, which counts as ended.
  try {
    stat = test::read_file("/proc/" + std::to_string(pid) + "/stat");
  } catch (...) {
    return true;
  }
  // The state letter comes right after the ") " that closes the command name; Z marks a process
  // that has exited but has not been reaped.
  auto state = stat.find(") ");
  return stat.empty() || (state != std::string::npos && stat[state + 2] == 'Z');
}

// A stand-in java that notes its run, writes the process id of a child it leaves behind (if any)
// to `pids`, and then does `body`.
std::string stand_in(const fs::path& runs, const fs::path& pids, const std::string& body) {
  // `body` is a runtime format string whose {} becomes the pids path. Bodies with no {} write no
  // pids file, and the test then skips the child check.
  return "#!/bin/sh\necho run >> '" + runs.string() + "'\n" + fmt::format(fmt::runtime(body), pids.string());
}

struct HangCase {
  const char* name;
  std::string body;  // {} is the file of the left-behind child's process id
  // The ProbeEnd the probe must report; it also picks the bounds and the expected error text.
  ProbeEnd end;
};

// A short time limit keeps the test quick; what is checked is how the probe ends, never how long.
// A flood is met with the full limit: it passes the byte bound first however slow the machine.
constexpr ProbeBounds kShortBounds{.time_limit = std::chrono::milliseconds(700)};

// Only flooding cases get the default bounds; every other case runs under the 700 ms limit.
ProbeBounds bounds_for(ProbeEnd end) { return end == ProbeEnd::flooded ? ProbeBounds{} : kShortBounds; }

class JavaThatDoesNotAnswer : public testing::TestWithParam<HangCase> {};

TEST_P(JavaThatDoesNotAnswer, IsStoppedWithItsWholeGroupAndNotKept) {
  test::TempDir dir;
  fs::path runs = dir.path() / "runs";
  fs::path pids = dir.path() / "pids";
  auto java = fake_java(dir.path() / "bin", stand_in(runs, pids, GetParam().body));

  const ProbeBounds bounds = bounds_for(GetParam().end);
  auto probe = probe_java_version(java.string(), bounds);
  EXPECT_EQ(probe.end, GetParam().end);
  EXPECT_EQ(probe.text, std::nullopt) << "nothing read past a bound counts";
  // Only bodies that start a background child write the pids file.
  if (fs::exists(pids)) {
    pid_t left = std::stoi(test::read_file(pids));
    EXPECT_TRUE(test::eventually([&] { return ended(left); })) << "the wrapper's child went with it";
  }

  // java_version_text turns a hit bound into an error rather than an empty answer.
  auto asked = java_version_text(java.string(), bounds);
  ASSERT_FALSE(asked.ok());
  // The 700 ms limit is written as "0.7 s"; the flood text names the 64 KiB output bound of the
  // default bounds.
  const std::string why = GetParam().end == ProbeEnd::timed_out
                              ? java.string() + " did not answer \u201c-version\u201d within 0.7 s, so it was stopped"
                              : java.string() + " printed more than 64 KiB for \u201c-version\u201d, so it was stopped";
  EXPECT_EQ(asked.error().text, why);
  EXPECT_FALSE(java_has_major(java.string(), 17, bounds));
  EXPECT_EQ(lines_in(runs), 3u) << "a probe past a bound is never kept: each ask runs it again";
}

INSTANTIATE_TEST_SUITE_P(
    Table, JavaThatDoesNotAnswer,
    testing::Values(
        // A wrapper waiting on its child, which holds the pipe.
        HangCase{"wrapper_waits_on_its_child",
                 "sleep 1000 &\necho $! > '{}'\necho 'openjdk version \"17\"' >&2\nwait\n", ProbeEnd::timed_out},
        // The wrapper ends at once, its child keeps the pipe open: waiting alone would end, reading not.
        HangCase{"child_keeps_the_pipe_after_it_ended",
                 "sleep 1000 &\necho $! > '{}'\necho 'openjdk version \"17\"' >&2\nexit 0\n", ProbeEnd::timed_out},
        // The pipe closes at once, the program never ends: reading alone would end, waiting not.
        HangCase{"closes_the_pipe_and_never_ends", "echo 'openjdk version \"17\"' >&2\nexec 2>&-\nexec sleep 1000\n",
                 ProbeEnd::timed_out},
        HangCase{"floods_its_output", "while :; do echo 'openjdk version \"17\" ................................' >&2; done\n",
                 ProbeEnd::flooded},
        HangCase{"floods_through_a_child", "yes 'openjdk version \"17\"' >&2 &\necho $! > '{}'\nwait\n",
                 ProbeEnd::flooded}),
    [](const auto& info) { return std::string(info.param.name); });

// 60000 bytes of filler plus the version line stay under the 64 KiB (65536 byte) bound with
// default bounds. The probe must therefore answer, and the version line after the filler must
// still be found.
TEST(JavaThatDoesNotAnswer, WithinTheBoundsItIsAnswered) {
  test::TempDir dir;
  auto java = fake_java(dir.path() / "bin",
                        "#!/bin/sh\nhead -c 60000 /dev/zero | tr '\\0' x >&2\necho 'openjdk version \"17\"' >&2\n");
  auto probe = probe_java_version(java.string());
  EXPECT_EQ(probe.end, ProbeEnd::answered);
  ASSERT_TRUE(probe.text.has_value());
  EXPECT_EQ(parse_java_major(*probe.text), 17u);
}

class SystemJava : public testing::Test {
 protected:
  // Runs the java_ensure command with preferBundled false, so only a Java already on the system
  // can be returned.
  Result<Reply> ensure(std::uint32_t major) {
    return run_command("java_ensure", {{"major", major}, {"preferBundled", false}}, t_.ctx);
  }
  test::TempDir dir_;
  test::TestContext t_;
};

// JAVA_HOME holds 17 and PATH holds 21. A request for 21 passes over JAVA_HOME and returns the
// bare name "java", while a request for 17 returns JAVA_HOME's full bin/java path.
TEST_F(SystemJava, TheSearchPathAnswersAsTheBareName) {
  auto home = dir_.path() / "jdk17";
  fake_java(home / "bin", test::fake_java_script("17.0.10"));
  fake_java(dir_.path() / "path", test::fake_java_script("21.0.2"));
  test::ScopedEnv java_home("JAVA_HOME", home.string());
  test::ScopedEnv path("PATH", (dir_.path() / "path").string());
  auto found = ensure(21);
  ASSERT_TRUE(found.ok()) << found.error().text;
  EXPECT_EQ(*found, Reply("java"));
  auto from_home = ensure(17);
  ASSERT_TRUE(from_home.ok()) << from_home.error().text;
  EXPECT_EQ(*from_home, Reply((home / "bin" / "java").string()));
}

// "1.8.0_402" counts as major 8, but no other major matches it, so a request for 21 fails with
// text naming 21.
TEST_F(SystemJava, OnlyAnExactMajorQualifies) {
  fake_java(dir_.path() / "path", test::fake_java_script("1.8.0_402"));
  // With JAVA_HOME unset, PATH is the only source of candidates.
  test::ScopedEnv java_home("JAVA_HOME", std::nullopt);
  test::ScopedEnv path("PATH", (dir_.path() / "path").string());
  EXPECT_EQ(*ensure(8), Reply("java"));
  auto none = ensure(21);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text,
            "No Java 21 found on this system. Switch the Java runtime to \xE2\x80\x9C" "Bundled\xE2\x80\x9D in Settings to "
            "download one automatically, or install a JDK 21 (e.g. Eclipse Temurin) / set JAVA_HOME.");
}

// JAVA_HOME's Java hangs: it is stopped, and the search path's Java is tried and answers.
TEST_F(SystemJava, AHangingJavaIsPassedOverForTheNextCandidate) {
  fs::path runs = dir_.path() / "runs";
  auto home = dir_.path() / "jdk";
  fake_java(home / "bin", "#!/bin/sh\necho run >> '" + runs.string() + "'\n/bin/sleep 1000 &\nwait\n");
  test::ScopedEnv java_home("JAVA_HOME", home.string());
  {
    fake_java(dir_.path() / "path", test::fake_java_script("17.0.10"));
    test::ScopedEnv path("PATH", (dir_.path() / "path").string());
    // Under the short bounds the hang costs about 700 ms before PATH's java is tried and answers.
    auto found = system_java(17, kShortBounds);
    ASSERT_TRUE(found.ok()) << found.error().text;
    EXPECT_EQ(*found, "java");
  }
  // PATH now holds no java, so the stopped JAVA_HOME java is the only candidate. Its reason
  // follows the not-found text, ending in a period, and it runs a second time because the hang was
  // not cached.
  test::ScopedEnv path("PATH", (dir_.path() / "nothing").string());
  auto none = system_java(17, kShortBounds);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().text,
            "No Java 17 found on this system. Switch the Java runtime to \xE2\x80\x9C" "Bundled\xE2\x80\x9D in Settings to "
            "download one automatically, or install a JDK 17 (e.g. Eclipse Temurin) / set JAVA_HOME. " +
                (home / "bin/java").string() + " did not answer \u201c-version\u201d within 0.7 s, so it was stopped.");
  EXPECT_EQ(lines_in(runs), 2u) << "asked again on the second search";
}

TEST_F(SystemJava, FindsTheMachinesRealJava) {
  test::ScopedEnv java_home("JAVA_HOME", std::nullopt);
  // The machine's own java is probed by bare name through PATH, and java_ensure must accept that
  // same major and return "java".
  auto version = run_java_version("java");
  ASSERT_TRUE(version.has_value()) << "a Java is installed on the machine";
  auto major = parse_java_major(*version);
  ASSERT_TRUE(major.has_value()) << *version;
  auto found = ensure(*major);
  ASSERT_TRUE(found.ok()) << found.error().text;
  EXPECT_EQ(*found, Reply("java"));
}

}  // namespace
}  // namespace vantor::java
