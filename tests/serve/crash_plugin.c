/* A plug-in for the browser host's tests: one command draws a line, the others end the
 * process that runs them, as a faulty plug-in would. */
#include <signal.h>
#include <stdlib.h>

#include "korvane_c_exposed.h"

static void draw_line(void) {
  ads_point a = {0, 0, 0}, b = {40, 20, 0};
  ads_mkeLine(a, b);
}

static void crash_abort(void) { abort(); }

static void crash_exit(void) {
  ads_prompt("Leaving with status 7.");
  exit(7);
}

static void crash_segv(void) { raise(SIGSEGV); }

void ads_init_callback(void) {
  ads_add_command_to_Korvane("DRAW_LINE", draw_line);
  ads_add_command_to_Korvane("CRASH_ABORT", crash_abort);
  ads_add_command_to_Korvane("CRASH_EXIT", crash_exit);
  ads_add_command_to_Korvane("CRASH_SEGV", crash_segv);
}
