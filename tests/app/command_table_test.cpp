#include "app/app_config.hpp"
#include "app/command_table.hpp"
#include "lib/args.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace vantor {
namespace {

std::set<std::string_view> table_names() {
  std::set<std::string_view> names;
  for (const auto& entry : command_table()) names.insert(entry.name);
  return names;
}

TEST(CommandTable, NamesEachCommandOnce) {
  EXPECT_EQ(table_names().size(), command_table().size());
}

TEST(CommandTable, RunsTheNetworkArchiveWaitingAndListingCommandsAsTasks) {
  // Everything else is synchronous on the main thread.
  const std::set<std::string_view> tasks = {"auth_device_start", "auth_device_poll", "auth_acquire_access_token",
                                            "instance_fetch",    "instance_list",    "java_ensure",
                                            "loader_install",    "launch_wait"};
  for (const auto& entry : command_table()) {
    EXPECT_EQ(entry.kind, tasks.contains(entry.name) ? CommandKind::task : CommandKind::main) << entry.name;
  }
  for (auto name : tasks) EXPECT_TRUE(table_names().contains(name)) << name;
}

TEST(CommandTable, OrdersTheListingAndTheRemovalsOfAnInstance) {
  // Fetches may overlap a listing as before; these four never overlap one another on one loadout.
  const std::set<std::string_view> ordered = {"instance_list", "instance_remove", "instance_delete", "instance_clear_cache"};
  for (const auto& entry : command_table()) {
    EXPECT_EQ(entry.order, ordered.contains(entry.name) ? CommandOrder::per_loadout : CommandOrder::free) << entry.name;
  }
}

// The names the page passes to invoke as literals ("launch_wait", "plugin:window|close"), from its
// modules (not its tests or test helpers).
std::set<std::string> names_the_page_calls() {
  namespace fs = std::filesystem;
  static const std::regex kCall(R"(\b\w*[iI]nvoke\s*(?:<.*?>)?\(\s*["']([^"'$`]+)["'])");
  std::set<std::string> names;
  fs::path ui = test::source_dir() / "ui";
  for (auto it = fs::recursive_directory_iterator(ui); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& path = it->path();
    std::string name = path.filename().string();
    if (it->is_directory()) {
      if (name == "node_modules" || name == "dist" || name == "e2e" || name == "testing") it.disable_recursion_pending();
      continue;
    }
    bool module = name.ends_with(".ts") || name.ends_with(".tsx");
    if (!module || name.find(".test.") != std::string::npos) continue;
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto match = std::sregex_iterator(text.begin(), text.end(), kCall); match != std::sregex_iterator(); ++match) {
      names.insert((*match)[1].str());
    }
  }
  return names;
}

TEST(CommandTable, HoldsEveryCommandThePageCalls) {
  auto called = names_the_page_calls();
  ASSERT_FALSE(called.empty()) << "no invoke(\"…\") call found under ui/";
  auto commands = table_names();
  shell::AppConfig config = generate_app_config();
  std::set<std::string_view> allowed(config.allowed_commands.begin(), config.allowed_commands.end());
  for (const auto& name : called) {
    if (name.starts_with("plugin:")) {
      EXPECT_TRUE(allowed.contains(name)) << name << " is not among the shell commands the page may call";
    } else {
      EXPECT_TRUE(commands.contains(name)) << name << " is not in the command table";
    }
  }
}

struct ArgCase {
  const char* name;
  const char* command;
  const char* payload;
  const char* rejection;
};

class ArgumentErrors : public testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentErrors, RejectWithTheSharedText) {
  const auto& c = GetParam();
  test::TestContext t;
  auto result = run_command(c.command, json::parse(c.payload), t.ctx);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text, c.rejection);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentErrors,
    testing::Values(
        ArgCase{"missing_key", "settings_write", "{}",
                "invalid args `settings` for command `settings_write`: command settings_write missing required key settings"},
        ArgCase{"null_is_not_a_string", "open_external", R"({"url":null})",
                "invalid args `url` for command `open_external`: invalid type: null, expected a string"},
        ArgCase{"number_is_not_a_string", "open_external", R"({"url":5})",
                "invalid args `url` for command `open_external`: invalid type: integer `5`, expected a string"},
        ArgCase{"payload_not_an_object", "library_write", "[]",
                "invalid args `library` for command `library_write`: command library_write missing required key library"},
        ArgCase{"unknown_name", "Data_dir", "{}", "Command Data_dir not found"},
        ArgCase{"trailing_blank", "data_dir ", "{}", "Command data_dir  not found"}),
    [](const auto& info) { return info.param.name; });

struct UnsignedCase {
  const char* name;
  const char* value;
  const char* cause;  // nullptr: accepted
};

class UnsignedArguments : public testing::TestWithParam<UnsignedCase> {};

TEST_P(UnsignedArguments, AreStrict) {
  const auto& c = GetParam();
  auto payload = json::parse(std::string(R"({"id":)") + c.value + "}");
  auto value = arg<std::uint64_t>(payload, "launch_kill", "id");
  if (c.cause == nullptr) {
    EXPECT_TRUE(value.ok());
    return;
  }
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error().text, std::string("invalid args `id` for command `launch_kill`: ") + c.cause);
}

INSTANTIATE_TEST_SUITE_P(Table, UnsignedArguments,
                         testing::Values(UnsignedCase{"plain", "7", nullptr},
                                         UnsignedCase{"string", R"("7")", R"(invalid type: string "7", expected u64)"},
                                         UnsignedCase{"negative", "-1", "invalid value: integer `-1`, expected u64"},
                                         UnsignedCase{"fraction", "1.5", "invalid type: floating point `1.5`, expected u64"},
                                         UnsignedCase{"null", "null", "invalid type: null, expected u64"}),
                         [](const auto& info) { return info.param.name; });

TEST(Arguments, NonNegativeSignedValuesCountAsUnsigned) {
  json payload = {{"major", 21}};
  ASSERT_TRUE(payload["major"].is_number_integer());
  EXPECT_EQ(arg<std::uint32_t>(payload, "java_ensure", "major").value(), 21u);
}

TEST(Arguments, ThirtyTwoBitLimitIsChecked) {
  auto too_big = arg<std::uint32_t>(json::parse(R"({"major":4294967296})"), "java_ensure", "major");
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.error().text,
            "invalid args `major` for command `java_ensure`: invalid value: integer `4294967296`, expected u32");
}

TEST(InlineCommands, AnswerTheirConstants) {
  test::TestContext t;
  EXPECT_EQ(dump_compact(run_command("launcher_target", json::object(), t.ctx).value()), R"({"os":"linux","arch":"x64"})");
  EXPECT_EQ(run_command("launcher_platform", json::object(), t.ctx).value(), "linux");
  {
    test::ScopedEnv appimage("APPIMAGE", "");
    EXPECT_EQ(run_command("updater_supported", json::object(), t.ctx).value(), true);
  }
  {
    test::ScopedEnv appimage("APPIMAGE", std::nullopt);
    EXPECT_EQ(run_command("updater_supported", {{"extra", 1}}, t.ctx).value(), false);
  }
}

TEST(InlineCommands, DataDirIsComputedNotCreated) {
  test::ScopedDataHome home;
  test::TestContext t;
  auto dir = run_command("data_dir", json::object(), t.ctx);
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(dir.value(), home.data_dir().string());
  EXPECT_FALSE(std::filesystem::exists(home.data_dir()));
}

TEST(InlineCommands, DataDirFallsBackToHomeWhenXdgIsRelative) {
  test::TempDir home;
  test::ScopedEnv h("HOME", home.path().string());
  test::ScopedEnv x("XDG_DATA_HOME", "relative/dir");
  test::TestContext t;
  auto dir = run_command("data_dir", json::object(), t.ctx);
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(dir.value().get<std::string>().rfind((home.path() / ".local/share").string(), 0), 0u);
}

}  // namespace
}  // namespace vantor
