// A settings or library file the launcher cannot read, in the real program: the page starts
// without it, the file is kept aside untouched, the player is told where it went, and the next
// save leaves the kept copy alone.

#include "e2e/webdriver_client.hpp"
#include "vantor/build_settings.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vantor::e2e {
namespace {

namespace fs = std::filesystem;

// What stands in the file's place, when not a file with `content`.
enum class Odd { none, directory, fifo, link_to_dev_zero };

struct UnreadableCase {
  const char* name;
  const char* file;
  std::string content;  // with Odd::none
  Odd odd = Odd::none;
};

class UnreadableAtStart : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableAtStart, IsKeptAsideAndNamedToThePlayer) {
  const auto& c = GetParam();
  test::TempDir root;
  LauncherSession::Options options;
  options.env = test::own_home_env(root.path());
  fs::path data = root.path() / "data" / std::string(settings::kAppId);
  fs::path path = data / c.file;
  switch (c.odd) {
    case Odd::none:
      test::write_file(path, c.content);
      break;
    case Odd::directory:
      fs::create_directories(path);
      test::write_file(path / "inside", "the player's");
      break;
    case Odd::fifo:
      fs::create_directories(data);
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Odd::link_to_dev_zero:
      fs::create_directories(data);
      fs::create_symlink("/dev/zero", path);
      break;
  }

  auto session = LauncherSession::start(options);
  session->wait_for("return document.querySelector('[data-notice]') !== null;");
  std::string notice = session->text("[data-notice]");
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(data)) {
    if (entry.path().filename().string().rfind(std::string(c.file) + ".unreadable-", 0) == 0) kept.push_back(entry.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(notice.find("kept the file as " + kept[0].filename().string()), std::string::npos) << notice;
  EXPECT_EQ(session->run("return document.querySelectorAll('[data-notice]').length;"), 1);

  // The next save makes a new file; the kept copy is as it was.
  bool library = std::string_view(c.file) == "library.json";
  auto saved = library ? session->invoke("library_write", {{"library", json::array()}})
                       : session->invoke("settings_write", {{"settings", json::object()}});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(test::read_file(path), library ? "[]" : "{}");
  switch (c.odd) {
    case Odd::none:
      EXPECT_EQ(test::read_file(kept[0]), c.content);
      break;
    case Odd::directory:
      EXPECT_EQ(test::read_file(kept[0] / "inside"), "the player's");
      break;
    case Odd::fifo:
      EXPECT_EQ(fs::symlink_status(kept[0]).type(), fs::file_type::fifo);
      break;
    case Odd::link_to_dev_zero:
      EXPECT_EQ(fs::read_symlink(kept[0]), "/dev/zero");
      break;
  }

  session->click("[data-notice] button[aria-label='Dismiss']");
  session->wait_for("return document.querySelector('[data-notice]') === null;");
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnreadableAtStart,
    testing::Values(
        UnreadableCase{"truncated_library", "library.json",
                       R"([{"loadoutId":"a","vantorOrigin":"https://a.example"},{"loadoutId":"b","vantorOrigin":"https://b.ex)"},
        UnreadableCase{"settings_of_the_wrong_type", "settings.json", R"(["memoryGb", 8])"},
        UnreadableCase{"directory_in_the_place_of_the_library", "library.json", "", Odd::directory},
        UnreadableCase{"fifo_in_the_place_of_the_settings", "settings.json", "", Odd::fifo},
        UnreadableCase{"fifo_in_the_place_of_the_library", "library.json", "", Odd::fifo},
        UnreadableCase{"settings_linking_to_dev_zero", "settings.json", "", Odd::link_to_dev_zero}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace vantor::e2e
