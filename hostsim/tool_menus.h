// The host's files for plug-ins: finding a file in the working or the host directory, and the
// tool menus that plug-ins write and load, checked against the menu layout.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "journal.h"

namespace hostsim {

// Where a file of that name is: the name itself when it has a directory part, else in the
// working directory (as a full path), then in host_dir. Empty when found nowhere.
std::string LocateHostFile(const std::string& name, const std::string& host_dir);

// One item of a tool menu: "*Label COMMAND", then its input lines up to the next item. Every
// empty line after an item line only separates items: the built-in menus put empty lines
// between an item and its input as well as after it, and each item does what its name says
// only when none of them is taken for an answer.
struct ToolMenuItem {
  std::string label, command;
  std::vector<std::string> input;
  // The item as a command script: its command and its input, one a line.
  std::string Script() const;
};

// A tool menu text as read: its title (from the last "#TITLE " line), its items, and the first
// way in which it departs from the menu layout (four empty lines, "#GEOMETRY X Y W H",
// "#TITLE WORD", an empty line, "*Label COMMAND" items, line feeds only) as "line N: what",
// empty when it follows it. A menu that departs from it is still read as far as it goes.
struct ToolMenu {
  std::string title;
  std::vector<ToolMenuItem> items;
  std::string problem;
};
ToolMenu ParseToolMenu(const std::string& text);

// A command MENU:LABEL runs the item LABEL of the menu loaded last that has one: so a batch
// run, and the replay of a session of hostsim serve, run menu items.
constexpr const char kMenuItemPrefix[] = "MENU:";
constexpr size_t kMenuItemPrefixLength = sizeof kMenuItemPrefix - 1;

class ToolMenus {
 public:
  ToolMenus(const std::string& host_dir, Journal& journal) : host_dir_(host_dir), journal_(journal) {}
  // ads_fileexists_in_pwdorkvd: the full path, newly allocated, or null.
  char* Find(const char* name);
  // ads_save_tool: writes the file whole or not at all; 0 or -1.
  int Save(const char* name, const char* text);
  // ads_load_tool: reads and checks the menu; 0 or -1.
  int Load(const char* path);
  // The item of that label in the menu loaded last that has one; false when none has.
  bool FindItem(const std::string& label, ToolMenuItem* item) const;
  // Called with the path and the menu of every menu file that is loaded (a host that shows
  // menus).
  void SetShow(std::function<void(const std::string& path, const ToolMenu& menu)> show) { show_ = std::move(show); }

 private:
  const std::string& host_dir_;
  Journal& journal_;
  std::function<void(const std::string&, const ToolMenu&)> show_;
  std::vector<std::vector<ToolMenuItem>> loaded_;  // the items of every menu loaded, in order
};

}  // namespace hostsim
