#include "lib/atomic_file.hpp"
#include "app/app_commands.hpp"
#include "app/data_files.hpp"
#include "app/command_table.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>

namespace vantor {
namespace {

namespace fs = std::filesystem;

class DataFiles : public testing::Test {
 protected:
  test::ScopedDataHome home;
  test::TestContext t;

  Result<Reply> call(const char* name, const json& payload = json::object()) { return run_command(name, payload, t.ctx); }
};

TEST_F(DataFiles, MissingFileReadsAsNull) {
  EXPECT_EQ(call("settings_read").value(), nullptr);
  EXPECT_EQ(call("library_read").value(), nullptr);
}

TEST_F(DataFiles, WriteCreatesTheDirectoryAndTheExactFileForm) {
  auto payload = json::parse(R"({"settings":{"memoryGb":8,"javaRuntime":"system","windowSize":{"width":1280,"height":720},
                                  "jvmArgs":"","extra":[],"more":{}}})");
  ASSERT_TRUE(call("settings_write", payload).ok());
  EXPECT_EQ(test::read_file(home.data_dir() / "settings.json"),
            "{\n"
            "  \"extra\": [],\n"
            "  \"javaRuntime\": \"system\",\n"
            "  \"jvmArgs\": \"\",\n"
            "  \"memoryGb\": 8,\n"
            "  \"more\": {},\n"
            "  \"windowSize\": {\n"
            "    \"height\": 720,\n"
            "    \"width\": 1280\n"
            "  }\n"
            "}");
  // Nothing but the file itself is left in the directory (no temporary file).
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home.data_dir())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(DataFiles, LibraryRoundTripKeepsTheValueWithSortedKeys) {
  auto library = json::parse(R"([{"vantorOrigin":"https://a.example","loadoutId":"pack","name":"Ünïcode ✓","lastPlayedAt":1.5e12}])");
  ASSERT_TRUE(call("library_write", {{"library", library}}).ok());
  auto back = call("library_read");
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(dump_compact(back.value()),
            R"([{"lastPlayedAt":1500000000000.0,"loadoutId":"pack","name":"Ünïcode ✓","vantorOrigin":"https://a.example"}])");
}

TEST_F(DataFiles, NullIsStoredAsTheTextNull) {
  ASSERT_TRUE(call("settings_write", {{"settings", nullptr}}).ok());
  EXPECT_EQ(test::read_file(home.data_dir() / "settings.json"), "null");
  EXPECT_EQ(call("settings_read").value(), nullptr);
}

struct UnreadableCase {
  const char* name;
  const char* file;     // in the data directory
  std::string content;  // empty: a directory in the file's place
  const char* cause;    // how the read begins its rejection
};

class UnreadableDataFile : public DataFiles, public testing::WithParamInterface<UnreadableCase> {
 protected:
  std::vector<fs::path> kept_files() const {
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(home.data_dir())) {
      if (entry.path().filename().string().rfind(std::string(GetParam().file) + ".unreadable-", 0) == 0) {
        kept.push_back(entry.path());
      }
    }
    return kept;
  }
};

// The page starts from its defaults when a read fails, and its first write would replace the
// player's file: the file is kept aside before that, untouched, and the read names it.
TEST_P(UnreadableDataFile, IsKeptAsideUntouchedBeforeTheFirstWrite) {
  const auto& c = GetParam();
  bool library = std::string_view(c.file) == "library.json";
  fs::path path = home.data_dir() / c.file;
  fs::create_directories(home.data_dir());
  if (c.content.empty()) {
    fs::create_directories(path);
    test::write_file(path / "inside", "kept");
  } else {
    test::write_file(path, c.content);
  }

  auto read = call(library ? "library_read" : "settings_read");
  ASSERT_FALSE(read.ok());
  auto kept = kept_files();
  ASSERT_EQ(kept.size(), 1u);
  const std::string& text = read.error().text;
  EXPECT_EQ(text.rfind(c.cause, 0), 0u) << text;
  EXPECT_TRUE(text.ends_with("; kept the file as " + kept[0].filename().string())) << text;
  EXPECT_EQ(kept[0].filename().string().size(), std::string(c.file).size() + std::string(".unreadable-20261216T172800Z").size());
  EXPECT_FALSE(fs::exists(path));

  json value = library ? json::array({{{"loadoutId", "a"}}}) : json::object({{"memoryGb", 8}});
  ASSERT_TRUE(call(library ? "library_write" : "settings_write", {{library ? "library" : "settings", value}}).ok());
  EXPECT_EQ(call(library ? "library_read" : "settings_read").value(), to_reply(value));
  ASSERT_EQ(kept_files(), kept);
  if (c.content.empty()) {
    EXPECT_EQ(test::read_file(kept[0] / "inside"), "kept");
  } else {
    EXPECT_EQ(test::read_file(kept[0]), c.content);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableDataFile,
    testing::Values(
        UnreadableCase{"truncated_library", "library.json",
                       R"([{"loadoutId":"a","vantorOrigin":"https://a.example"},{"loadoutId":"b","vantorOr)", "parse library: "},
        UnreadableCase{"empty_settings", "settings.json", " ", "parse settings: "},
        UnreadableCase{"not_utf8", "library.json", "[\"\xff\"]", "parse library: "},
        UnreadableCase{"library_of_the_wrong_type", "library.json", R"({"loadoutId":"a"})",
                       "parse library: invalid type: map, expected a sequence"},
        UnreadableCase{"settings_of_the_wrong_type", "settings.json", "[1]", "parse settings: invalid type: sequence, expected a map"},
        UnreadableCase{"deep_settings", "settings.json", std::string(100000, '[') + std::string(100000, ']'),
                       "parse settings: nesting deeper than 512 levels"},
        UnreadableCase{"directory_in_the_place_of_the_library", "library.json", "", "read library: "}),
    [](const auto& info) { return info.param.name; });

TEST_F(DataFiles, TheTextNullIsNoValueAndNotUnreadable) {
  test::write_file(home.data_dir() / "library.json", "null");
  EXPECT_EQ(call("library_read").value(), nullptr);
  EXPECT_TRUE(fs::exists(home.data_dir() / "library.json"));
}

TEST_F(DataFiles, AValueTooDeepToWriteIsAnEncodeErrorAndWritesNothing) {
  json deep = json::array();
  for (int i = 0; i < 2000; ++i) deep = json::array({std::move(deep)});
  auto write = call("library_write", {{"library", deep}});
  ASSERT_FALSE(write.ok());
  EXPECT_EQ(write.error().text.rfind("encode library: ", 0), 0u) << write.error().text;
  EXPECT_FALSE(fs::exists(home.data_dir() / "library.json"));
}

// The limit is on the text written: a long string, or a short value whose indentation makes its
// printed form long, is refused and the stored file stays as it was; a value printed at exactly
// the limit is written.
struct SizeCase {
  const char* name;
  json (*value)();
  bool written;
};

class DataFileSize : public DataFiles, public testing::WithParamInterface<SizeCase> {};

TEST_P(DataFileSize, IsBoundedByTheTextWritten) {
  const auto& c = GetParam();
  ASSERT_TRUE(call("library_write", {{"library", json::array({"before"})}}).ok());
  auto write = call("library_write", {{"library", c.value()}});
  std::string stored = test::read_file(home.data_dir() / "library.json");
  if (c.written) {
    ASSERT_TRUE(write.ok()) << write.error().text;
    EXPECT_EQ(stored.size(), kMaxDataFileBytes);
  } else {
    ASSERT_FALSE(write.ok());
    EXPECT_EQ(write.error().text, "encode library: larger than the 32 MiB limit of a data file");
    EXPECT_EQ(stored, "[\n  \"before\"\n]");
  }
}

// ["…"] is written as [, a line break, two blanks, the quoted text, a line break and ].
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFileSize,
    testing::Values(SizeCase{"at_the_limit", [] { return json::array({std::string(kMaxDataFileBytes - 8, 'x')}); }, true},
                    SizeCase{"one_byte_over", [] { return json::array({std::string(kMaxDataFileBytes - 7, 'x')}); }, false},
                    SizeCase{"deep_indentation",
                             [] {
                               json value = json::array();
                               for (int i = 0; i < 40000; ++i) value.push_back(0);
                               for (int i = 0; i < 500; ++i) value = json::array({std::move(value)});
                               return value;
                             },
                             false}),
    [](const auto& info) { return info.param.name; });

TEST_F(DataFiles, WhatInterruptedWritesLeftIsRemovedAtStart) {
  fs::create_directories(home.data_dir() / "runtimes");
  std::vector<fs::path> left = {home.data_dir() / ".library.json.a1b2c3d4e5.part",
                                home.data_dir() / "runtimes" / ".17.archive.0123456789.part"};
  std::vector<fs::path> kept = {home.data_dir() / "library.json", home.data_dir() / ".hidden.part",
                                home.data_dir() / ".library.json.UPPERCASE1.part"};
  for (const auto& path : left) test::write_file(path, "partial");
  for (const auto& path : kept) test::write_file(path, "mine");
  remove_stale_temp_files();
  for (const auto& path : left) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
}

TEST_F(DataFiles, AFileInThePlaceOfTheDirectoryIsACreateError) {
  test::write_file(home.data_dir(), "x");
  auto write = call("settings_write", {{"settings", json::object()}});
  ASSERT_FALSE(write.ok());
  EXPECT_EQ(write.error().text.rfind("create data dir: ", 0), 0u);
}

struct OpenCase {
  const char* url;
  const char* rejection;  // nullptr: opened, with the text unchanged
};

class OpenExternal : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenExternal, AdmitsHttpsAndLoopbackOnly) {
  const auto& c = GetParam();
  test::FakeXdgOpen fake;
  test::TestContext t;
  auto result = run_command("open_external", {{"url", c.url}}, t.ctx);
  if (c.rejection != nullptr) {
    ASSERT_FALSE(result.ok()) << c.url;
    EXPECT_EQ(result.error().text, c.rejection);
    EXPECT_FALSE(fs::exists(fake.log()));
    return;
  }
  ASSERT_TRUE(result.ok()) << c.url << ": " << result.error().text;
  EXPECT_EQ(fake.wait_first_call(), std::vector<std::string>{c.url});
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenExternal,
    testing::Values(OpenCase{"https://example.com/a?b=c", nullptr}, OpenCase{"https://host", nullptr},
                    OpenCase{"HTTPS://Example.com/Path", nullptr}, OpenCase{"http://localhost:8080/x", nullptr},
                    OpenCase{"http://127.0.0.1/", nullptr}, OpenCase{"http://127.1:9/", nullptr},
                    OpenCase{"http://example.com/", "refusing to open a non-https, non-loopback url"},
                    OpenCase{"http://[::1]/", "refusing to open a non-https, non-loopback url"},
                    OpenCase{"http://localhost./", "refusing to open a non-https, non-loopback url"},
                    OpenCase{"file:///etc/passwd", "refusing to open a non-https, non-loopback url"},
                    OpenCase{"mailto:a@example.com", "refusing to open a non-https, non-loopback url"},
                    OpenCase{"javascript:alert(1)", "refusing to open a non-https, non-loopback url"},
                    OpenCase{"no url at all", "invalid url"}, OpenCase{"", "invalid url"},
                    OpenCase{" https://example.com", "invalid url"}, OpenCase{"https://example.com ", "invalid url"},
                    OpenCase{"https://exa\tmple.com", "invalid url"}, OpenCase{"https://example.com/\nx", "invalid url"},
                    OpenCase{"\x01https://example.com", "invalid url"}));

TEST(RevealDataDir, CreatesTheDirectoryThenReportsAMissingFileManager) {
  test::ScopedDataHome home;
  test::TempDir empty;
  test::ScopedEnv path("PATH", empty.path().string());
  test::TestContext t;
  auto result = run_command("reveal_data_dir", json::object(), t.ctx);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text.rfind("open file manager: ", 0), 0u) << result.error().text;
  EXPECT_TRUE(fs::is_directory(home.data_dir()));
}

TEST(RevealDataDir, OpensTheDirectory) {
  test::ScopedDataHome home;
  test::FakeXdgOpen fake;
  test::TestContext t;
  ASSERT_TRUE(run_command("reveal_data_dir", json::object(), t.ctx).ok());
  EXPECT_EQ(fake.wait_first_call(), std::vector<std::string>{home.data_dir().string()});
}

}  // namespace
}  // namespace vantor

namespace vantor {
namespace {

TEST(AtomicFiles, ANameAtTheLengthLimitStillGetsItsTemporaryFile) {
  test::TempDir dir;
  std::string name(250, 'm');
  name += ".jar";
  ASSERT_TRUE(write_file_atomic(dir.path() / name, "bytes").ok());
  EXPECT_EQ(test::read_file(dir.path() / name), "bytes");
  auto temp = temp_sibling_name(name);
  EXPECT_LE(temp.size(), 255u);
  EXPECT_EQ(temp.front(), '.');
  EXPECT_EQ(temp.substr(temp.size() - 5), ".part");
}

}  // namespace
}  // namespace vantor
