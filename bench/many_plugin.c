/* A plug-in for the browser host's benchmark: MANY_LINES fills the drawing with 10,000 lines
 * (a grid of short strokes), so that a preview is measured over a large drawing. */
#include "korvane_c_exposed.h"

static void many_lines(void) {
  for (int i = 0; i < 10000; ++i) {
    const double x = (i % 100) * 3.0, y = (i / 100) * 3.0;
    ads_point a = {x, y, 0}, b = {x + 2, y + 1, 0};
    ads_mkeLine(a, b);
  }
}

void ads_init_callback(void) { ads_add_command_to_Korvane("MANY_LINES", many_lines); }
