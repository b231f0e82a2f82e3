// The real program, driven through WebKitWebDriver: the embedded page, the bridge, the first
// start's deep link.

#include "e2e/webdriver_client.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>

namespace vantor::e2e {
namespace {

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

}  // namespace
}  // namespace vantor::e2e
