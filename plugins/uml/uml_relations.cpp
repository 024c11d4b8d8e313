// The relationship arrows of a class diagram: inheritance (a shaft and an outlined triangle)
// and association (an outlined diamond, a line and two multiplicity texts).
#include <cstdlib>
#include <cstring>

#include "umlkit.h"

extern "C" {

double* local_arrow_start_p = nullptr;
char local_text_at_arrow_begin[100] = "";
char local_text_at_arrow_end[100] = "";

}  // extern "C"

static void draw_line(const double* a, const double* b, int is_xor) {
  if (is_xor)
    ads_xorViewLine(a, b);
  else
    ads_mkeLine(a, b);
}

// Copies text into one of the 100-byte multiplicity areas, cut at 99 characters.
static void set_arrow_text(char* area, const char* text) {
  strncpy(area, text, 99);
  area[99] = '\0';
}

extern "C" {

void uml_abort_with_start_point(void) {
  free(local_arrow_start_p);
  local_arrow_start_p = nullptr;
  ads_prompt("Command aborted.");
}

// Asks for the first point into local_arrow_start_p, installs the preview and asks for the
// second point. Returns the second point, or null once "Command aborted." was shown, with
// nothing left allocated. A cancel of the second point also ends the host's rubber-band context.
static double* ask_arrow_points(const char* first_prompt, ads_rubberband_fn preview,
                                const char* second_prompt) {
  local_arrow_start_p = ads_get_point2D(nullptr, first_prompt);
  if (local_arrow_start_p == nullptr) {
    ads_prompt("Command aborted.");
    return nullptr;
  }
  ads_create_rubberband_context(preview);
  double* end_point = ads_get_point2D_rb(local_arrow_start_p, second_prompt);
  if (end_point == nullptr) uml_abort_with_start_point();
  return end_point;
}

// After the arrow was drawn: removes the preview and releases both points.
static void end_arrow_command(double* end_point) {
  ads_free_rubberband_context();
  free(local_arrow_start_p);
  local_arrow_start_p = nullptr;
  free(end_point);
}

// S = local_arrow_start_p (base class), P = the derived class point. The triangle's base runs
// through P at right angles to the arrow; its apex points back toward S.
void draw_uml_big_arrow_gen(const double* in_pointer_wcs_location, int is_xor) {
  const double* P = in_pointer_wcs_location;
  double a = ads_angle(P, local_arrow_start_p);
  ads_point trk_vrtx, trk_fndt_1, trk_fndt_2;
  ads_polar(trk_vrtx, P, a, ads_get_length_in_mm(15));
  ads_polar(trk_fndt_1, P, a - ads_rad(90), ads_get_length_in_mm(7.5));
  ads_polar(trk_fndt_2, P, a + ads_rad(90), ads_get_length_in_mm(7.5));
  draw_line(local_arrow_start_p, trk_vrtx, is_xor);
  draw_line(trk_vrtx, trk_fndt_1, is_xor);
  draw_line(trk_vrtx, trk_fndt_2, is_xor);
  draw_line(trk_fndt_1, trk_fndt_2, is_xor);
}

void draw_uml_big_arrow(ads_point in_pointer_wcs_location) {
  draw_uml_big_arrow_gen(in_pointer_wcs_location, 1);
}

void uml_incheritance_arrow(void) {
  double* end_point = ask_arrow_points("Enter the BASE CLASS point:", draw_uml_big_arrow,
                                       "Enter the DERIVED CLASS point:");
  if (end_point == nullptr) return;
  draw_uml_big_arrow_gen(end_point, 0);
  end_arrow_command(end_point);
}

// p1 = local_arrow_start_p (owner), p4 = the linked object point. The diamond sits at p1 along
// the arrow; both texts go on the side a - 90 degrees. The preview draws the lines only.
void draw_one_to_one_has_gen(const double* in_pointer_wcs_location, int is_xor) {
  ads_point p1, p2, p3, p4, p5, p6;
  ads_pcopy(p1, local_arrow_start_p);
  ads_pcopy(p4, in_pointer_wcs_location);
  double a = ads_angle(p1, p4);
  double quarter = ads_rad(90);
  ads_polar(p2, p1, a, ads_get_length_in_mm(14) / 2);
  ads_polar(p3, p1, a, ads_get_length_in_mm(14));
  ads_polar(p5, p2, a - quarter, ads_get_length_in_mm(10) / 2);
  ads_polar(p6, p2, a + quarter, ads_get_length_in_mm(10) / 2);
  draw_line(p1, p6, is_xor);
  draw_line(p6, p3, is_xor);
  draw_line(p3, p5, is_xor);
  draw_line(p5, p1, is_xor);
  draw_line(p3, p4, is_xor);
  if (is_xor) return;

  ads_point pt1, pt2_tmp, pt2;
  ads_polar(pt1, p3, a - quarter, ads_get_length_in_mm(14) / 2);
  ads_polar(pt2_tmp, p4, a + ads_rad(180), ads_get_length_in_mm(14) / 2);
  ads_polar(pt2, pt2_tmp, a - quarter, ads_get_length_in_mm(14) / 2);
  ads_mkeText(pt1, ads_get_length_in_mm(5), local_text_at_arrow_begin, 0.0, 1.0);
  ads_mkeText(pt2, ads_get_length_in_mm(5), local_text_at_arrow_end, 0.0, 1.0);
}

void draw_one_to_one_has_xor(ads_point in_pointer_wcs_location) {
  draw_one_to_one_has_gen(in_pointer_wcs_location, 1);
}

void uml_has_arrow_generic(const char* in_start_string, const char* in_end_string) {
  double* end_point = ask_arrow_points("Enter owner object point:", draw_one_to_one_has_xor,
                                       "Enter linked object point:");
  if (end_point == nullptr) return;
  // Taken only now, so a cancelled command leaves the texts of the last arrow drawn.
  set_arrow_text(local_text_at_arrow_begin, in_start_string);
  set_arrow_text(local_text_at_arrow_end, in_end_string);
  draw_one_to_one_has_gen(end_point, 0);
  end_arrow_command(end_point);
}

void uml_one_to_one_has_arrow(void) { uml_has_arrow_generic("1", "1"); }
void uml_one_to_many_has_arrow(void) { uml_has_arrow_generic("1", "*"); }
void uml_optional_has_arrow(void) { uml_has_arrow_generic("0..1", "1"); }
void uml_optionalm_arrow(void) { uml_has_arrow_generic("0..1", "*"); }

}  // extern "C"
