// The older Forge installer: its install_profile.json read from the jar, and the install that
// writes its version profile and universal jar (and the libraries it carries) into an instance,
// whose versions or libraries folder may already be a link pointing outside.
//
// Properties:
// - nothing outside the instance changes;
// - what the install adds lies beneath versions/ and libraries/, plain folders and files only;
// - an install that succeeds answers the installer's versionInfo, has written it where its
//   install.target names, and has written the jar's install.filePath entry byte for byte at
//   install.path's library path;
// - a second install of the same jar writes nothing and answers the same.

#include "fuzz_support.hpp"
#include "lib/archive_reader.hpp"
#include "loader_installer/installer_coordinates.hpp"
#include "loader_installer/own_profile_installer.hpp"

#include <archive_entry.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace li = vantor::loader_installer;
using vantor::json;
using vantor::fuzz::expect;

// The Forge builds whose real install profiles seed this target.
const li::OwnProfileRequest kRequests[] = {
    {"1.6.4", "9.11.1.1345", "1.6.4-9.11.1.1345"},
    {"1.7.10", "10.13.4.1614", "1.7.10-10.13.4.1614-1.7.10"},
    {"1.8.9", "11.15.1.2318", "1.8.9-11.15.1.2318-1.8.9"},
    {"1.12.2", "14.23.5.2847", "1.12.2-14.23.5.2847"},
};

void lay_out(const fs::path& instance, const fs::path& outside, std::uint8_t layout) {
  fs::create_directories(instance);
  switch (layout % 4) {
    case 1:
      fs::create_directory_symlink("../outside", instance / "libraries");
      break;
    case 2:
      fs::create_directory_symlink(outside, instance / "versions");
      break;
    case 3:
      fs::create_directories(instance / "libraries" / "net");
      fs::create_directory_symlink("../../../outside", instance / "libraries" / "net" / "minecraftforge");
      break;
    default:
      break;
  }
}

// The bytes of the jar's first entry named `name`, read apart from the install.
std::optional<std::string> entry_bytes(int jar_fd, const std::string& name) {
  ::lseek(jar_fd, 0, SEEK_SET);
  vantor::ArchiveReader reader(archive_read_new());
  archive_read_support_format_zip_seekable(reader.get());
  if (archive_read_open_fd(reader.get(), jar_fd, 65536) != ARCHIVE_OK) return std::nullopt;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader.get(), &entry) >= ARCHIVE_WARN) {
    const char* raw = archive_entry_pathname(entry);
    if (raw == nullptr || name != raw) continue;
    std::string bytes;
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    while (archive_read_data_block(reader.get(), &block, &size, &offset) == ARCHIVE_OK) {
      if (bytes.size() < static_cast<std::size_t>(offset) + size) bytes.resize(static_cast<std::size_t>(offset) + size);
      bytes.replace(static_cast<std::size_t>(offset), size, static_cast<const char*>(block), size);
    }
    return bytes;
  }
  return std::nullopt;
}

std::string file_bytes(const fs::path& path) {
  auto tree = vantor::fuzz::tree_of(path);
  auto it = tree.find(".");
  return it == tree.end() ? std::string() : it->second.content;
}

}  // namespace

// The first byte chooses the Forge build asked for (bits 0-1) and the instance's links (bits 2-3).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantor::fuzz::Input input(data, size);
  std::uint8_t choice = input.byte();
  const li::OwnProfileRequest& request = kRequests[choice % 4];
  auto [instance, outside] = vantor::fuzz::fresh_places();
  lay_out(instance, outside, choice >> 2);
  int jar = vantor::fuzz::file_of(input.rest(), "installer.jar");
  const fs::path shown = vantor::fuzz::scratch() / "installer.jar";
  auto outside_before = vantor::fuzz::tree_of(outside);
  auto instance_before = vantor::fuzz::tree_of(instance);

  auto profile = li::read_install_profile(jar, shown);
  if (!profile.ok() || !li::is_own_profile_kind(*profile)) {
    ::close(jar);
    expect(vantor::fuzz::tree_of(instance) == instance_before, "reading the installer's profile writes nothing");
    return 0;
  }
  auto dir = vantor::ContainedDir::open(instance);
  expect(dir.ok(), "the instance opens");
  auto installed = li::install_own_profile(*dir, jar, shown, **profile, request);

  expect(vantor::fuzz::tree_of(outside) == outside_before, "nothing outside the instance changes");
  auto instance_after = vantor::fuzz::tree_of(instance);
  for (const auto& [path, entry] : instance_after) {
    auto before = instance_before.find(path);
    if (before != instance_before.end() && before->second.mode == entry.mode) continue;
    expect(path.starts_with("versions") || path.starts_with("libraries"), "the install adds only versions and libraries", path);
    expect(S_ISDIR(entry.mode) || S_ISREG(entry.mode), "the install adds plain folders and files only", path);
  }

  if (installed.ok()) {
    const json& install = (**profile)["install"];
    std::string target = install["target"].get<std::string>();
    expect(*installed == (**profile)["versionInfo"], "the answer is the installer's versionInfo");
    auto written = vantor::fuzz::tree_of(instance / "versions" / target / (target + ".json"));
    expect(written.contains(".") && S_ISREG(written["."].mode), "the profile is written where install.target names", target);
    auto jar_entry = entry_bytes(jar, install["filePath"].get<std::string>());
    expect(jar_entry.has_value(), "the jar holds the entry it named");
    std::string library = li::maven_path(install["path"].get<std::string>());
    expect(file_bytes(instance / "libraries" / library) == *jar_entry, "the universal jar is written byte for byte", library);

    auto again = li::install_own_profile(*dir, jar, shown, **profile, request);
    expect(again.ok() && *again == *installed, "a second install answers the same");
    expect(vantor::fuzz::tree_of(instance) == instance_after, "a second install writes nothing");
  }
  ::close(jar);
  return 0;
}
