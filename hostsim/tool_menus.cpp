/*
 * Finds host files by name and reads, writes and looks up tool menus. A menu's text is parsed line
 * by line into items, tolerating departures from the layout, of which the first is kept as a
 * message. Loading adds the items to a list that the label lookup searches from the newest menu
 * back, so a load must come before a lookup can succeed. Find, Save and Load each journal their
 * call with its result, on failure too.
 */
#include "tool_menus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

#include "fileio.h"
#include "plugin_values.h"
#include "textescape.h"

namespace hostsim {

namespace {

// stat() follows links, so a link to a regular file counts; a directory or a dangling link does
// not.
bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string LocateHostFile(const std::string& name, const std::string& host_dir) {
  if (name.empty()) return "";
  // A name with a slash is taken as it stands: a relative one stays relative, and host_dir is not
  // tried.
  if (name.find('/') != std::string::npos) return IsRegularFile(name) ? name : "";
  if (IsRegularFile(name)) {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) return std::string(cwd) + "/" + name;
    // Without the working directory's path (getcwd fails when it does not fit the buffer), the
    // bare name still opens the file from there.
    return name;
  }
  if (!host_dir.empty()) {
    const std::string p = host_dir + "/" + name;
    if (IsRegularFile(p)) return p;
  }
  return "";
}

ToolMenu ParseToolMenu(const std::string& text) {
  ToolMenu menu;
  // Keeps the first problem reported, so the two checks of the whole text below win over any found
  // line by line.
  auto note = [&](int line, const std::string& what) {
    if (menu.problem.empty()) menu.problem = "line " + std::to_string(line) + ": " + what;
  };
  if (text.find('\r') != std::string::npos) note(1, "carriage returns (lines must end with a line feed only)");
  if (!text.empty() && text.back() != '\n') note(1, "the text does not end with a line feed");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    const int n = (int)i + 1;
    if (l.rfind("#TITLE ", 0) == 0) menu.title = l.substr(7);
    if (!l.empty() && l[0] == '*') {
      const size_t blank = l.find(' ');
      // A blank at 1 means an empty label. The item is kept even when it is malformed, with an
      // empty command if there is no blank.
      if (blank == std::string::npos || blank == 1 || blank + 1 >= l.size())
        note(n, "an item needs a label and a command (\"*Label COMMAND\")");
      ToolMenuItem item;
      // For "*Line LINE" the blank is at 5: the label is the 4 characters from 1, the command
      // starts at 6.
      item.label = l.substr(1, blank == std::string::npos ? std::string::npos : blank - 1);
      if (blank != std::string::npos) item.command = l.substr(blank + 1);
      menu.items.push_back(std::move(item));
      continue;
    }
    if (!menu.items.empty()) menu.items.back().input.push_back(l);
    if (n <= 4) {
      if (!l.empty()) note(n, "the text must begin with four empty lines");
    } else if (n == 5) {
      int x, y, w, h;
      char tail;
      // The %c catches anything after the height: it makes the count 5. The prefix test is needed
      // because a blank in a scanf format also matches no space at all.
      if (sscanf(l.c_str(), "#GEOMETRY %d %d %d %d%c", &x, &y, &w, &h, &tail) != 4 || l.rfind("#GEOMETRY ", 0) != 0)
        note(n, "expected \"#GEOMETRY X Y WIDTH HEIGHT\"");
    } else if (n == 6) {
      if (l.rfind("#TITLE ", 0) != 0 || l.size() == 7 || l.find(' ', 7) != std::string::npos)
        note(n, "expected \"#TITLE WORD\"");
    } else if (menu.items.empty() && !l.empty()) {
      note(n, "only empty lines may come before the first item");
    }
  }
  if (lines.size() < 6) note((int)lines.size() + 1, "the text ends before its #GEOMETRY and #TITLE lines");
  // Empty lines only separate items (see ToolMenuItem).
  for (ToolMenuItem& item : menu.items)
    item.input.erase(std::remove(item.input.begin(), item.input.end(), std::string()), item.input.end());
  return menu;
}

std::string ToolMenuItem::Script() const {
  std::string s = command + "\n";
  for (const std::string& line : input) s += line + "\n";
  return s;
}

// Labels must match exactly, case included. Within one menu the first match wins; *item is left
// untouched when nothing matches.
bool ToolMenus::FindItem(const std::string& label, ToolMenuItem* item) const {
  for (auto menu = loaded_.rbegin(); menu != loaded_.rend(); ++menu)
    for (const ToolMenuItem& i : *menu)
      if (i.label == label) {
        *item = i;
        return true;
      }
  return false;
}

char* ToolMenus::Find(const char* name) {
  const std::string path = LocateHostFile(name ? name : "", host_dir_);
  char* ret = path.empty() ? nullptr : NewText(path);
  journal_.Call("ads_fileexists_in_pwdorkvd", {JsonText(name)}, {{"ret", JsonText(ret)}});
  return ret;
}

int ToolMenus::Save(const char* name, const char* text) {
  std::string problem;
  bool ok = false;
  if (name == nullptr || text == nullptr) problem = "no file name or no text";
  else if (WriteOutputFile(name, text, &problem)) ok = true;
  else problem = std::string(name) + " " + problem;
  journal_.Call("ads_save_tool", {JsonText(name), JsonText(text)}, {{"ret", ok ? 0 : -1}});
  if (!ok) journal_.Warn("ads_save_tool: " + problem);
  return ok ? 0 : -1;
}

int ToolMenus::Load(const char* path) {
  std::string text, unreadable;
  const bool ok = path != nullptr && ReadRegularFile(path, &text, &unreadable);
  const ToolMenu menu = ok ? ParseToolMenu(text) : ToolMenu{};
  const int items = (int)menu.items.size();
  Fields fields{{"ret", ok ? 0 : -1}};
  if (ok) fields.insert(fields.end(), {{"title", JsonText(menu.title)}, {"items", items}, {"bytes", text.size()}});
  journal_.Call("ads_load_tool", {JsonText(path)}, fields);
  if (!ok) {
    journal_.Warn("ads_load_tool: cannot read the tool menu file " + std::string(path ? path : "(null)"));
    return -1;
  }
  // A departure from the layout is just a warning: the menu is still loaded and the result is 0.
  if (!menu.problem.empty())
    journal_.Warn("tool menu " + std::string(path) + " does not follow the format: " + menu.problem);
  printf("Tool menu %s (%d items) from %s\n", EscapeControlBytes(menu.title).c_str(), items, EscapeControlBytes(path).c_str());
  // Stored before show_ runs, so the callback can already find the new items.
  loaded_.push_back(menu.items);
  if (show_) show_(path, menu);
  return 0;
}

}  // namespace hostsim
