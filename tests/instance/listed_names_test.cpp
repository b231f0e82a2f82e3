// A file is removed by the name it was listed under, whatever bytes that name holds.

#include "app/command_table.hpp"
#include "instance/instance_files.hpp"

#include "lib/text.hpp"
#include "support/test_support.hpp"

#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantor {
namespace {

namespace fs = std::filesystem;

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

class ListedNames : public testing::Test {
 protected:
  Result<Reply> run(const char* command, json args) { return run_command(command, args, t_.ctx); }
  fs::path instance() const { return home_.data_dir() / "instances" / "pack"; }

  // The names in a folder of the instance, as bytes.
  std::set<std::string> names_in(const std::string& folder) const {
    std::set<std::string> names;
    DIR* dir = ::opendir((instance() / folder).c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(dir);
    return names;
  }

  Reply listing() {
    auto answer = run("instance_list", {{"loadoutId", "pack"}});
    EXPECT_TRUE(answer.ok()) << answer.error().text;
    return answer.ok() ? *answer : Reply::array();
  }

  test::ScopedDataHome home_;
  test::TestContext t_;
};

struct NameCase {
  const char* name;
  std::vector<std::string> files;  // relative paths as bytes
  std::string listed_as;           // the display path of the one removed
  bool by_bytes;                   // the entry removed is the one that carries rawPath
  std::set<std::string> left;      // names left in mods/
};

class RemoveByListedName : public ListedNames, public testing::WithParamInterface<NameCase> {};

// The page removes what it was given: rawPath when the entry has one, else path.
TEST_P(RemoveByListedName, RemovesExactlyTheOneNamed) {
  const auto& c = GetParam();
  for (const auto& file : c.files) test::write_file(instance() / file, "jar");

  std::optional<Reply> chosen;
  std::size_t with_bytes = 0;
  for (const auto& entry : listing()) {
    ASSERT_TRUE(entry.contains("path"));
    if (entry.contains("rawPath")) ++with_bytes;
    if (entry["path"] == c.listed_as && entry.contains("rawPath") == c.by_bytes) chosen = entry;
  }
  ASSERT_TRUE(chosen.has_value()) << "no entry listed as " << c.listed_as;
  std::size_t invalid = 0;
  for (const auto& file : c.files) invalid += to_valid_utf8(file) != file ? 1 : 0;
  EXPECT_EQ(with_bytes, invalid) << "only names that are not valid UTF-8 carry their bytes";

  json args = {{"loadoutId", "pack"}, {"path", (*chosen)["path"].get<std::string>()}};
  if (chosen->contains("rawPath")) args["rawPath"] = (*chosen)["rawPath"].get<std::string>();
  auto removed = run("instance_remove", args);
  ASSERT_TRUE(removed.ok()) << removed.error().text;
  EXPECT_EQ(names_in("mods"), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RemoveByListedName,
    testing::Values(
        NameCase{"ff_alone", {"mods/\xFF.jar"}, "mods/" + kReplacement + ".jar", true, {}},
        NameCase{"ff_beside_its_display_form", {"mods/\xFF.jar", "mods/" + kReplacement + ".jar"},
                 "mods/" + kReplacement + ".jar", true, {kReplacement + ".jar"}},
        NameCase{"display_form_beside_ff", {"mods/\xFF.jar", "mods/" + kReplacement + ".jar"},
                 "mods/" + kReplacement + ".jar", false, {"\xFF.jar"}},
        NameCase{"cut_sequence_beside_its_display_form", {"mods/\xE2\x82.jar", "mods/" + kReplacement + ".jar"},
                 "mods/" + kReplacement + ".jar", true, {kReplacement + ".jar"}},
        // An overlong "/" is a byte pair, not a separator: it names one file in mods/.
        NameCase{"overlong_slash", {"mods/a\xC0\xAF" "b.jar", "mods/a" + kReplacement + kReplacement + "b.jar"},
                 "mods/a" + kReplacement + kReplacement + "b.jar", true, {"a" + kReplacement + kReplacement + "b.jar"}},
        NameCase{"latin1_name_beside_utf8_twin", {"mods/caf\xE9.jar", "mods/caf\xC3\xA9.jar"}, "mods/caf\xC3\xA9.jar",
                 false, {"caf\xE9.jar"}},
        NameCase{"folder_not_utf8", {"mods/\xFE/a.jar", "mods/" + kReplacement + "/a.jar"},
                 "mods/" + kReplacement + "/a.jar", true, {"\xFE", kReplacement}}),
    [](const auto& info) { return info.param.name; });

TEST_F(ListedNames, TheFolderOfANameNotUtf8KeepsItsOtherFile) {
  test::write_file(instance() / "mods/\xFE/a.jar", "jar");
  test::write_file(instance() / "mods/\xFE/b.jar", "jar");
  for (const auto& entry : listing()) {
    if (entry["path"] != "mods/" + kReplacement + "/a.jar") continue;
    ASSERT_TRUE(run("instance_remove", {{"loadoutId", "pack"},
                                            {"path", entry["path"].get<std::string>()},
                                            {"rawPath", entry["rawPath"].get<std::string>()}}).ok());
  }
  EXPECT_EQ(names_in("mods/\xFE"), std::set<std::string>{"b.jar"});
}

struct RawCase {
  const char* name;
  json raw_path;
  std::optional<std::string> rejection;  // none: removes mods/a.jar
};

class HostileRawPath : public ListedNames, public testing::WithParamInterface<RawCase> {};

TEST_P(HostileRawPath, IsRefusedWithoutTouchingTheInstance) {
  const auto& c = GetParam();
  test::write_file(instance() / "mods/a.jar", "jar");
  test::TempDir outside;
  test::write_file(outside.path() / "x", "outside");
  fs::create_symlink(outside.path(), instance() / "mods/out");
  auto removed = run("instance_remove", {{"loadoutId", "pack"}, {"path", "mods/a.jar"}, {"rawPath", c.raw_path}});
  if (!c.rejection) {
    ASSERT_TRUE(removed.ok()) << removed.error().text;
    EXPECT_FALSE(fs::exists(instance() / "mods/a.jar"));
  } else {
    ASSERT_FALSE(removed.ok());
    EXPECT_EQ(removed.error().text, *c.rejection);
    EXPECT_TRUE(fs::exists(instance() / "mods/a.jar"));
  }
  EXPECT_EQ(test::read_file(outside.path() / "x"), "outside");
}

// The base64 of each raw path is written out; the comment beside it is its bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileRawPath,
    testing::Values(RawCase{"null_uses_the_path", nullptr, std::nullopt},
                    RawCase{"bytes_of_the_path", "bW9kcy9hLmphcg==", std::nullopt},            // mods/a.jar
                    RawCase{"climbs_out", "bW9kcy8uLi8uLi94", "unsafe path: mods/../../x"},  // mods/../../x
                    RawCase{"absolute", "L2V0Yy9wYXNzd2Q=", "unsafe path: /etc/passwd"},     // /etc/passwd
                    RawCase{"through_a_link_out", "bW9kcy9vdXQveA==", "unsafe path: mods/out/x"},  // mods/out/x
                    RawCase{"nul_cuts_nothing_short", "bW9kcy9hLmphcgD/",  // mods/a.jar, NUL, 0xFF
                            std::string("unsafe path: mods/a.jar\0\xEF\xBF\xBD", 27)},
                    RawCase{"an_owned_folder", "bW9kcw==", "unsafe path: mods"},  // mods
                    RawCase{"empty", "", "empty path"},
                    RawCase{"not_base64", "bW9kcy9hLmphcg", "invalid args `rawPath` for command `instance_remove`: not base64: bW9kcy9hLmphcg"},
                    RawCase{"padding_inside", "bW9=cy9hLmphcg==",
                            "invalid args `rawPath` for command `instance_remove`: not base64: bW9=cy9hLmphcg=="},
                    RawCase{"a_number", 5, "invalid args `rawPath` for command `instance_remove`: invalid type: integer `5`, expected a string"}),
    [](const auto& info) { return info.param.name; });

struct Base64Case {
  const char* name;
  std::string bytes;
  std::string text;
};

class Base64 : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64, RoundTrips) {
  const auto& c = GetParam();
  EXPECT_EQ(instance::base64_encode(c.bytes), c.text);
  EXPECT_EQ(instance::base64_decode(c.text), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, Base64,
                         testing::Values(Base64Case{"empty", "", ""}, Base64Case{"one", "\xFF", "/w=="},
                                         Base64Case{"two", "\xFF\xFE", "//4="}, Base64Case{"three", "abc", "YWJj"},
                                         Base64Case{"nul", std::string("a\0b", 3), "YQBi"}),
                         [](const auto& info) { return info.param.name; });

TEST(Base64, RefusesWhatIsNotStrictlyBase64) {
  for (const char* text : {"A", "AB=", "A===", "====", "AB\nC", "AB C", "YW-j", "Y=Jj", "YWJj="}) {
    EXPECT_EQ(instance::base64_decode(text), std::nullopt) << text;
  }
}

}  // namespace
}  // namespace vantor
