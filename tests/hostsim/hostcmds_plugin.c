/* A plug-in for the tests of the host commands: it sends host command scripts, whole and in
 * part, loads a tool menu whose items name host commands, registers a command of its own
 * under a host command's name, and sends UNDO from inside a command. */
#include "korvane_c_exposed.h"

static const char menu_text[] =
    "\n\n\n\n#GEOMETRY 1 2 3 4\n#TITLE HC\n\n"
    "*Lines LINE\n\n0,0\n\n5,5\n\n\n"
    "*Hello TEXT\nHello\n\n"
    "*Own TXTBOX\n\n";

/* Whole scripts: two lines, and a text. */
static void hc_scripts(void) {
  ads_command("LINE\n0,0\n10,0\n10,10\n\n");
  ads_command("TEXT\nfrom a script\n2,3\n");
}

/* A script that gives only the first point: the user gives the rest. */
static void hc_partial(void) {
  static const ads_point start = {1, 1, 0};
  ads_command("LINE\n");
  ads_command_pnt2d(start);
}

/* A script whose second point is no point. */
static void hc_bad(void) { ads_command("LINE\n0,0\nnorth\n5,5\n\n"); }

static void hc_menu(void) {
  ads_save_tool("hc.mnu", menu_text);
  ads_load_tool("hc.mnu");
}

/* A line, then UNDO sent from inside the command, which the host does not run there. */
static void hc_undo(void) {
  ads_command("LINE\n0,0\n3,0\n\n");
  ads_command("UNDO\n");
}

/* The plug-in's own TXTBOX, which wins over the host's. */
static void hc_own_txtbox(void) { ads_prompt("the plug-in's TXTBOX"); }

void ads_init_callback(void) {
  ads_add_command_to_Korvane("HC_SCRIPTS", hc_scripts);
  ads_add_command_to_Korvane("HC_PARTIAL", hc_partial);
  ads_add_command_to_Korvane("HC_BAD", hc_bad);
  ads_add_command_to_Korvane("HC_MENU", hc_menu);
  ads_add_command_to_Korvane("TXTBOX", hc_own_txtbox);
  ads_add_command_to_Korvane("HC_UNDO", hc_undo);
}
