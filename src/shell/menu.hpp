#pragma once
// The application menu: a model of submenus and items that the program builds once, installed as
// the GTK application's menu. In the frameless window it is not drawn; no item carries a GTK
// accelerator, so editing keys always reach the web view (the page handles its own shortcuts).

#include "lib/result.hpp"

#include <string>
#include <vector>

namespace vantor::shell {

enum class StandardItem {
  separator,
  about,
  services,
  hide,
  hide_others,
  show_all,
  quit,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  minimize,
  maximize,
  close_window,
};

struct MenuItem {
  bool custom = false;
  StandardItem standard = StandardItem::separator;  // !custom
  std::string id;           // custom: the program's id; standard: the shell's own
  std::string text;
  std::string accelerator;  // as written ("CmdOrCtrl+,"); recorded, never bound to a key
  bool enabled = true;
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

struct Menu {
  std::vector<Submenu> submenus;
};

struct MenuEvent {
  std::string id;
};

// A custom item; fails on an accelerator that cannot be read.
Result<MenuItem> custom_item(std::string id, std::string text, std::string accelerator);
// A predefined item with its standard text and behaviour.
MenuItem standard_item(StandardItem kind);

// The id a standard item's events carry ("std:copy", ...).
std::string standard_item_id(StandardItem kind);

}  // namespace vantor::shell
