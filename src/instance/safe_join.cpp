#include "instance/safe_join.hpp"

namespace vantor::instance {

Result<std::vector<std::string>> relative_components(std::string_view relative) {
  if (relative.empty()) return error_text("empty path");
  auto unsafe = [&] { return error("unsafe path: {}", relative); };
  // A NUL would cut the path short at the system call, so "..\0x" would act as "..".
  if (relative.front() == '/' || relative.find('\0') != std::string_view::npos) return unsafe();
  std::vector<std::string> components;
  std::size_t start = 0;
  bool first = true;
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) slash = relative.size();
    std::string_view piece = relative.substr(start, slash - start);
    if (first && piece == ".") return unsafe();  // a leading "." stays a component of its own
    first = false;
    if (piece == "..") return unsafe();
    if (!piece.empty() && piece != ".") components.emplace_back(piece);
    start = slash + 1;
  }
  return components;
}

Result<std::filesystem::path> safe_join(const std::filesystem::path& base, std::string_view relative) {
  auto components = VTRY(relative_components(relative));
  std::filesystem::path joined = base;
  for (const auto& name : components) joined /= name;
  return joined;
}

}  // namespace vantor::instance
