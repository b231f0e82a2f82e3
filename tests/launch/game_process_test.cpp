#include "launch/game_process.hpp"
#include "launch/launch_state.hpp"
#include "launch/stand_in_game.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <set>
#include <sstream>

namespace vantor {
namespace {

namespace fs = std::filesystem;

class GameProcess : public testing::Test {
 protected:
  ~GameProcess() override { test::end_all_launches(t.states.get<launch::LaunchState>()); }

  Result<Reply> spawn(const json& spec) { return t.call("launch_spawn", {{"spec", spec}}); }
  Reply spawn_ok(const json& spec) {
    auto handle = spawn(spec);
    if (!handle) throw std::runtime_error(handle.error().text);
    return handle.value();
  }
  std::int64_t wait(std::uint64_t id) {
    auto code = t.call("launch_wait", {{"id", id}});
    if (!code) throw std::runtime_error(code.error().text);
    return code.value().get<std::int64_t>();
  }
  std::vector<std::string> stdout_of(std::uint64_t id) { return test::logged_lines(t.events, id, "stdout"); }

  test::ScopedInstanceDir dir;
  test::TestContext t{test::with_managed_states};
};

TEST_F(GameProcess, StartsExactlyWhatItIsGiven) {
  test::ScopedEnv env("VANTOR_GAME_TEST", "inherited value");
  auto spec = test::stand_in_spec({"args", "cwd", "prop:vantor.spaced", "env:VANTOR_GAME_TEST", "stdin", "pid", "echo:two  words"},
                                  dir.path(), {"-Dvantor.spaced=a b  c"});
  spec["classpath"] = json::array({"ignored.jar"});
  auto handle = spawn_ok(spec);
  EXPECT_EQ(dump_compact(handle).rfind(R"({"id":0,"pid":)", 0), 0u);
  EXPECT_EQ(wait(0), 0);
  ASSERT_TRUE(test::eventually([&] { return stdout_of(0).size() == 13; }));
  EXPECT_EQ(stdout_of(0), (std::vector<std::string>{
                              "arg=args", "arg=cwd", "arg=prop:vantor.spaced", "arg=env:VANTOR_GAME_TEST", "arg=stdin",
                              "arg=pid", "arg=echo:two  words", "cwd=" + dir.path().string(), "vantor.spaced=a b  c",
                              "VANTOR_GAME_TEST=inherited value", "stdin=eof",
                              "pid=" + std::to_string(handle["pid"].get<std::uint32_t>()), "two  words"}));
}

TEST_F(GameProcess, ArgumentListsMayBeLeftOut) {
  // The class path then comes from the environment: the lists are really empty, not defaulted.
  test::ScopedEnv classpath("CLASSPATH", test::stand_in_game_classes().string());
  json spec = {{"javaPath", "java"}, {"mainClass", "StandInGame"}, {"gameDir", dir.path().string()}};
  spawn_ok(spec);
  EXPECT_EQ(wait(0), 0);
}

struct SpecCase {
  const char* name;
  const char* spec;  // "DIR" is replaced by a directory that exists
  const char* cause;
};

class SpecRefusals : public GameProcess, public testing::WithParamInterface<SpecCase> {};

TEST_P(SpecRefusals, AreArgumentErrors) {
  std::string text = GetParam().spec;
  if (auto at = text.find("DIR"); at != std::string::npos) text.replace(at, 3, dir.path().string());
  auto refused = spawn(json::parse(text));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, std::string("invalid args `spec` for command `launch_spawn`: ") + GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpecRefusals,
    testing::Values(SpecCase{"missing_java_path", R"({"mainClass":"M","gameDir":"DIR"})", "missing field `javaPath`"},
                    SpecCase{"missing_game_dir", R"({"javaPath":"java","mainClass":"M"})", "missing field `gameDir`"},
                    SpecCase{"null_jvm_args", R"({"javaPath":"java","mainClass":"M","jvmArgs":null,"gameDir":"DIR"})",
                             "invalid type: null, expected a sequence"},
                    SpecCase{"number_in_game_args", R"({"javaPath":"java","mainClass":"M","gameArgs":["a",1],"gameDir":"DIR"})",
                             "invalid type: integer `1`, expected a string"},
                    SpecCase{"not_an_object", R"(["java"])", "invalid type: sequence, expected struct LaunchSpecDto"}),
    [](const auto& info) { return info.param.name; });

TEST_F(GameProcess, AFailedStartTakesNoIdAndMakesNoTailOrLog) {
  auto ok = test::stand_in_spec({}, dir.path());
  test::TempDir elsewhere;
  fs::path not_executable = elsewhere.path() / "not-executable" / "java";
  fs::create_directories(not_executable.parent_path());
  test::write_file(not_executable, "#!/bin/sh\n");
  chmod(not_executable.c_str(), 0644);
  struct Failure {
    json spec;
    std::string rejection;
  };
  auto with = [&](const char* key, const std::string& value) {
    json spec = ok;
    spec[key] = value;
    return spec;
  };
  const std::string kNotJava = "not the bare name java or an absolute path to a program named java";
  const std::string kNotInstance = "not an instance directory of the launcher";
  fs::path missing = dir.home().data_dir() / "instances" / "missing";
  std::vector<Failure> failures = {
      {with("javaPath", "/nonexistent/bin/java"), "spawn /nonexistent/bin/java: No such file or directory (os error 2)"},
      {with("javaPath", not_executable.string()), "spawn " + not_executable.string() + ": Permission denied (os error 13)"},
      {with("gameDir", missing.string()), "spawn java: No such file or directory (os error 2)"},
      // Only Java starts, and only in an instance directory of the launcher.
      {with("javaPath", "/bin/sh"), "refusing to start /bin/sh: " + kNotJava},
      {with("javaPath", "bin/java"), "refusing to start bin/java: " + kNotJava},
      {with("javaPath", "no-such-java-anywhere"), "refusing to start no-such-java-anywhere: " + kNotJava},
      {with("gameDir", elsewhere.path().string()), "refusing game directory " + elsewhere.path().string() + ": " + kNotInstance},
      {with("gameDir", dir.home().data_dir().string()), "refusing game directory " + dir.home().data_dir().string() + ": " + kNotInstance},
      {with("gameDir", (dir.path() / "saves").string()), "refusing game directory " + (dir.path() / "saves").string() + ": " + kNotInstance},
      {with("gameDir", "instances/test-instance"), "refusing game directory instances/test-instance: " + kNotInstance},
  };

  EXPECT_EQ(spawn_ok(ok)["id"], 0);
  for (const auto& failure : failures) {
    auto refused = spawn(failure.spec);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text, failure.rejection);
  }
  EXPECT_EQ(spawn_ok(ok)["id"], 1);
  EXPECT_EQ(t.call("launch_log_tail", {{"id", 2u}}).value(), Reply::array());
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_FALSE(fs::exists(elsewhere.path() / "logs"));
}

TEST_F(GameProcess, WaitAnswersTheExitCodeOnceThenMinusOne) {
  spawn_ok(test::stand_in_spec({"echo:bye", "exit:3"}, dir.path()));
  spawn_ok(test::stand_in_spec({}, dir.path()));
  EXPECT_EQ(wait(0), 3);
  EXPECT_EQ(wait(0), -1);
  EXPECT_EQ(wait(1), 0);
  EXPECT_EQ(wait(7), -1);
  ASSERT_TRUE(test::eventually([&] { return !t.call("launch_log_tail", {{"id", 0u}}).value().empty(); }));
  EXPECT_EQ(dump_compact(t.call("launch_log_tail", {{"id", 0u}}).value()), R"(["bye"])");
}

TEST_F(GameProcess, TwoWaitsForOneGameGetTheCodeAndMinusOne) {
  spawn_ok(test::stand_in_spec({"sleep:300", "exit:5"}, dir.path()));
  auto first = std::async(std::launch::async, [&] { return wait(0); });
  auto second = std::async(std::launch::async, [&] { return wait(0); });
  std::vector<std::int64_t> answers = {first.get(), second.get()};
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::int64_t>{-1, 5}));
}

TEST_F(GameProcess, KillEndsTheGameWithoutExitCode) {
  spawn_ok(test::stand_in_spec({"await:" + (dir.path() / "never").string()}, dir.path()));
  EXPECT_EQ(t.call("launch_kill", {{"id", 0u}}).value(), nullptr);
  EXPECT_EQ(t.call("launch_kill", {{"id", 0u}}).value(), nullptr);
  EXPECT_EQ(wait(0), -1);
  EXPECT_EQ(t.call("launch_kill", {{"id", 0u}}).value(), nullptr);
  EXPECT_EQ(t.call("launch_kill", {{"id", 42u}}).value(), nullptr);
}

std::set<std::string> open_descriptors() {
  std::set<std::string> targets;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = fs::read_symlink(entry.path(), ec);
    if (!ec) targets.insert(target.string());
  }
  return targets;
}

char process_state(std::uint32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

TEST_F(GameProcess, AnEndedGameIsCollectedOnlyByWait) {
  auto pid = spawn_ok(test::stand_in_spec({"exit:7"}, dir.path()))["pid"].get<std::uint32_t>();
  // Nobody else reaps it (no SIGCHLD ignoring, no wait for any child): it stays a zombie.
  ASSERT_TRUE(test::eventually([&] { return process_state(pid) == 'Z'; }));
  // Killing an ended, uncollected game is no error.
  EXPECT_EQ(t.call("launch_kill", {{"id", 0u}}).value(), nullptr);
  EXPECT_EQ(wait(0), 7);
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));
}

// The game must not inherit what the launcher has open (another game's pipes and log, process
// descriptors) and must get SIGPIPE at its default with nothing blocked.
TEST_F(GameProcess, StartsWithCleanDescriptorsAndSignals) {
  // What the launcher opens for a game: the read ends of its pipes, its log file, its process descriptor.
  auto before = open_descriptors();
  spawn_ok(test::stand_in_spec({"await:" + (dir.path() / "never").string()}, dir.sibling("other")));
  std::set<std::string> launcher_owned;
  for (const auto& target : open_descriptors()) {
    if (!before.count(target)) launcher_owned.insert(target);
  }
  ASSERT_GE(launcher_owned.size(), 3u);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  sigaction(SIGPIPE, &ignore, &previous);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);

  // A shell under the name the launcher starts.
  test::TempDir shell;
  fs::create_symlink("/bin/sh", shell.path() / "java");
  json probe = {{"javaPath", (shell.path() / "java").string()},
                {"mainClass", "-c"},
                // Read by the shell itself before it starts anything: while it forks a command it
                // blocks every signal for a moment, which a command reading its status may see.
                {"gameArgs", {R"sh(while read -r l; do case $l in SigBlk:*|SigIgn:*) echo "$l";; esac; done < /proc/$$/status; for f in /proc/$$/fd/*; do echo "fd ${f##*/} $(readlink "$f")"; done)sh"}},
                {"gameDir", dir.path().string()}};
  spawn_ok(probe);

  pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
  sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(wait(1), 0);
  ASSERT_TRUE(test::eventually([&] { return stdout_of(1).size() >= 5; }));
  auto lines = stdout_of(1);
  std::string own_stdout, own_stderr;
  for (const auto& line : lines) {
    if (line.rfind("SigBlk:", 0) == 0) {
      EXPECT_EQ(std::stoull(line.substr(7), nullptr, 16), 0u) << line;
    }
    if (line.rfind("SigIgn:", 0) == 0) {
      EXPECT_EQ(std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGPIPE - 1)), 0u) << line;
    }
    if (line.rfind("fd 1 ", 0) == 0) own_stdout = line.substr(5);
    if (line.rfind("fd 2 ", 0) == 0) own_stderr = line.substr(5);
  }
  EXPECT_EQ(own_stdout.rfind("pipe:", 0), 0u);
  EXPECT_EQ(own_stderr.rfind("pipe:", 0), 0u);
  int listed = 0;
  for (const auto& line : lines) {
    if (line.rfind("fd ", 0) != 0) continue;
    ++listed;
    std::string target = line.substr(line.find(' ', 3) + 1);
    EXPECT_EQ(launcher_owned.count(target), 0u) << line;
  }
  EXPECT_GE(listed, 3);
  EXPECT_EQ(lines.front().rfind("Sig", 0), 0u);
}

}  // namespace
}  // namespace vantor
