// Unpacking a natives jar when its temporary folder and the natives folder are on two file systems:
// no rename reaches across, so each library is copied beside its place and renamed there.

#include "instance/natives.hpp"

#include "instance/archive_fixtures.hpp"
#include "support/test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>

namespace vantor::instance {
namespace {

namespace fs = std::filesystem;

dev_t device_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

// Every entry beneath `root`, hidden ones included.
std::set<std::string> entries(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) out.insert(fs::relative(entry.path(), root).string());
  return out;
}

// A tmpfs mounted at a path for the scope (needs the right to mount).
class TmpfsMount {
 public:
  explicit TmpfsMount(const fs::path& at) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m") == 0;
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  fs::path at_;
  bool mounted_ = false;
};

enum class Layout { same_file_system, temp_folder_elsewhere, natives_mounted };

struct NativesCase {
  const char* name;
  Layout layout;
};

class NativesAcrossFileSystems : public testing::TestWithParam<NativesCase> {};

TEST_P(NativesAcrossFileSystems, EveryLibraryLandsWholeAndNoTemporaryCopyStays) {
  test::TempDir instance_dir;
  fs::path temp = instance_dir.path() / ".vantor-tmp";
  fs::create_directories(temp);
  std::optional<test::TempDir> elsewhere;
  std::optional<TmpfsMount> mount;
  if (GetParam().layout == Layout::temp_folder_elsewhere) {
    // /dev/shm is a tmpfs of its own on Linux machines.
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm here";
    test::ScopedEnv tmp("TMPDIR", "/dev/shm");
    elsewhere.emplace();
    temp = elsewhere->path();
  } else if (GetParam().layout == Layout::natives_mounted) {
    mount.emplace(instance_dir.path() / "natives");
    if (!mount->mounted()) GTEST_SKIP() << "mounting a tmpfs needs the right to mount";
  }
  fs::create_directories(instance_dir.path() / "natives");
  if (GetParam().layout != Layout::same_file_system) {
    if (device_of(temp) == device_of(instance_dir.path() / "natives")) GTEST_SKIP() << "/dev/shm is on the same file system";
  }

  const std::string big(300000, 'L');
  std::string jar = test::make_zip({
      test::file_entry("META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"),
      test::file_entry("liblwjgl.so", big),
      test::file_entry("linux/x64/libglfw.so", "glfw"),
  });
  test::write_file(instance_dir.path() / "natives.jar", jar);
  test::write_file(instance_dir.path() / "natives/liblwjgl.so", "an older copy");
  UniqueFd jar_fd(::open((instance_dir.path() / "natives.jar").c_str(), O_RDONLY | O_CLOEXEC));
  UniqueFd temp_fd(::open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(jar_fd && temp_fd);
  auto instance = ContainedDir::open(instance_dir.path()).value();

  auto unpacked = extract_natives(jar_fd.get(), instance, temp_fd.get());
  ASSERT_TRUE(unpacked.ok()) << unpacked.error().text;
  EXPECT_EQ(test::read_file(instance_dir.path() / "natives/liblwjgl.so"), big);
  EXPECT_EQ(test::read_file(instance_dir.path() / "natives/linux/x64/libglfw.so"), "glfw");
  EXPECT_EQ(entries(instance_dir.path() / "natives"),
            (std::set<std::string>{"liblwjgl.so", "linux", "linux/x64", "linux/x64/libglfw.so"}))
      << "no temporary copy beside the libraries";
  EXPECT_TRUE(fs::is_empty(temp)) << "nothing left in the temporary folder";
}

INSTANTIATE_TEST_SUITE_P(Layouts, NativesAcrossFileSystems,
                         testing::Values(NativesCase{"same_file_system", Layout::same_file_system},
                                         NativesCase{"temp_folder_on_another_file_system", Layout::temp_folder_elsewhere},
                                         NativesCase{"tmpfs_mounted_on_natives", Layout::natives_mounted}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantor::instance
