// A test plug-in that loads umlkit into the stand-in host beside two commands of its own: one
// sets the host's current colour (which hostsim changes only at a plug-in's request) and one
// shows umlkit's multiplicity texts, which nothing else makes visible.
#include <dlfcn.h>

#include <string>

#include "korvane_c_exposed.h"
#include "korvane_paths.h"

static void* umlkit = nullptr;

static void colour_red(void) { ads_set_entmke_color(1); }
static void colour_green(void) { ads_set_entmke_color(3); }

// Shows "BEGIN|END", the two texts as umlkit holds them now.
static void show_texts(void) {
  const char* begin = (const char*)dlsym(umlkit, "local_text_at_arrow_begin");
  const char* end = (const char*)dlsym(umlkit, "local_text_at_arrow_end");
  if (begin == nullptr || end == nullptr) {
    ads_prompt("umlkit exports no multiplicity texts");
    return;
  }
  ads_prompt((std::string(begin) + "|" + end).c_str());
}

extern "C" void ads_init_callback(void) {
  ads_add_command_to_Korvane("TEST_COLOR_RED", colour_red);
  ads_add_command_to_Korvane("TEST_COLOR_GREEN", colour_green);
  ads_add_command_to_Korvane("TEST_SHOW_TEXTS", show_texts);
  umlkit = dlopen(korvane_paths::kUmlkitPlugin, RTLD_NOW | RTLD_LOCAL);
  if (umlkit == nullptr) {
    ads_prompt(dlerror());
    return;
  }
  void (*init)(void) = (void (*)(void))dlsym(umlkit, "ads_init_callback");
  if (init != nullptr) init();
}
