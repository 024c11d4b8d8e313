/* A plug-in for the stand-in host's own tests, written in C against the host header. Each
 * exported function exercises one area of the host; it has no ads_init_callback, so the
 * tests call the functions by their exported names. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "korvane_c_exposed.h"

static double *probe_start;

/* Every kind of input request, each answer shown and released. */
void probe_inputs(void) {
  int eight = 8;
  double half = 0.5;
  char line[200];
  int *i = ads_get_int(&eight, "Count:");
  double *d = ads_get_double(&half, "Size:");
  char *s = ads_get_string("Title", "Name:");
  char *k = ads_get_kword("Layout:", "HORIZONTAL", "VERTICAL", (const char *)0);
  double *p = ads_get_point2D(0, "Where:");
  snprintf(line, sizeof line, "got %d %g %s %s %g,%g", i ? *i : -1, d ? *d : -1.0, s ? s : "-", k ? k : "-",
           p ? p[0] : -1.0, p ? p[1] : -1.0);
  ads_prompt(line);
  free(i);
  free(d);
  free(s);
  free(k);
  free(p);
}

/* The preview callback: a line from the first point to the cursor. */
void probe_follow(ads_point cursor);
void probe_follow(ads_point cursor) { ads_xorViewLine(probe_start, cursor); }

/* Two points under a rubber band; the line is made once the second point is given. */
void probe_rubber(void) {
  double *end;
  probe_start = ads_get_point2D(0, "First:");
  if (!probe_start) {
    ads_prompt("Command aborted.");
    return;
  }
  ads_create_rubberband_context(probe_follow);
  end = ads_get_point2D_rb(probe_start, "Second:");
  if (!end) {
    free(probe_start);
    ads_prompt("Command aborted.");
    return;
  }
  ads_mkeLine(probe_start, end);
  ads_free_rubberband_context();
  free(probe_start);
  free(end);
}

/* A set of a line, a trace and a solid along the x axis, moved onto (5,5), turned a quarter
 * turn, coloured and frozen; then a second set that is freed without being frozen. */
void probe_selset(void) {
  ads_point a, b, c, origin, target;
  SelSet *set = ads_create_SelSet();
  SelSet *other;
  ads_pset(a, 0, 0);
  ads_pset(b, 10, 0);
  ads_pset(c, 10, 2);
  ads_pset(origin, 0, 0);
  ads_pset(target, 5, 5);
  ads_ssadd_SelSet(set, ads_createLine(a, b));
  ads_ssadd_SelSet(set, ads_createTrace(a, b, 1.0));
  ads_ssadd_SelSet(set, ads_createSolid(a, b, c));
  ads_move_SelSet(set, origin, target);
  ads_rotate_SelSet(set, target, ads_rad(90));
  ads_setcolor_SelSet(set, 3);
  ads_setlayer_SelSet(set, 2);
  ads_freeze_SelSet(set);
  ads_free_SelSet(set);

  other = ads_create_SelSet();
  ads_ssadd_SelSet(other, ads_createLine(b, c));
  ads_xorview_SelSet(other);
  ads_free_SelSet(other);
}

/* A frozen set whose line a script erases; the set is then moved, turned, coloured and freed. */
void probe_erased_in_set(void) {
  ads_point a, b;
  SelSet *set = ads_create_SelSet();
  ads_pset(a, 0, 0);
  ads_pset(b, 1, 1);
  ads_ssadd_SelSet(set, ads_createLine(a, b));
  ads_ssadd_SelSet(set, ads_createLine(b, a));
  ads_freeze_SelSet(set);
  ads_command("ERASE\n");
  ads_command_ent(ads_entlast());
  ads_command_nil();
  ads_move_SelSet(set, a, b);
  ads_rotate_SelSet(set, b, ads_rad(90));
  ads_setcolor_SelSet(set, 4);
  ads_free_SelSet(set);
}

/* Leaves a set unfreed and an entity outside the drawing. */
void probe_leaky(void) {
  ads_point a, b;
  ads_pset(a, 0, 0);
  ads_pset(b, 1, 1);
  ads_ssadd_SelSet(ads_create_SelSet(), ads_createLine(a, b));
  ads_createLine(b, a);
}

/* One entity of every type, for the drawing files. */
void probe_shapes(void) {
  ads_point a, b, c;
  SelSet *set;
  ads_pset(a, 0, 0);
  ads_pset(b, 100, 0);
  ads_mkeLine(a, b);
  ads_pset(a, 10, 20);
  ads_mkeText(a, 5, "Left", 0.0, 1.0);
  ads_pset(a, 50, 40);
  ads_mkeTextCen(a, 4, "Middle", 0.0, 1.0);
  ads_pset(a, 0, 60);
  ads_pset(b, 80, 60);
  ads_mkeTraceP(a, b, 4, 5, 1);
  ads_pset(a, 60, 20);
  ads_set_entmke_color(2);
  ads_pie_slicep(a, 15, 0, ads_rad(90));
  ads_pset(a, 0, 80);
  ads_pset(b, 20, 80);
  ads_pset(c, 10, 95);
  set = ads_create_SelSet();
  ads_ssadd_SelSet(set, ads_createSolid(a, b, c));
  ads_freeze_SelSet(set);
  ads_free_SelSet(set);
}

/* Host command scripts: a colour change, two traces, and one of them erased. */
void probe_scripts(void) {
  DwgObj first, second;
  ads_command("COLOR\nMAGENTA\n");
  ads_command("TRACE\n0.2\n1,1\n-1,-1\nNil\n");
  first = ads_entlast();
  ads_command("TRACE\n0.2\n-1,1\n1,-1\nNil\n");
  second = ads_entlast();
  ads_command("ERASE\n");
  ads_command_ent(first);
  ads_command_nil();
  (void)second;
}

/* The icon menu of test.slb; shows the pick. */
void probe_icon(void) {
  char line[100];
  const char *pick = ads_displ_mod_slb_icon_menu("3x3", "test.slb", "Pick one");
  snprintf(line, sizeof line, "picked %s", pick ? pick : "nothing");
  ads_prompt(line);
}

/* A tool menu written where it cannot go, then where it can; shows both results. */
void probe_save_tool(void) {
  char line[60];
  const char *menu = "\n\n\n\n#GEOMETRY 1 2 3 4\n#TITLE T\n\n*A B\n";
  int missing = ads_save_tool("missing/t.mnu", menu);
  int here = ads_save_tool("t.mnu", menu);
  snprintf(line, sizeof line, "saved %d %d", missing, here);
  ads_prompt(line);
}

/* A pause through the host's sleep. */
void probe_sleep(void) { sleep(3); }

/* Geometry helpers and the millimetre conversion, shown as one line. */
void probe_geometry(void) {
  ads_point a, b, m, p;
  char line[200];
  ads_pset(a, 1, 1);
  ads_pset(b, 4, 5);
  ads_midpoint(a, b, m);
  ads_polar(p, a, ads_rad(90), 2);
  snprintf(line, sizeof line, "dist %g angle %g same %g mid %g,%g polar %g,%g mm %g", ads_dist(a, b),
           ads_angle(b, a), ads_angle(a, a), m[0], m[1], p[0], p[1], ads_get_length_in_mm(10));
  ads_prompt(line);
}

/* Entity selection: shows the entity chosen. */
void probe_entity(void) {
  char line[60];
  snprintf(line, sizeof line, "entity %d", ads_get_entity("Select:"));
  ads_prompt(line);
}

/* A text of the answer's words, as the drawing files must carry it. */
void probe_text(void) {
  ads_point at;
  char *text = ads_get_string(0, "Text:");
  if (!text) return;
  ads_pset(at, 0, 0);
  ads_mkeText(at, 5, text, 0.0, 1.0);
  free(text);
}

/* Entities of numbers no drawing can hold, between two that it can: a line to 1e308, a pie
 * slice of an infinite radius, a solid of a set with a corner at NaN, and a text of 1e300
 * height; each call's result is shown. */
void probe_huge(void) {
  ads_point a, b, c;
  SelSet *set;
  char line[120];
  DwgObj huge_line, pie, solid, text;
  ads_pset(a, 0, 0);
  ads_pset(b, 10, 10);
  ads_mkeLine(a, b);
  ads_pset(b, 1e308, 0);
  huge_line = ads_mkeLine(a, b);
  pie = ads_pie_slicep(a, 1.0 / 0.0, 0, 1);
  ads_pset(c, 0.0 / 0.0, 1);
  solid = ads_createSolid(a, b, c);
  set = ads_create_SelSet();
  if (solid) ads_ssadd_SelSet(set, solid);
  ads_freeze_SelSet(set);
  ads_free_SelSet(set);
  text = ads_mkeText(a, 1e300, "tall", 0.0, 1.0);
  ads_pset(b, -10, 10);
  ads_mkeLine(a, b);
  snprintf(line, sizeof line, "made %d %d %d %d", huge_line, pie, solid, text);
  ads_prompt(line);
}

/* A set of one line moved by 1e308 and turned by NaN, then frozen: it stays where it was made. */
void probe_huge_move(void) {
  ads_point a, b, far;
  SelSet *set = ads_create_SelSet();
  ads_pset(a, 0, 0);
  ads_pset(b, 5, 0);
  ads_pset(far, 1e308, 0);
  ads_ssadd_SelSet(set, ads_createLine(a, b));
  ads_move_SelSet(set, a, far);
  ads_rotate_SelSet(set, a, 0.0 / 0.0);
  ads_freeze_SelSet(set);
  ads_free_SelSet(set);
}
