#include "shell/allow_list.hpp"

#include "support/release_allow_list.hpp"

#include <gtest/gtest.h>

namespace vantor::shell {
namespace {

const AllowList& release_list() { return test::release_allow_list(); }

std::vector<std::string> patterns(const AllowList& list) {
  std::vector<std::string> out;
  for (const auto& rule : list.rules()) out.push_back(rule.pattern());
  return out;
}

TEST(AllowListRows, ReleaseRowsAreTheNineteenPatterns) {
  EXPECT_EQ(patterns(release_list()),
            (std::vector<std::string>{
                "https://meridia.gg/*", "https://*.meridia.gg/*", "http://localhost:3100/*", "https://*/i/*",
                "http://localhost:*/i/*", "https://*/api/play", "http://localhost:*/api/play",
                "https://*/auth/launcher/*", "http://localhost:*/auth/launcher/*", "https://api.modrinth.com/*",
                "https://api.curseforge.com/*", "https://piston-meta.mojang.com/*", "https://meta.fabricmc.net/*",
                "https://meta.quiltmc.org/*", "https://maven.neoforged.net/*", "https://maven.minecraftforge.net/*",
                "https://user.auth.xboxlive.com/*", "https://xsts.auth.xboxlive.com/*",
                "https://api.minecraftservices.com/*"}));
}

TEST(AllowListRows, TestBuildRowsCarryTheStandInPorts) {
  EXPECT_EQ(patterns(AllowList::from_build_settings()),
            (std::vector<std::string>{
                "https://127.0.0.1:27100/*", "https://*.127.0.0.1:27100/*", "http://localhost:3100/*",
                "https://*/i/*", "http://localhost:*/i/*", "https://*/api/play", "http://localhost:*/api/play",
                "https://*/auth/launcher/*", "http://localhost:*/auth/launcher/*", "https://127.0.0.1:27112/*",
                "https://127.0.0.1:27113/*", "https://127.0.0.1:27105/*", "https://127.0.0.1:27107/*",
                "https://127.0.0.1:27108/*", "https://127.0.0.1:27111/*", "https://127.0.0.1:27110/*",
                "https://127.0.0.1:27102/*", "https://127.0.0.1:27103/*", "https://127.0.0.1:27104/*"}));
}

struct MatchCase {
  bool release;  // the release list, else this (test) build's list
  const char* url;
  int row;  // 1-based; 0: refused
};

class AllowListMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(AllowListMatch, MatchesTheNormalisedUrl) {
  const auto& c = GetParam();
  const AllowList& list = c.release ? release_list() : AllowList::from_build_settings();
  auto parsed = url::parse(c.url);
  ASSERT_TRUE(parsed.ok()) << c.url;
  auto row = list.match(*parsed);
  EXPECT_EQ(row ? static_cast<int>(*row) + 1 : 0, c.row) << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AllowListMatch,
    testing::Values(
        // 1-2: the maker's service and its subdomains, default port only.
        MatchCase{true, "https://meridia.gg/api/directory", 1},
        MatchCase{true, "HTTPS://MERIDIA.GG:443/api/directory", 1},
        MatchCase{true, "https://meridia.gg:0443/", 1}, MatchCase{true, "https://meridia.gg:8443/", 0},
        MatchCase{true, "http://meridia.gg/", 0}, MatchCase{true, "https://meridia.gg./", 0},
        MatchCase{true, "https://user:secret@meridia.gg/", 0}, MatchCase{true, "https://meridia.gg@evil.example/", 0},
        MatchCase{true, "https://evilmeridia.gg/", 0}, MatchCase{true, "https://meridia.gg.evil.example/", 0},
        MatchCase{true, "https://%6Deridia.gg/", 1}, MatchCase{true, "https://cdn.meridia.gg/x", 2},
        MatchCase{true, "https://a.b.meridia.gg/", 2}, MatchCase{true, "https://cdn.meridia.gg:444/", 0},
        // 3: the page's development server.
        MatchCase{true, "http://localhost:3100/anything", 3}, MatchCase{true, "http://localhost:3101/anything", 0},
        MatchCase{true, "http://127.0.0.1:3100/", 0}, MatchCase{true, "https://localhost:3100/", 0},
        // 4-9: a linked server on any https host or on this machine, three paths only.
        MatchCase{true, "https://play.example.net/i/pack/manifest.json", 4},
        MatchCase{true, "https://play.example.net/i", 0}, MatchCase{true, "https://play.example.net:8443/i/x", 0},
        MatchCase{true, "https://play.example.net/x/../i/y", 4},
        MatchCase{true, "https://play.example.net/i/../admin", 0},
        MatchCase{true, "https://play.example.net/i/%2e%2e/admin", 0},
        MatchCase{true, "https://play.example.net/i/.%2E/admin", 0},
        MatchCase{true, "https://play.example.net/I/x", 0},
        MatchCase{true, "https://play.example.net\\i\\x", 4},
        MatchCase{true, "https://2130706433/i/x", 4}, MatchCase{true, "https://[::1]/i/x", 4},
        MatchCase{true, "http://localhost:25580/i/x", 5}, MatchCase{true, "http://LOCALHOST:25580/i/x", 5},
        MatchCase{true, "http://localhost/i/x", 5}, MatchCase{true, "http://localhost:80/i/x", 5},
        MatchCase{true, "http://127.0.0.1:25580/i/x", 0}, MatchCase{true, "http://0x7f.1:25580/i/x", 0},
        MatchCase{true, "http://[::1]:25580/i/x", 0}, MatchCase{true, "http://localhost.:25580/i/x", 0},
        MatchCase{true, "http://localhost.evil.example:25580/i/x", 0},
        MatchCase{true, "http://user@localhost:25580/i/x", 0},
        MatchCase{true, "http://localhost:25580/other", 0},
        MatchCase{true, "https://play.example.net/api/play?loadout=a", 6},
        MatchCase{true, "https://play.example.net/api/play#x", 6},
        MatchCase{true, "https://play.example.net/api/play/", 0},
        MatchCase{true, "https://play.example.net/api/players", 0},
        MatchCase{true, "http://localhost:8080/api/play", 7},
        MatchCase{true, "https://play.example.net/auth/launcher/start", 8},
        MatchCase{true, "https://play.example.net/auth/launcher", 0},
        MatchCase{true, "http://localhost:8080/auth/launcher/session", 9},
        // 10-19: the named services.
        MatchCase{true, "https://api.modrinth.com/v2/search", 10}, MatchCase{true, "https://api.curseforge.com/v1/mods", 11},
        MatchCase{true, "https://piston-meta.mojang.com/mc/game/version_manifest_v2.json", 12},
        MatchCase{true, "https://meta.fabricmc.net/v2/versions", 13}, MatchCase{true, "https://meta.quiltmc.org/v3/versions", 14},
        MatchCase{true, "https://maven.neoforged.net/releases/", 15},
        MatchCase{true, "https://maven.minecraftforge.net/net/minecraftforge/", 16},
        MatchCase{true, "https://user.auth.xboxlive.com/user/authenticate", 17},
        MatchCase{true, "https://xsts.auth.xboxlive.com/xsts/authorize", 18},
        MatchCase{true, "https://api.minecraftservices.com/minecraft/profile", 19},
        MatchCase{true, "https://api.modrinth.com:8443/v2/search", 0}, MatchCase{true, "http://api.modrinth.com/v2", 0},
        MatchCase{true, "https://login.microsoftonline.com/consumers/oauth2/v2.0/token", 0},
        MatchCase{true, "https://evil.example/", 0}, MatchCase{true, "wss://meridia.gg/", 0},
        MatchCase{true, "ftp://meridia.gg/", 0},
        // This build: the same rows on the loopback stand-ins' ports, whatever the IPv4 spelling.
        MatchCase{false, "https://127.0.0.1:27100/api/directory", 1},
        MatchCase{false, "https://2130706433:27100/api/directory", 1},
        MatchCase{false, "https://127.0.0.1/api/directory", 0}, MatchCase{false, "https://localhost:27100/", 0},
        MatchCase{false, "https://0x7f.0.0.1:27112/v2/search", 10}, MatchCase{false, "https://127.1:27104/minecraft/profile", 19},
        MatchCase{false, "https://127.0.0.1:27102/user/authenticate", 17},
        MatchCase{false, "https://127.0.0.1:27103/xsts/authorize", 18},
        MatchCase{false, "https://127.0.0.1:27101/consumers/oauth2/v2.0/token", 0},
        MatchCase{false, "https://127.0.0.1:27106/objects", 0}, MatchCase{false, "https://127.0.0.1:27114/v3", 0},
        MatchCase{false, "http://127.0.0.1:27100/", 0}, MatchCase{false, "http://localhost:27100/i/x", 5}));

TEST(AdmitUrl, RefusalsNameTheUrlWithoutItsSecrets) {
  const AllowList& list = release_list();
  auto refused = admit_url(list, "https://evil.example/steal?token=s3cret#frag");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "url not allowed: https://evil.example/steal");

  auto credentials = admit_url(list, "https://user:s3cret@meridia.gg/x?k=s3cret");
  ASSERT_FALSE(credentials.ok());
  EXPECT_EQ(credentials.error().text, "url not allowed: https://meridia.gg/x");

  auto invalid = admit_url(list, "https://user:s3cret@meridia.gg:99999/x?k=s3cret");
  ASSERT_FALSE(invalid.ok());
  EXPECT_EQ(invalid.error().text.find("s3cret"), std::string::npos) << invalid.error().text;
  EXPECT_TRUE(invalid.error().text.starts_with("invalid url: https://meridia.gg:99999/x: ")) << invalid.error().text;

  auto admitted = admit_url(list, "  HTTPS://Meridia.GG:443/api/../api/directory?x=1  ");
  ASSERT_TRUE(admitted.ok());
  EXPECT_EQ(admitted->serialize(), "https://meridia.gg/api/directory?x=1");
}

}  // namespace
}  // namespace vantor::shell
