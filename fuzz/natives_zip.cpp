// The zip reader unpacking a natives jar into an instance, over an instance whose natives folder
// (or a folder in it) may already be a link the player or the game left, pointing outside.
//
// Properties:
// - nothing outside the instance changes, whatever the jar holds and whatever links are there;
// - what the jar adds lies beneath natives/, and is only plain folders and plain files with no
//   execute, set-id or sticky bit: no link, no stored permission is ever applied;
// - the temporary folder is empty again afterwards, whether the jar unpacked or not;
// - a refusal is one of the reader's own texts.

#include "fuzz_support.hpp"
#include "instance/natives.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using vantor::fuzz::expect;

// The links an instance may hold before the jar comes; the first byte of the input chooses one.
void lay_out(const fs::path& instance, const fs::path& outside, std::uint8_t layout) {
  fs::create_directories(instance / ".vantor-tmp");
  switch (layout % 4) {
    case 1:
      fs::create_directory_symlink("../outside", instance / "natives");
      break;
    case 2:
      fs::create_directories(instance / "natives");
      fs::create_directory_symlink("../../outside", instance / "natives" / "lib");
      break;
    case 3:
      fs::create_directories(instance / "natives");
      fs::create_directory_symlink(outside, instance / "natives" / "linux");
      break;
    default:
      break;
  }
}

bool has_prefix_of_reader(std::string_view text) {
  for (std::string_view prefix : {"read jar: ", "jar entry: ", "create ", "write ", "extract ", "unsafe path: "}) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantor::fuzz::Input input(data, size);
  std::uint8_t layout = input.byte();
  auto [instance, outside] = vantor::fuzz::fresh_places();
  lay_out(instance, outside, layout);
  int jar = vantor::fuzz::file_of(input.rest(), "natives.jar");
  auto outside_before = vantor::fuzz::tree_of(outside);
  auto instance_before = vantor::fuzz::tree_of(instance);

  {
    auto dir = vantor::ContainedDir::open(instance);
    expect(dir.ok(), "the instance opens");
    int temp = ::open((instance / ".vantor-tmp").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto unpacked = vantor::instance::extract_natives(jar, *dir, temp);
    ::close(temp);
    if (!unpacked.ok()) expect(has_prefix_of_reader(unpacked.error().text), "a refusal is the reader's own", unpacked.error().text);
  }
  ::close(jar);

  expect(vantor::fuzz::tree_of(outside) == outside_before, "nothing outside the instance changes");
  for (const auto& [path, entry] : vantor::fuzz::tree_of(instance)) {
    auto before = instance_before.find(path);
    if (before != instance_before.end() && before->second.mode == entry.mode) continue;
    expect(path.starts_with("natives/") || (path == "natives" && S_ISDIR(entry.mode)), "what the jar adds lies beneath natives/", path);
    expect(S_ISDIR(entry.mode) || (S_ISREG(entry.mode) && (entry.mode & 07111) == 0),
           "what the jar adds is plain folders and plain files without execute or set-id bits",
           fmt::format("{} mode {:o}", path, entry.mode));
  }
  expect(fs::is_empty(instance / ".vantor-tmp"), "the temporary folder is empty again");
  return 0;
}
