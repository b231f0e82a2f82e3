// The configuration value, the page source rule, the deep-link argument rule and the
// single-instance names.

#include "app/app_config.hpp"
#include "shell/deep_link_facility.hpp"
#include "shell/shell_harness.hpp"
#include "shell/single_instance_facility.hpp"
#include "shell/window_icon.hpp"
#include "support/test_support.hpp"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

namespace vantor::shell {
namespace {

TEST(Configuration, DescribesTheOneFramelessWindow) {
  AppConfig config = generate_app_config();
  EXPECT_EQ(config.product_name, "Vantor Launcher");
  // The version is written once, in the page's package.json, which the build reads.
  std::string version = json::parse(test::read_file(test::source_dir() / "ui/package.json")).at("version");
  EXPECT_EQ(config.version, version);
  EXPECT_EQ(fmt::format("{}.{}.{}", config.semver.major, config.semver.minor, config.semver.patch), version);
  EXPECT_EQ(config.description, "Vantor Launcher \u2014 native cross-platform desktop launcher.");
  EXPECT_FALSE(config.gtk_application_id);
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowConfig& w = config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Vantor");
  EXPECT_EQ(w.width, 1040);
  EXPECT_EQ(w.height, 720);
  EXPECT_EQ(w.min_width, 880);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.resizable);
  EXPECT_TRUE(w.drag_drop);
  EXPECT_EQ(config.csp,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; "
            "font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost; object-src 'none'; "
            "base-uri 'self'; frame-ancestors 'none'");
  EXPECT_EQ(config.deep_link_schemes, std::vector<std::string>{"vantor"});
  ASSERT_EQ(config.updater_endpoints.size(), 1u);
  EXPECT_TRUE(config.updater_endpoints[0].ends_with("/download/launcher/latest.json"));
  EXPECT_EQ(config.updater_pubkey.size(), 152u);
}

struct SourceCase {
  const char* name;
  const char* kind;
  const char* dev_url;
  const char* loads;  // empty: the embedded files
};

class PageSourceRule : public testing::TestWithParam<SourceCase> {};

TEST_P(PageSourceRule, OnlyADevelopmentBuildLoadsADevelopmentAddress) {
  const auto& c = GetParam();
  EXPECT_EQ(page_source(c.kind, c.dev_url).dev_url, c.loads);
}

INSTANTIATE_TEST_SUITE_P(Table, PageSourceRule,
                         testing::Values(SourceCase{"release_ignores_it", "release", "http://localhost:3100", ""},
                                         SourceCase{"test_ignores_it", "test", "http://localhost:3100", ""},
                                         SourceCase{"dev_uses_it", "dev", "http://localhost:3100", "http://localhost:3100"},
                                         SourceCase{"dev_without_one", "dev", "", ""}),
                         [](const auto& info) { return info.param.name; });

struct LinkCase {
  const char* name;
  std::vector<std::string> argv;
  const char* link;  // null: none taken
};

class DeepLinkArguments : public testing::TestWithParam<LinkCase> {};

TEST_P(DeepLinkArguments, CountOnlyASoleUrlOfTheScheme) {
  const auto& c = GetParam();
  auto link = DeepLinkFacility::link_in(c.argv, {"vantor"});
  if (c.link == nullptr) {
    EXPECT_FALSE(link.has_value());
  } else {
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(*link, c.link);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DeepLinkArguments,
    testing::Values(
        LinkCase{"sole_link", {"/usr/bin/vantor-launcher", "vantor://play/abc?host=https%3A%2F%2Fmc.example.org"},
                 "vantor://play/abc?host=https%3A%2F%2Fmc.example.org"},
        LinkCase{"upper_case_scheme", {"vl", "VANTOR://play/abc"}, "VANTOR://play/abc"},
        LinkCase{"no_argument", {"vl"}, nullptr},
        LinkCase{"two_arguments", {"vl", "vantor://play/abc", "--verbose"}, nullptr},
        LinkCase{"web_address", {"vl", "https://example.org/"}, nullptr},
        LinkCase{"not_a_url", {"vl", "play/abc"}, nullptr},
        LinkCase{"program_path_only_counts_once", {"vantor://play/abc"}, nullptr}),
    [](const auto& info) { return info.param.name; });

TEST(SingleInstanceNames, DeriveTheBusNameAndPathFromTheIdentifier) {
  auto names = single_instance_names("gg.meridia.vantor-launcher");
  EXPECT_EQ(names.bus_name, "gg.meridia.vantor-launcher.SingleInstance");
  EXPECT_EQ(names.object_path, "/gg/meridia/vantor_launcher/SingleInstance");
}

}  // namespace
}  // namespace vantor::shell

namespace vantor::shell {
namespace {

TEST(WindowIcon, IsTheEmblemAsA32By32RgbaImageAndIsEveryWindowsDefault) {
  const auto& pixels = window_icon_rgba();
  ASSERT_EQ(pixels.size(), 4096u);
  auto alpha = [&](int x, int y) { return pixels[(y * kWindowIconSize + x) * 4 + 3]; };
  EXPECT_EQ(alpha(0, 0), 0);          // transparent corner
  EXPECT_EQ(alpha(16, 24), 255);      // the point of the V
  test::ShellHarness::get();          // builds the application
  GList* icons = gtk_window_get_default_icon_list();
  ASSERT_NE(icons, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(GDK_PIXBUF(icons->data)), kWindowIconSize);
  g_list_free(icons);
}

}  // namespace
}  // namespace vantor::shell
