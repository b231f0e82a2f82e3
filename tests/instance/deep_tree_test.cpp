// Folders of any depth are removed: deeper than the descriptors a process may hold, deeper than
// PATH_MAX, and never through a link that leads out of the instance.

#include "app/command_table.hpp"
#include "lib/contained_dir.hpp"

#include "instance/deep_tree.hpp"
#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace vantor {
namespace {

namespace fs = std::filesystem;

struct DeepCase {
  const char* name;
  test::DeepTree tree;
  rlim_t open_files;  // the soft limit while the command runs; 0 leaves it
};

struct CommandCase {
  const char* command;
  const char* under;  // where the tree hangs in the instance
  bool instance_goes;
};

void PrintTo(const DeepCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.command; }

constexpr CommandCase kClearCache{"instance_clear_cache", "mods", false};
constexpr CommandCase kDelete{"instance_delete", "saves", true};

class DeepFolders : public testing::TestWithParam<std::tuple<DeepCase, CommandCase>> {
 protected:
  fs::path instance() const { return home_.data_dir() / "instances" / "pack"; }
  test::ScopedDataHome home_;
  test::TestContext t_;
};

TEST_P(DeepFolders, AreRemovedWithoutFollowingLinksOut) {
  const auto& [tree, command] = GetParam();
  test::write_file(instance() / "options.txt", "kept unless deleted");
  test::TempDir outside;
  test::write_file(outside.path() / "keep", "outside");
  test::make_deep_tree(instance() / command.under, tree.tree, outside.path());

  Result<Reply> removed = Reply();
  {
    test::ScopedOpenFileLimit limit(tree.open_files);
    removed = run_command(command.command, {{"loadoutId", "pack"}}, t_.ctx);
  }
  ASSERT_TRUE(removed.ok()) << removed.error().text;
  EXPECT_FALSE(fs::exists(instance() / command.under));
  EXPECT_EQ(fs::exists(instance()), !command.instance_goes);
  EXPECT_EQ(test::read_file(outside.path() / "keep"), "outside");
  EXPECT_EQ(test::count_entries(outside.path()), 1u) << "nothing was made or removed outside";
}

// 1,500 levels with 64 descriptors allowed; 40 levels of 200-byte names (8,000 bytes, deeper than
// PATH_MAX); links out at the bottom and halfway; a file and a link at every level.
INSTANTIATE_TEST_SUITE_P(
    Table, DeepFolders,
    testing::Combine(
        testing::Values(DeepCase{"more_levels_than_descriptors", {.depth = 1500, .name = "d"}, 64},
                        DeepCase{"deeper_than_path_max", {.depth = 40, .name = std::string(200, 'n')}, 0},
                        DeepCase{"links_out_at_the_bottom_and_halfway",
                                 {.depth = 300, .name = "d", .link_out_at = {150, 300}}, 64},
                        DeepCase{"files_and_links_at_every_level",
                                 {.depth = 200, .name = "level", .files_per_level = 3, .link_out_every_level = true}, 32}),
        testing::Values(kClearCache, kDelete)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).command;
    });

TEST(DeepFolders, ContainedRemovalOfADeepTreeLeavesTheRootAndItsSiblings) {
  test::TempDir root;
  test::write_file(root.path() / "sibling/file", "kept");
  test::make_deep_tree(root.path() / "deep", {.depth = 2000, .name = "x"}, root.path());
  auto dir = ContainedDir::open(root.path());
  ASSERT_TRUE(dir.ok());
  test::ScopedOpenFileLimit limit(32);
  auto removed = dir->remove_tree({"deep"});
  ASSERT_TRUE(removed.ok()) << removed.error().errnum;
  EXPECT_FALSE(fs::exists(root.path() / "deep"));
  EXPECT_EQ(test::read_file(root.path() / "sibling/file"), "kept");
}

}  // namespace
}  // namespace vantor
