// The real program, driven through WebKitWebDriver: the embedded page, the bridge, the first
// start's deep link, the options it answers by itself, and where WebKit keeps what it stores.

#include "e2e/webdriver_client.hpp"

#include "support/test_support.hpp"
#include "vantor/build_settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace vantor::e2e {
namespace {

namespace fs = std::filesystem;

TEST(Launcher, ShowsTheEmbeddedPageAndAnswersThroughTheBridge) {
  auto session = LauncherSession::start();
  // The root draws its frame once the page's script has run.
  session->wait_for("return document.querySelector('#root .lw-win') !== null;");
  EXPECT_EQ(session->run("return document.title;"), "Vantor Launcher");

  auto platform = session->invoke("launcher_platform");
  EXPECT_TRUE(platform.ok);
  EXPECT_EQ(platform.value, "linux");
  EXPECT_EQ(session->invoke("plugin:app|version").value, "0.81.0");
  auto refused = session->invoke("plugin:window|set_title", {{"label", "main"}, {"value", "x"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Command plugin:window|set_title not allowed by ACL");
  auto unknown = session->invoke("no_such_command");
  EXPECT_EQ(unknown.error, "Command no_such_command not found");

  std::string png = session->screenshot_png();
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  test::write_file(test::build_dir() / "e2e-launcher.png", png);
}

struct FirstStartCase {
  const char* name;
  std::vector<std::string> args;
  const char* current;  // JSON answer of get_current
};

class FirstStartDeepLink : public testing::TestWithParam<FirstStartCase> {};

TEST_P(FirstStartDeepLink, IsReadWithGetCurrent) {
  const auto& c = GetParam();
  LauncherSession::Options options;
  options.args = c.args;
  auto session = LauncherSession::start(options);
  auto current = session->invoke("plugin:deep-link|get_current");
  ASSERT_TRUE(current.ok) << current.error;
  EXPECT_EQ(current.value, json::parse(c.current));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FirstStartDeepLink,
    testing::Values(
        FirstStartCase{"sole_link", {"vantor://play/abc?host=https%3A%2F%2Fmc.example.org"},
                       R"(["vantor://play/abc?host=https%3A%2F%2Fmc.example.org"])"},
        FirstStartCase{"none", {}, "null"},
        FirstStartCase{"two_arguments", {"vantor://play/abc", "vantor://play/def"}, "null"},
        FirstStartCase{"web_address", {"https://example.org/"}, "null"}),
    [](const auto& info) { return info.param.name; });

TEST(Launcher, WithoutADisplayEndsWithTheShellsMessage) {
  auto [status, output] = test::run_process(
      {"sh", "-c", "env -u DISPLAY -u WAYLAND_DISPLAY \"$VANTOR_LAUNCHER\" 2>&1 </dev/null"});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(output, "Failed to initialize gtk backend!\n");
}

TEST(Launcher, WithoutAnInstalledIconTheWindowHasTheCompiledInOne) {
  // Data directories with no icon theme in them (GTK's settings schemas only, which it needs).
  test::TempDir nothing_installed;
  fs::create_directory_symlink("/usr/share/glib-2.0", nothing_installed.path() / "glib-2.0");
  auto session = LauncherSession::start({.env = {{"XDG_DATA_DIRS", nothing_installed.path().string()}}});
  auto [status, values] =
      test::run_process({"xprop", "-name", "Vantor", "-notype", "-f", "_NET_WM_ICON", "32c", " $0+", "_NET_WM_ICON"});
  ASSERT_EQ(status, 0) << values;
  std::vector<unsigned long> numbers;
  std::regex number("[0-9]+");
  for (auto it = std::sregex_iterator(values.begin(), values.end(), number); it != std::sregex_iterator(); ++it) {
    numbers.push_back(std::stoul(it->str()));
  }
  // One image: its width, its height, then its pixels.
  ASSERT_GE(numbers.size(), 2u) << values;
  EXPECT_EQ(numbers[0], 32u);
  EXPECT_EQ(numbers[1], 32u);
  EXPECT_EQ(numbers.size(), 2u + 32u * 32u);
}

// ---- options answered before anything starts ---------------------------------------------------

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* out;  // standard output: exactly, or its first line when `out_first_line`
  bool out_first_line;
  const char* err;  // standard error, exactly
};

// The program with `args`, no display and no session bus; answers the exit status and one stream.
std::pair<int, std::string> run_bare(const std::vector<std::string>& args, bool errors) {
  std::vector<std::string> argv = {
      "sh", "-c",
      std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \"$VANTOR_LAUNCHER\" \"$@\" ") +
          (errors ? "2>&1 >/dev/null" : "2>/dev/null") + " </dev/null",
      "sh"};
  argv.insert(argv.end(), args.begin(), args.end());
  return test::run_process(argv);
}

class CommandLineOption : public testing::TestWithParam<OptionCase> {};

TEST_P(CommandLineOption, IsAnsweredWithoutADisplayOrASessionBus) {
  const auto& c = GetParam();
  auto [status, out] = run_bare(c.args, false);
  EXPECT_EQ(status, c.status);
  if (c.out_first_line) {
    EXPECT_EQ(out.substr(0, out.find('\n')), c.out) << out;
    EXPECT_THAT(out, testing::HasSubstr("--version"));
  } else {
    EXPECT_EQ(out, c.out);
  }
  EXPECT_EQ(run_bare(c.args, true).second, c.err);
}

const std::string kVersionLine = "vantor-launcher " + std::string(settings::kVersion) + "\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineOption,
    testing::Values(
        OptionCase{"help", {"--help"}, 0, "Usage: vantor-launcher [LINK]", true, ""},
        OptionCase{"short_help", {"-h"}, 0, "Usage: vantor-launcher [LINK]", true, ""},
        OptionCase{"version", {"--version"}, 0, kVersionLine.c_str(), false, ""},
        OptionCase{"version_beside_a_link", {"vantor://play/abc", "--version"}, 0, kVersionLine.c_str(), false, ""},
        OptionCase{"unknown", {"--verbose"}, 2, "", false,
                   "vantor-launcher: unknown option '--verbose' (see vantor-launcher --help)\n"},
        OptionCase{"unknown_short", {"-x"}, 2, "", false,
                   "vantor-launcher: unknown option '-x' (see vantor-launcher --help)\n"},
        OptionCase{"unknown_before_help", {"--fullscreen", "--help"}, 2, "", false,
                   "vantor-launcher: unknown option '--fullscreen' (see vantor-launcher --help)\n"}),
    [](const auto& info) { return info.param.name; });

TEST(Launcher, ALinkWithoutADisplayStillStartsTheLauncher) {
  // A link is no option: the launcher starts, and without a display it ends as GTK does.
  auto [status, output] = run_bare({"vantor://play/abc"}, true);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(output, "Failed to initialize gtk backend!\n");
}

// ---- WebKit's folders -----------------------------------------------------------------------------

// The names directly in `dir` (none when it does not exist).
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

TEST(Launcher, WebKitKeepsItsDataAndCacheInTheLaunchersOwnDirectories) {
  test::TempDir root;
  auto env = test::own_home_env(root.path());
  const std::string id{settings::kAppId};
  const fs::path data = root.path() / "data" / id;
  const fs::path cache = root.path() / "cache" / id;
  auto session = LauncherSession::start({.env = env});
  session->wait_for("return document.querySelector('#root .lw-win') !== null;");
  // Something WebKit stores for the page.
  session->run("localStorage.setItem('probe', 'stored'); return true;");
  ASSERT_TRUE(test::eventually([&] { return fs::exists(data / "webkit") && fs::exists(cache / "webkit"); }));

  // No folders named after the program, which every build of it would share; the data home
  // holds the launcher's own directory alone (the cache home has the GL driver's cache too).
  EXPECT_EQ(names_in(root.path() / "data"), std::set<std::string>{id});
  for (const auto& home : {root.path() / "cache", root.path() / "home" / ".local" / "share", root.path() / "home" / ".cache"}) {
    EXPECT_THAT(names_in(home), testing::Not(testing::Contains("vantor-launcher"))) << home;
  }

  ASSERT_TRUE(session->invoke("settings_write", {{"settings", {{"memoryGb", 4}}}}).ok);
  auto removed = session->invoke("remove_all_data");
  ASSERT_TRUE(removed.ok) << removed.error;
  // WebKit forgets what it stored, in its own time; its folder stays while it runs, and only it.
  session->wait_for("return localStorage.getItem('probe') === null;");
  EXPECT_EQ(names_in(data), std::set<std::string>{"webkit"});
  EXPECT_EQ(session->invoke("settings_read").value, nullptr);
  // The cache directory stays, WebKit's cache and the cookie jar with it.
  EXPECT_TRUE(fs::exists(cache / "webkit"));
  EXPECT_TRUE(fs::exists(cache / ".cookies"));
}

}  // namespace
}  // namespace vantor::e2e
