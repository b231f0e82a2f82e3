#include "shell/menu.hpp"

#include "lib/text.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace vantor::shell {

namespace {

struct StandardInfo {
  StandardItem kind;
  const char* id;
  const char* text;
};

constexpr std::array kStandard{
    StandardInfo{StandardItem::separator, "separator", ""},
    StandardInfo{StandardItem::about, "about", "About"},
    StandardInfo{StandardItem::services, "services", "Services"},
    StandardInfo{StandardItem::hide, "hide", "Hide"},
    StandardInfo{StandardItem::hide_others, "hide_others", "Hide Others"},
    StandardInfo{StandardItem::show_all, "show_all", "Show All"},
    StandardInfo{StandardItem::quit, "quit", "Quit"},
    StandardInfo{StandardItem::undo, "undo", "Undo"},
    StandardInfo{StandardItem::redo, "redo", "Redo"},
    StandardInfo{StandardItem::cut, "cut", "Cut"},
    StandardInfo{StandardItem::copy, "copy", "Copy"},
    StandardInfo{StandardItem::paste, "paste", "Paste"},
    StandardInfo{StandardItem::select_all, "select_all", "Select All"},
    StandardInfo{StandardItem::minimize, "minimize", "Minimize"},
    StandardInfo{StandardItem::maximize, "maximize", "Maximize"},
    StandardInfo{StandardItem::close_window, "close_window", "Close Window"},
};

const StandardInfo& info(StandardItem kind) {
  return *std::find_if(kStandard.begin(), kStandard.end(), [&](const StandardInfo& i) { return i.kind == kind; });
}

// "Modifier+...+Key": known modifiers, then one key (a single character or a named key).
bool valid_accelerator(const std::string& text) {
  static const std::array<std::string_view, 9> kModifiers{"cmdorctrl", "commandorcontrol", "ctrl", "control", "cmd",
                                                          "command", "super", "shift", "alt"};
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    // "+" itself can be the key: "Ctrl++".
    auto plus = text.find('+', start + 1 <= text.size() ? start + 1 : start);
    if (plus == std::string::npos || start >= text.size()) {
      parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, plus - start));
    start = plus + 1;
  }
  if (parts.empty() || parts.back().empty()) return false;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (std::find(kModifiers.begin(), kModifiers.end(), ascii_lower(parts[i])) == kModifiers.end()) return false;
  }
  const std::string& key = parts.back();
  return key.size() == 1 || std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c); });
}

}  // namespace

Result<MenuItem> custom_item(std::string id, std::string text, std::string accelerator) {
  if (!accelerator.empty() && !valid_accelerator(accelerator)) {
    return error("invalid accelerator `{}`", accelerator);
  }
  MenuItem item;
  item.custom = true;
  item.id = std::move(id);
  item.text = std::move(text);
  item.accelerator = std::move(accelerator);
  return item;
}

MenuItem standard_item(StandardItem kind) {
  MenuItem item;
  item.standard = kind;
  item.id = standard_item_id(kind);
  item.text = info(kind).text;
  return item;
}

std::string standard_item_id(StandardItem kind) { return std::string("std:") + info(kind).id; }

}  // namespace vantor::shell
