/* A plug-in for the browser host's tests of a child that does not answer: SPIN keeps the
 * processor busy for ever, and the save callback waits while a file "hold-save" is in the
 * working directory (it makes "save-held" first, so that a test knows that it waits). */
#include <fcntl.h>
#include <unistd.h>

#include "korvane_c_exposed.h"

static void draw_line(void) {
  ads_point a = {0, 0, 0}, b = {40, 20, 0};
  ads_mkeLine(a, b);
}

static void spin(void) {
  volatile unsigned long n = 0;
  for (;;) ++n;
}

void ads_save_callback(void) {
  if (access("hold-save", F_OK) != 0) return;
  const int fd = open("save-held", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  for (int i = 0; i < 6000 && access("hold-save", F_OK) == 0; ++i) usleep(10000);
}

void ads_init_callback(void) {
  ads_add_command_to_Korvane("DRAW_LINE", draw_line);
  ads_add_command_to_Korvane("SPIN", spin);
}
