// The install-and-load procedure every plug-in uses for its tool menus.
#include "korvane_tool_menu.h"

#include <cstdlib>

#include "korvane_c_exposed.h"

extern "C" void korvane_install_and_load_tool(const char *file_name, const char *text) {
  char *path = ads_fileexists_in_pwdorkvd(file_name);
  if (path == nullptr) {
    ads_save_tool(file_name, text);
    ads_strcpy_malloc(&path, file_name);
  }
  ads_load_tool(path);
  free(path);
}
