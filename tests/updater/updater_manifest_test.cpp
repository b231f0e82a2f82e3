#include "shell/updater_manifest.hpp"

#include <gtest/gtest.h>

namespace vantor::shell {
namespace {

struct OrderCase {
  const char* a;
  const char* b;
  int order;  // sign of compare(a, b)
};

class VersionOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(VersionOrder, FollowsSemanticVersionPrecedence) {
  const auto& c = GetParam();
  auto a = SemanticVersion::parse(c.a);
  auto b = SemanticVersion::parse(c.b);
  ASSERT_TRUE(a && b) << c.a << " / " << c.b;
  int order = compare(*a, *b);
  EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " vs " << c.b;
  int reverse = compare(*b, *a);
  EXPECT_EQ((reverse > 0) - (reverse < 0), -c.order) << c.b << " vs " << c.a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionOrder,
    testing::Values(OrderCase{"0.81.0", "0.81.1", -1}, OrderCase{"0.81.0", "0.81.0", 0},
                    OrderCase{"0.100.0", "0.81.0", 1}, OrderCase{"1.0.0", "0.99.99", 1},
                    OrderCase{"0.82.0-beta.1", "0.82.0", -1}, OrderCase{"1.0.0-alpha", "1.0.0-alpha.1", -1},
                    OrderCase{"1.0.0-alpha.1", "1.0.0-alpha.beta", -1}, OrderCase{"1.0.0-beta.2", "1.0.0-beta.11", -1},
                    OrderCase{"1.0.0-rc.1", "1.0.0-beta.11", 1}, OrderCase{"1.0.0+build.7", "1.0.0", 0},
                    OrderCase{"v1.0.0", "1.0.0", 0}));

TEST(VersionParse, RefusesWhatIsNotASemanticVersion) {
  for (const char* text : {"1.0", "1.0.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "a.b.c", "1.0.0+", "", "1..0"}) {
    EXPECT_FALSE(SemanticVersion::parse(text).has_value()) << text;
  }
}

struct ManifestCase {
  const char* name;
  const char* manifest;
  const char* url;    // the chosen download; nullptr: no update offered
  const char* error;  // nullptr: no error
};

class ManifestRead : public testing::TestWithParam<ManifestCase> {};

TEST_P(ManifestRead, PicksTheAppImageDownloadOfANewerVersion) {
  const auto& c = GetParam();
  auto offer = read_update_manifest(c.manifest, "0.81.0");
  if (c.error != nullptr) {
    ASSERT_FALSE(offer.ok()) << c.name;
    EXPECT_EQ(offer.error().text, c.error) << c.name;
    return;
  }
  ASSERT_TRUE(offer.ok()) << c.name << ": " << offer.error().text;
  if (c.url == nullptr) {
    EXPECT_FALSE(offer->has_value()) << c.name;
    return;
  }
  ASSERT_TRUE(offer->has_value()) << c.name;
  EXPECT_EQ((*offer)->url, c.url) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManifestRead,
    testing::Values(
        ManifestCase{"appimage entry first",
                     R"({"version":"0.82.0","platforms":{"linux-x86_64":{"url":"https://x.test/plain","signature":"s"},
                         "linux-x86_64-appimage":{"url":"https://x.test/appimage","signature":"s"}}})",
                     "https://x.test/appimage", nullptr},
        ManifestCase{"plain target", R"({"version":"0.82.0","platforms":{"linux-x86_64":{"url":"https://x.test/plain","signature":"s"},
                         "windows-x86_64":{"url":"https://x.test/win","signature":"s"}}})",
                     "https://x.test/plain", nullptr},
        ManifestCase{"top level", R"({"version":"0.82.0","url":"https://x.test/top","signature":"s"})", "https://x.test/top",
                     nullptr},
        ManifestCase{"no download for this target",
                     R"({"version":"0.82.0","platforms":{"darwin-aarch64":{"url":"https://x.test/mac","signature":"s"}}})",
                     nullptr, "the update manifest has no download for linux-x86_64"},
        ManifestCase{"a download without signature", R"({"version":"0.82.0","url":"https://x.test/top"})", nullptr,
                     "invalid update manifest: a download needs a `url` and a `signature`"},
        ManifestCase{"download read as a browser reads it",
                     R"({"version":"0.82.0","url":"https://x.test\\@y.test/top","signature":"s"})",
                     "https://x.test/@y.test/top", nullptr},
        ManifestCase{"plain http download", R"({"version":"0.82.0","url":"http://x.test/top","signature":"s"})", nullptr,
                     "invalid update manifest: the download url is not an https url"},
        ManifestCase{"same version", R"({"version":"0.81.0","url":"https://x.test/top","signature":"s"})", nullptr, nullptr},
        ManifestCase{"older version", R"({"version":"0.80.9","url":"https://x.test/top","signature":"s"})", nullptr, nullptr},
        ManifestCase{"pre-release of this version", R"({"version":"0.81.0-rc.1","url":"https://x.test/top","signature":"s"})",
                     nullptr, nullptr},
        ManifestCase{"no version", R"({"url":"https://x.test/top","signature":"s"})", nullptr,
                     "invalid update manifest: missing field `version`"},
        ManifestCase{"not a version", R"({"version":"next","url":"https://x.test/top","signature":"s"})", nullptr,
                     "invalid update manifest: `next` is not a semantic version"},
        ManifestCase{"not json", "<html>", nullptr, "invalid update manifest: not a JSON object"}),
    [](const testing::TestParamInfo<ManifestCase>& info) {
      std::string name = info.param.name;
      for (auto& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(ManifestRead, CarriesNotesAndDate) {
  auto offer = read_update_manifest(
      R"({"version":"v0.82.0","notes":"Faster installs.","pub_date":"2025-05-01T10:00:00Z","url":"https://x.test/a","signature":"s"})",
      "0.81.0");
  ASSERT_TRUE(offer.ok() && offer->has_value());
  EXPECT_EQ((*offer)->version, "0.82.0");
  EXPECT_EQ((*offer)->notes, "Faster installs.");
  EXPECT_EQ((*offer)->date, "2025-05-01T10:00:00Z");
  EXPECT_EQ((*offer)->signature, "s");
}

}  // namespace
}  // namespace vantor::shell
