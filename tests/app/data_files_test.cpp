// The page's data files when something else stands in their place: refused at once with a clear
// text and kept aside, never waited on and never read without end.

#include "app/data_files.hpp"

#include "support/test_support.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>

namespace vantor {
namespace {

namespace fs = std::filesystem;

struct OddDataCase {
  const char* name;
  std::function<void(const fs::path&)> make;
  std::string cause;  // after "read {label}: "
  mode_t kind;        // of what is kept aside (lstat)
};

class OddDataFile : public testing::TestWithParam<std::tuple<OddDataCase, bool>> {};

TEST_P(OddDataFile, IsRefusedAndKeptAsideNotWaitedOn) {
  const auto& [c, library] = GetParam();
  const DataFile& file = library ? kLibraryFile : kSettingsFile;
  test::ScopedDataHome home;
  fs::create_directories(home.data_dir());
  fs::path path = home.data_dir() / (library ? "library.json" : "settings.json");
  c.make(path);

  auto read = read_data_file(file);
  ASSERT_FALSE(read.ok());
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(home.data_dir())) {
    if (entry.path().filename().string().starts_with(path.filename().string() + ".unreadable-")) kept.push_back(entry.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read.error().text, fmt::format("read {}: {}; kept the file as {}", file.label, c.cause, kept[0].filename().string()));
  struct stat st {};
  ASSERT_EQ(::lstat(kept[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << "kept as it was";

  // The page starts without it and its next save writes a plain file.
  auto again = read_data_file(file);
  ASSERT_TRUE(again.ok()) << again.error().text;
  EXPECT_TRUE(again->is_null());
  ASSERT_TRUE(write_data_file(file, json::array()).ok());
  EXPECT_EQ(test::read_file(path), "[]");
}

void bind_socket(const fs::path& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OddDataFile,
    testing::Combine(
        testing::Values(
            OddDataCase{"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "not a regular file", S_IFIFO},
            OddDataCase{"link_to_dev_zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file",
                        S_IFLNK},
            OddDataCase{"link_to_a_fifo",
                        [](const fs::path& p) {
                          ASSERT_EQ(::mkfifo((p.parent_path() / "pipe").c_str(), 0600), 0);
                          fs::create_symlink(p.parent_path() / "pipe", p);
                        },
                        "not a regular file", S_IFLNK},
            OddDataCase{"directory", [](const fs::path& p) { fs::create_directories(p / "inside"); }, "not a regular file",
                        S_IFDIR},
            OddDataCase{"socket", bind_socket, "No such device or address (os error 6)", S_IFSOCK},
            OddDataCase{"over_32_mib",
                        [](const fs::path& p) {
                          test::write_file(p, "{}");
                          fs::resize_file(p, (32u << 20) + 1);  // sparse: nothing of it is read
                        },
                        "larger than the 32 MiB limit", S_IFREG}),
        testing::Bool()),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_library" : "_settings");
    });

TEST(DataFileBounds, AFileOfThirtyTwoMiBIsStillRead) {
  test::ScopedDataHome home;
  fs::create_directories(home.data_dir());
  std::string text = "[\"" + std::string((32u << 20) - 4, 'x') + "\"]";
  ASSERT_EQ(text.size(), 32u << 20);
  test::write_file(home.data_dir() / "library.json", text);
  auto read = read_data_file(kLibraryFile);
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ((*read)[0].get<std::string>().size(), (32u << 20) - 4);
}

}  // namespace
}  // namespace vantor
