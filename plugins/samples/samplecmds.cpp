// Sample commands of the Korvane host interface: a bar chart, a pulsing zoom, a cross drawn
// and erased through host command scripts, concentric offsets, a pie chart and a logo panel.
//
// Built twice from this one file. Plainly it is the samplecmds plug-in with six commands.
// With SAMPLECMDS_MINI defined it is the earlier two-command form (BARCHART and PULSEZOOM),
// delivered as a relocatable object; its bar chart asks its questions in another order and
// stacks vertical bars upwards, and its zoom pulses longer.
//
// The module uses only the C library and the host's ads_* functions (no C++ runtime), so the
// object form links into any host or test program without extra libraries.

#include <korvane_c_exposed.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

const char kAborted[] = "Command aborted.";

// Frees any number of host values; null entries are skipped, so a cancel path can release
// everything it has collected so far in one call.
void release(void *a, void *b = nullptr, void *c = nullptr, void *d = nullptr,
             void *e = nullptr) {
  free(a);
  free(b);
  free(c);
  free(d);
  free(e);
}

// Shows "Command aborted." and releases what the command holds.
void abort_command(void *a = nullptr, void *b = nullptr, void *c = nullptr,
                   void *d = nullptr, void *e = nullptr) {
  ads_prompt(kAborted);
  release(a, b, c, d, e);
}

#ifndef SAMPLECMDS_MINI
// Sends one TRACE command of width 0.2 from a to b and returns the trace it made. The script
// is sized for the coordinates at hand: six decimals of a large value run to hundreds of
// digits. Returns 0, having made nothing, when there is no memory for the script.
DwgObj send_trace_script(const ads_point a, const ads_point b) {
  const char *format = "TRACE\n0.2\n%lf,%lf\n%lf,%lf\nNil\n";
  const int length = snprintf(nullptr, 0, format, a[0], a[1], b[0], b[1]);
  char *script = length < 0 ? nullptr : static_cast<char *>(malloc((size_t)length + 1));
  if (!script) return 0;
  snprintf(script, (size_t)length + 1, format, a[0], a[1], b[0], b[1]);
  ads_command(script);
  free(script);
  return ads_entlast();
}
#endif

#ifdef SAMPLECMDS_MINI
const int kPulsePasses = 4;
const unsigned kPulsePause = 3;  // seconds after each zoom step
#else
const int kPulsePasses = 2;
const unsigned kPulsePause = 1;
#endif

}  // namespace

extern "C" {

// BARCHART: a row of touching traces, one per bar, alternating colours 5 and 6, and a
// centred title under the chart.
void sample_new_command(void) {
  ads_prompt("Barchart drafting command.");

  const int default_count = 8;
#ifdef SAMPLECMDS_MINI
  char *layout = ads_get_kword("What type of barchart you want to create:", "HORIZONTAL",
                               "VERTICAL", (const char *)nullptr);
  if (!layout) return abort_command();
  int *count = ads_get_int(&default_count, "Enter Number of Bars:");
  if (!count) return abort_command(layout);
#else
  int *count = ads_get_int(&default_count, "Enter Number of Bars:");
  if (!count) return abort_command();
  char *layout = ads_get_kword("What type of barchart you want to create:", "HORIZONTAL",
                               "VERTICAL", (const char *)nullptr);
  if (!layout) return abort_command(count);
#endif
  const bool horizontal = strcmp(layout, "HORIZONTAL") == 0;

  double *start = ads_get_point2D(nullptr, "Bar chart start point:");
  if (!start) return abort_command(count, layout);

#ifdef SAMPLECMDS_MINI
  const char *spacing_prompt = "Distance along X axis:";
#else
  const char *spacing_prompt = horizontal ? "Distance along X axis:" : "Distance along Y axis:";
#endif
  double *spacing = nullptr;
  for (int attempt = 0; attempt < 3 && !spacing; ++attempt)
    spacing = ads_get_double(nullptr, spacing_prompt);
  if (!spacing) return abort_command(count, layout, start);
  const double d = *spacing;

  // Vertical bars grow to the right from bases that step down the y axis (upwards in the
  // earlier form); horizontal bars grow upwards from bases along the x axis.
#ifdef SAMPLECMDS_MINI
  const double vertical_step_degrees = 90.0;
#else
  const double vertical_step_degrees = -90.0;
#endif
  ads_point base = {0.0, 0.0, 0.0};
  for (int i = 0; i < *count; ++i) {
    double *height = ads_get_double(nullptr, "Bar height:");
    if (!height) return abort_command(count, layout, start, spacing);
    ads_point top;
    if (horizontal) {
      ads_polar(base, start, 0.0, i * d);
      ads_polar(top, base, ads_rad(90.0), *height);
    } else {
      ads_polar(base, start, ads_rad(vertical_step_degrees), i * d);
      ads_polar(top, base, 0.0, *height);
    }
    free(height);
    ads_mkeTraceP(base, top, d, i % 2 == 0 ? 5 : 6, ads_get_entmke_layer());
  }

  // Without a bar there is no last base to place a title by: the empty chart ends here.
  if (*count < 1) return release(count, layout, start, spacing);

  ads_prompt("Barchart has been created. ");
  ads_prompt("Ok.");

  char *title = ads_get_string("Bar Chart", "Enter bar chart title ");
  if (!title) return abort_command(count, layout, start, spacing);

  ads_point title_point;
#ifdef SAMPLECMDS_MINI
  if (horizontal) {
    ads_point middle;
    ads_midpoint(start, base, middle);
    ads_polar(title_point, middle, ads_rad(90.0), -0.4);
  } else {
    ads_point below;
    ads_pcopy(below, base);
    ads_polar(title_point, below, ads_rad(90.0), -0.4);
  }
#else
  ads_point middle;
  ads_midpoint(start, base, middle);
  if (horizontal)
    ads_polar(title_point, middle, ads_rad(90.0), -0.4);
  else
    ads_polar(title_point, middle, ads_rad(-90.0), d - 0.4);
#endif
  ads_mkeTextCen(title_point, 0.2, title, 0.0, 1.0);

  release(count, layout, start, spacing, title);
}

// PULSEZOOM: zooms out and back in, in four steps each way, pausing after every step.
void yetanother_sample_new_cmd(void) {
  for (int pass = 0; pass < kPulsePasses; ++pass) {
    for (int step = 0; step < 4; ++step) {
      ads_zoomscale(0.8);
      sleep(kPulsePause);
    }
    for (int step = 0; step < 4; ++step) {
      ads_zoomscale(1.2);
      sleep(kPulsePause);
    }
  }
}

#ifndef SAMPLECMDS_MINI

// CMD: a magenta cross of two traces made with the host's TRACE command, shown until the
// user goes on, then erased.
void yetanother_cmd_func(void) {
  ads_prompt("This command draws a simple cross.");
  double *center = ads_get_point2D(nullptr, "Enter cross center:");
  if (!center) return abort_command();

  ads_point a, b, c, d;
  ads_polar(a, center, ads_rad(45.0), 2.0);
  ads_polar(b, center, ads_rad(135.0), 2.0);
  ads_polar(c, center, ads_rad(225.0), 2.0);
  ads_polar(d, center, ads_rad(315.0), 2.0);
  free(center);

  ads_command("COLOR\nMAGENTA\n");
  DwgObj first = send_trace_script(a, c);
  DwgObj second = first ? send_trace_script(b, d) : 0;
  if (!second) {
    ads_prompt("Not enough memory for the cross.");
    if (first) {
      ads_command("ERASE\n");
      ads_command_ent(first);
      ads_command_nil();
    }
    return;
  }

  // Any answer, a cancel included, only means "go on".
  free(ads_get_string(nullptr, "Press to continue ..."));

  ads_command("ERASE\n");
  ads_command_ent(first);
  ads_command_ent(second);
  ads_command_nil();
}

// OFFS: offsets the chosen entity through six points along the x axis, 2 apart.
void concentric_offset(void) {
  DwgObj entity = ads_get_entity("Select offsetable entity.");
  if (!entity) return abort_command();

  ads_command("OFFSET\nTHROUGH\n");
  ads_point origin, through;
  ads_pset(origin, 0.0, 0.0);
  for (int i = 0; i <= 5; ++i) {
    ads_command_ent(entity);
    ads_polar(through, origin, 0.0, 2.0 * i);
    ads_command_pnt2d(through);
  }
  ads_command_nil();
}

// PIECHART: slices of one circle in rotating colours, each taking the percentage the user
// gives, until the circle is full or every slice has its share.
void pie_chart_command(void) {
  ads_prompt("PIECHART Sample ZEVA application.");
  ads_prompt("   This command draws a pie sslice diagramm.");

  double *radius = ads_get_double(nullptr, "Enter radius of the pie:");
  if (!radius) return abort_command();
  int *segments = ads_get_int(nullptr, "Enter Number of pie segments:");
  if (!segments) return abort_command(radius);
  int count = *segments;
  free(segments);
  if (count < 1) {
    ads_prompt("A pie chart needs at least 1 segment.");
    return release(radius);
  }
  // One share a slice and one spare; counted in size_t so the largest int does not overflow.
  double *shares = static_cast<double *>(malloc(((size_t)count + 1) * sizeof(double)));
  if (!shares) {
    ads_prompt("Not enough memory for that many pie segments.");
    return release(radius);
  }

  double *center = ads_get_point2D(nullptr, "Pie chart center point:");
  if (!center) return abort_command(radius, shares);

  double free_share = 100.0;
  for (int i = 0; i < count; ++i) {
    char prompt[96];
    snprintf(prompt, sizeof prompt,
             "Enter precentage of the pie allowed to the pieslise # %d:", i);
    double *answer = ads_get_double(nullptr, prompt);
    if (!answer) return abort_command(radius, shares, center);
    const double share = *answer;
    free(answer);
    if (share > free_share) {
      // The circle is full: this slice takes what is left and is the last one.
      shares[i] = free_share;
      count = i + 1;
      break;
    }
    shares[i] = share;
    free_share -= share;
  }

  ads_rotated_colors_init(6, 1, 3, 5, 6, 2, 4);
  const double radians_per_percent = 0.06283185307179587;  // 2 pi / 100
  double start_angle = 0.0;
  for (int i = 0; i < count; ++i) {
    ads_set_entmke_color(ads_rotated_colors_get());
    const double end_angle = start_angle + shares[i] * radians_per_percent;
    ads_pie_slicep(center, *radius, start_angle, end_angle);
    ads_rotated_colors_rotate();
    start_angle = end_angle;
  }
  ads_rotated_colors_free();

  release(radius, shares, center);
}

// HVLOGO: a panel of four product lines drawn on the screen only.
void hvlogo_command(void) {
  static const char *const lines[] = {
      "Korvane. CAD system for Linux OS.",
      "Korvane add-on tools, 2026.",
      "All rights reserved by the Korvane add-on tools authors.",
      "See the documentation that came with the tools to learn more.",
  };
  ads_gdi_setfont_Small();
  ads_gdi_setcolor_fixed(7);
  ads_gdi_bar(10, 10, 400, 120);
  ads_gdi_setcolor_fixed(3);
  int y = 35;
  for (const char *line : lines) {
    ads_gdi_moveto(20, y);
    ads_gdi_outtext(line);
    y += ads_gdi_textheight(line) + 5;
  }
}

#endif  // !SAMPLECMDS_MINI

void ads_init_callback(void) {
#ifdef SAMPLECMDS_MINI
  ads_add_command_to_Korvane("BARCHART", sample_new_command);
  ads_add_command_to_Korvane("PULSEZOOM", yetanother_sample_new_cmd);
  ads_prompt("BARCHART registered.");
#else
  static const struct {
    const char *name;
    ads_command_fn fn;
    const char *message;
  } commands[] = {
      {"BARCHART", sample_new_command, "BARCHART registered."},
      {"PULSEZOOM", yetanother_sample_new_cmd, "PULSEZOOM registered."},
      {"CMD", yetanother_cmd_func, "CMD registered."},
      {"OFFS", concentric_offset, "OFFS registered."},
      {"PIECHART", pie_chart_command, "PIECHART registered."},
      {"HVLOGO", hvlogo_command, "HVLOGO registered."},
  };
  for (const auto &command : commands) {
    ads_add_command_to_Korvane(command.name, command.fn);
    ads_prompt(command.message);
  }
#endif
}

void ads_save_callback(void) { ads_prompt("Executing save callback !"); }

void ads_exit_callback(void) { ads_prompt("Executing exit callback !"); }

}  // extern "C"
