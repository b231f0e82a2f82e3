#include "instance/safe_join.hpp"

#include <algorithm>
#include <array>

namespace vantor::instance {

namespace {

// The folders of an instance that the launcher, the game or the loaders make and rely on: a file
// put in the place of one of them would break every later download into it.
constexpr std::array<std::string_view, 7> kOwnedFolders = {"mods",     "config", "saves", "versions",
                                                           "libraries", "assets", "natives"};

}  // namespace

bool is_owned_folder(std::string_view name) {
  return name == kTempFolder || std::find(kOwnedFolders.begin(), kOwnedFolders.end(), name) != kOwnedFolders.end();
}

Result<std::vector<std::string>> relative_components(std::string_view relative) {
  if (relative.empty()) return error_text("empty path");
  auto unsafe = [&] { return error("unsafe path: {}", relative); };
  // A NUL would cut the path short at the system call, so "..\0x" would act as "..".
  if (relative.front() == '/' || relative.find('\0') != std::string_view::npos) return unsafe();
  std::vector<std::string> components;
  std::size_t start = 0;
  bool first = true;
  bool last_dropped = false;
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) slash = relative.size();
    std::string_view piece = relative.substr(start, slash - start);
    if (first && piece == ".") return unsafe();  // a leading "." stays a component of its own
    first = false;
    if (piece == "..") return unsafe();
    last_dropped = piece.empty() || piece == ".";
    if (!last_dropped) components.emplace_back(piece);
    start = slash + 1;
  }
  // A path is the name of one file: "mods/." or "mods/" names the folder itself, and a file written
  // there would take the folder's place.
  if (last_dropped) return unsafe();
  if (components.size() == 1 && is_owned_folder(components.front())) return unsafe();
  // The temporary folder is the downloads' own; nothing the page names goes into it.
  if (components.front() == kTempFolder) return unsafe();
  return components;
}

Result<std::filesystem::path> safe_join(const std::filesystem::path& base, std::string_view relative) {
  auto components = VTRY(relative_components(relative));
  std::filesystem::path joined = base;
  for (const auto& name : components) joined /= name;
  return joined;
}

}  // namespace vantor::instance
