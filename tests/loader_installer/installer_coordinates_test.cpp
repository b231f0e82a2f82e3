#include "loader_installer/installer_coordinates.hpp"
#include "loader_installer/installer_run.hpp"

#include "support/test_support.hpp"
#include "vantor/build_settings.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace vantor::loader_installer {
namespace {

struct DerivationCase {
  const char* loader;
  const char* minecraft;
  const char* version;
  const char* version_id;
  const char* url_path;  // after the repository base
};

class Derivations : public testing::TestWithParam<DerivationCase> {};

TEST_P(Derivations, FollowTheOfficialCoordinates) {
  const auto& c = GetParam();
  InstallerRequest request{c.loader, c.minecraft, c.version};
  auto expected = expected_installer(request);
  EXPECT_EQ(expected.version_id, c.version_id);
  EXPECT_EQ(expected.profile_path, fmt::format("versions/{0}/{0}.json", c.version_id));
  auto url = official_installer_url(request, expected);
  ASSERT_TRUE(url.ok());
  std::string base = std::string(c.loader) == "forge" ? std::string(settings::kForgeMavenBaseUrl)
                                                      : std::string(settings::kNeoforgeMavenBaseUrl) + "/releases";
  EXPECT_EQ(*url, base + "/" + c.url_path);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Derivations,
    testing::Values(
        DerivationCase{"forge", "1.20.1", "47.2.0", "1.20.1-forge-47.2.0",
                       "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar"},
        DerivationCase{"forge", "1.20.1", "1.20.1-47.2.0", "1.20.1-forge-47.2.0",
                       "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar"},
        DerivationCase{"forge", "1.20.1", " 1.20.1-forge-47.2.0\t", "1.20.1-forge-47.2.0",
                       "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-installer.jar"},
        DerivationCase{"neoforge", "1.21.1", "21.1.77", "neoforge-21.1.77",
                       "net/neoforged/neoforge/21.1.77/neoforge-21.1.77-installer.jar"},
        DerivationCase{"neoforge", "1.21.1", "neoforge-21.1.77", "neoforge-21.1.77",
                       "net/neoforged/neoforge/21.1.77/neoforge-21.1.77-installer.jar"},
        DerivationCase{"neoforge", "1.20.4", "20.4.237", "neoforge-20.4.237",
                       "net/neoforged/neoforge/20.4.237/neoforge-20.4.237-installer.jar"},
        DerivationCase{"neoforge", "1.20.2", "20.2.3-beta", "neoforge-20.2.3-beta",
                       "net/neoforged/neoforge/20.2.3-beta/neoforge-20.2.3-beta-installer.jar"},
        // NeoForge's first line, for 1.20.1, is published under Forge's artifact and version ids.
        DerivationCase{"neoforge", "1.20.1", "47.1.106", "1.20.1-forge-47.1.106",
                       "net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar"},
        DerivationCase{"neoforge", "1.20.1", "1.20.1-47.1.106", "1.20.1-forge-47.1.106",
                       "net/neoforged/forge/1.20.1-47.1.106/forge-1.20.1-47.1.106-installer.jar"},
        DerivationCase{"neoforge", "1.20.1", " 1.20.1-forge-47.1.5 ", "1.20.1-forge-47.1.5",
                       "net/neoforged/forge/1.20.1-47.1.5/forge-1.20.1-47.1.5-installer.jar"}));

TEST(InstallerKind, OlderForgeBuildsCarryTheirOwnProfile) {
  struct Case {
    const char* loader;
    const char* minecraft;
    const char* core;
    bool own_profile;
  };
  for (const Case& c : {
           Case{"forge", "1.6.4", "9.11.1.1345", true},
           Case{"forge", "1.6.2", "9.10.0.804", false},
           Case{"forge", "1.7.10", "10.13.4.1614", true},
           Case{"forge", "1.8.9", "11.15.1.2318", true},
           Case{"forge", "1.10.2", "12.18.3.2511", true},
           Case{"forge", "1.12", "14.21.1.2387", true},
           Case{"forge", "1.12.2", "14.23.5.2847", true},
           Case{"forge", "1.12.2", "14.23.5.2850", true},
           Case{"forge", "1.12.2", "14.23.5.2851", false},
           Case{"forge", "1.12.2", "14.23.5.2859", false},
           Case{"forge", "1.12.2", "14.23.4.2705", true},
           Case{"forge", "1.13.2", "25.0.223", false},
           Case{"forge", "1.20.1", "47.2.0", false},
           Case{"forge", "1.12.2-pre1", "14.23.5.2847", false},
           Case{"neoforge", "1.12.2", "14.23.5.2847", false},
       }) {
    EXPECT_EQ(expects_own_profile_installer(c.loader, c.minecraft, c.core), c.own_profile)
        << c.loader << " " << c.minecraft << " " << c.core;
  }
}

// The installer address the page found in Forge's version list: its version is the build, or the
// build with a plain suffix; the suffix the loadout named, when it named one.
TEST(OwnProfileInstallerAddress, NamesTheBuildWithOrWithoutASuffix) {
  struct Case {
    const char* minecraft;
    const char* core;
    const char* published;  // in the address
    bool accepted;
  };
  for (const auto& c : {
           Case{"1.6.4", "9.11.1.1345", "1.6.4-9.11.1.1345", true},
           Case{"1.7.10", "10.13.4.1614", "1.7.10-10.13.4.1614-1.7.10", true},
           Case{"1.7.10", "10.13.4.1614-1.7.10", "1.7.10-10.13.4.1614-1.7.10", true},
           Case{"1.7.2", "10.12.2.1161", "1.7.2-10.12.2.1161-mc172", true},
           Case{"1.7.2", "10.12.2.1161-mc172", "1.7.2-10.12.2.1161-mc172", true},
           Case{"1.10", "12.18.0.2000", "1.10-12.18.0.2000-1.10.0", true},
           Case{"1.9.4", "12.17.0.1919", "1.9.4-12.17.0.1919-EHUnit", true},
           Case{"1.7.2", "10.12.2.1161-mc999", "1.7.2-10.12.2.1161-mc172", false},
           Case{"1.7.2", "10.12.2.1161-mc172", "1.7.2-10.12.2.1161", false},
           Case{"1.7.2", "10.12.2.1161", "1.7.2-10.12.2.1162", false},
           Case{"1.7.2", "10.12.2.1161", "1.7.2-10.12.2.11610", false},
           Case{"1.7.2", "10.12.2.1161", "1.7.10-10.12.2.1161", false},
           Case{"1.7.2", "10.12.2.1161", "1.7.2-10.12.2.1161-", false},
           Case{"1.7.2", "10.12.2.1161", "1.7.2-10.12.2.1161-a_b", false},
           Case{"1.7.2", "10.12.2.1161", "1.7.2-10.12.2.1161-a-b", false},
           Case{"1.7.2", "10.12.2.1161", "1.7.2-10.12.2.1161-a+b", false},
       }) {
    std::string url = forge_installer_url(c.published);
    auto published = own_profile_maven_version(url, c.minecraft, c.core);
    EXPECT_EQ(published, c.accepted ? std::optional<std::string>(c.published) : std::nullopt)
        << c.minecraft << " " << c.core << " " << url;
  }
  EXPECT_EQ(without_branch_suffix("10.12.2.1161-mc172"), "10.12.2.1161");
  EXPECT_EQ(without_branch_suffix("10.13.4.1614-1.7.10"), "10.13.4.1614");
  EXPECT_EQ(without_branch_suffix("10.13.4.1614"), "10.13.4.1614");
}

TEST(OwnProfileInstallerAddress, IsTheForgeRepositorysInstallerFile) {
  std::string good = forge_installer_url("1.7.2-10.12.2.1161-mc172");
  std::string folder = std::string(settings::kForgeMavenBaseUrl) + "/net/minecraftforge/forge/1.7.2-10.12.2.1161-mc172/";
  for (const std::string& url : std::vector<std::string>{
           "https://maven.example.org/net/minecraftforge/forge/1.7.2-10.12.2.1161-mc172/forge-1.7.2-10.12.2.1161-mc172-installer.jar",
           folder + "forge-1.7.2-10.12.2.1161-mc172-universal.jar",
           folder + "forge-1.7.2-10.12.2.1161-installer.jar",
           folder + "../../forge/1.7.2-10.12.2.1161-mc172/forge-1.7.2-10.12.2.1161-mc172-installer.jar",
           good + "?x",
           good.substr(0, good.size() - 1),
       }) {
    EXPECT_EQ(own_profile_maven_version(url, "1.7.2", "10.12.2.1161"), std::nullopt) << url;
  }
  EXPECT_EQ(own_profile_maven_version(good, "1.7.2", "10.12.2.1161"), "1.7.2-10.12.2.1161-mc172");
}

TEST(MavenPath, BuildsRepositoryPaths) {
  EXPECT_EQ(maven_path("org.ow2.asm:asm:9.6"), "org/ow2/asm/asm/9.6/asm-9.6.jar");
  EXPECT_EQ(maven_path("a:b:c:d@zip"), "a/b/c/b-c-d.zip");
  EXPECT_EQ(maven_path("net.minecraftforge:forge:1.20.1-47.2.0:universal"),
            "net/minecraftforge/forge/1.20.1-47.2.0/forge-1.20.1-47.2.0-universal.jar");
  EXPECT_EQ(maven_path("a:b:c:d:e"), "a/b/c/b-c-d.jar");
  EXPECT_EQ(maven_path("a:b"), "a/b//b-.jar");
}

TEST(PlainVersions, AreLettersDigitsAndFewMarks) {
  for (const char* good : {"1.20.1", "47.2.0", "21.0.0-beta", "1.0+build_3"}) EXPECT_TRUE(is_plain_version(good)) << good;
  for (const char* bad : {"", ".1", "1/2", "1..x/", "a b", "1?x", "1#x", "%2e", "1\\2"}) EXPECT_FALSE(is_plain_version(bad)) << bad;
}

TEST(ExitStatusText, NamesCodesAndSignals) {
  auto status_of = [](const char* script) {
    pid_t pid = fork();
    if (pid == 0) {
      execl("/bin/sh", "sh", "-c", script, nullptr);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  };
  EXPECT_EQ(exit_status_text(status_of("exit 1")), "exit status: 1");
  EXPECT_EQ(exit_status_text(status_of("kill -KILL $$")), "signal: 9 (SIGKILL)");
  EXPECT_EQ(exit_status_text(status_of("kill -TERM $$")), "signal: 15 (SIGTERM)");
}

}  // namespace
}  // namespace vantor::loader_installer
