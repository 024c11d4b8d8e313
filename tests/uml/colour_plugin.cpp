// A test plug-in for the stand-in host, which can change the current colour only at a plug-in's
// request: it registers two colour commands and then loads umlkit, whose init callback
// registers umlkit's commands beside them.
#include <dlfcn.h>

#include "korvane_c_exposed.h"

static void colour_red(void) { ads_set_entmke_color(1); }
static void colour_green(void) { ads_set_entmke_color(3); }

extern "C" void ads_init_callback(void) {
  ads_add_command_to_Korvane("TEST_COLOR_RED", colour_red);
  ads_add_command_to_Korvane("TEST_COLOR_GREEN", colour_green);
  void* umlkit = dlopen(UMLKIT_PATH, RTLD_NOW | RTLD_LOCAL);
  if (umlkit == nullptr) {
    ads_prompt(dlerror());
    return;
  }
  void (*init)(void) = (void (*)(void))dlsym(umlkit, "ads_init_callback");
  if (init != nullptr) init();
}
