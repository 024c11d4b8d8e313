// Straight arrows of fixed shapes between two points: wide, thin and standard arrows, placed
// under a rubber band singly or chained in polyline mode, and the icon menu that picks one.
//
// A shape builder lays its arrow out from the origin along the positive x axis, as long as the
// distance between the two points; the placement moves the origin onto the first point and
// turns the x axis toward the second.
#include <cstdlib>
#include <cstring>

#include "umlkit.h"

extern "C" {

double local_size[2] = {0, 0};
uml_shape_builder local_object_generator_function = nullptr;

}  // extern "C"

namespace {

// The frame of one arrow: D the length, L the head size, W the width, all in drawing units.
struct ShapeFrame {
  double D, L, W;
};

ShapeFrame frame_for(const double* in_p_begin, const double* in_p_next) {
  return {ads_dist(in_p_begin, in_p_next), ads_get_length_in_mm(local_size[1]),
          ads_get_length_in_mm(local_size[0])};
}

void add_line(SelSet* set, const double* a, const double* b) {
  ads_ssadd_SelSet(set, ads_createLine(a, b));
}

void add_solid(SelSet* set, const double* a, const double* b, const double* c) {
  ads_ssadd_SelSet(set, ads_createSolid(a, b, c));
}

}  // namespace

extern "C" {

// A trace W wide up to the head, then a filled head L long and L wide.
SelSet* fat_arrow_size_x_getAsSelSet(const double* in_p_begin, const double* in_p_next) {
  ShapeFrame f = frame_for(in_p_begin, in_p_next);
  ads_point p_start, p_pred_end, p_pred_end_up, p_pred_end_down, p_end;
  ads_pset(p_start, 0, 0);
  ads_pset(p_pred_end, f.D - f.L, 0);
  ads_pset(p_pred_end_up, f.D - f.L, f.L / 2);
  ads_pset(p_pred_end_down, f.D - f.L, -f.L / 2);
  ads_pset(p_end, f.D, 0);
  SelSet* set = ads_create_SelSet();
  ads_ssadd_SelSet(set, ads_createTrace(p_start, p_pred_end, f.W));
  add_solid(set, p_pred_end_up, p_pred_end_down, p_end);
  return set;
}

// The closed outline of a shaft 2W wide and a head L long and L wide, in eight lines.
SelSet* fat_thin_arrow_getAsSelSet(const double* in_p_begin, const double* in_p_next) {
  ShapeFrame f = frame_for(in_p_begin, in_p_next);
  ads_point p_start, p_start_m1, p_start_p1, p_pred_end_m1, p_pred_end_p1, p_pred_end_up,
      p_pred_end_down, p_end;
  ads_pset(p_start, 0, 0);
  ads_pset(p_start_m1, 0, -f.W);
  ads_pset(p_start_p1, 0, f.W);
  ads_pset(p_pred_end_m1, f.D - f.L, -f.W);
  ads_pset(p_pred_end_p1, f.D - f.L, f.W);
  ads_pset(p_pred_end_up, f.D - f.L, f.L / 2);
  ads_pset(p_pred_end_down, f.D - f.L, -f.L / 2);
  ads_pset(p_end, f.D, 0);
  SelSet* set = ads_create_SelSet();
  add_line(set, p_start, p_start_m1);
  add_line(set, p_start_m1, p_pred_end_m1);
  add_line(set, p_pred_end_p1, p_start_p1);
  add_line(set, p_start_p1, p_start);
  add_line(set, p_pred_end_up, p_pred_end_p1);
  add_line(set, p_pred_end_down, p_pred_end_m1);
  add_line(set, p_pred_end_down, p_end);
  add_line(set, p_end, p_pred_end_up);
  return set;
}

}  // extern "C"

namespace {

// Both standard arrows: a shaft that stops at the head's base, and a head L long and 2W wide,
// outlined in three lines or filled as one solid.
SelSet* std_arrow(const double* in_p_begin, const double* in_p_next, bool filled) {
  ShapeFrame f = frame_for(in_p_begin, in_p_next);
  ads_point p_start, p_pred_end, p_pred_end_m1, p_pred_end_p1, p_end;
  ads_pset(p_start, 0, 0);
  ads_pset(p_pred_end, f.D - f.L, 0);
  ads_pset(p_pred_end_m1, f.D - f.L, -f.W);
  ads_pset(p_pred_end_p1, f.D - f.L, f.W);
  ads_pset(p_end, f.D, 0);
  SelSet* set = ads_create_SelSet();
  add_line(set, p_start, p_pred_end);
  if (filled) {
    add_solid(set, p_pred_end_m1, p_pred_end_p1, p_end);
  } else {
    add_line(set, p_pred_end_m1, p_pred_end_p1);
    add_line(set, p_pred_end_p1, p_end);
    add_line(set, p_end, p_pred_end_m1);
  }
  return set;
}

}  // namespace

extern "C" {

SelSet* std_arrow_nofill_getAsSelSet(const double* in_p_begin, const double* in_p_next) {
  return std_arrow(in_p_begin, in_p_next, false);
}

SelSet* std_arrow_fill_getAsSelSet(const double* in_p_begin, const double* in_p_next) {
  return std_arrow(in_p_begin, in_p_next, true);
}

}  // extern "C"

// The arrow of the running command from the first point to in_drag_point, built anew, moved
// and turned into place; the caller releases the set.
static SelSet* placed_arrow(const double* in_drag_point) {
  ads_point bp;
  ads_pset(bp, 0, 0);
  SelSet* tmp = local_object_generator_function(local_arrow_start_p, in_drag_point);
  ads_move_SelSet(tmp, bp, local_arrow_start_p);
  ads_rotate_SelSet(tmp, local_arrow_start_p, ads_angle(local_arrow_start_p, in_drag_point));
  return tmp;
}

// The rubber-band callback: shows the arrow up to the cursor as preview graphics only.
static void generic_xorview_function(ads_point in_drag_point) {
  SelSet* tmp = placed_arrow(in_drag_point);
  ads_xorview_SelSet(tmp);
  ads_free_SelSet(tmp);
}

// Places the arrow for good, in the colour and layer current at this moment.
static void generic_freeze_function(const double* in_drag_point) {
  SelSet* tmp = placed_arrow(in_drag_point);
  ads_setcolor_SelSet(tmp, ads_get_entmke_color());
  ads_setlayer_SelSet(tmp, ads_get_entmke_layer());
  ads_freeze_SelSet(tmp);
  ads_free_SelSet(tmp);
}

// Asks for a first and a second point and places one arrow between them; in polyline mode it
// goes on from each second point until the user cancels, which ends the chain.
static void arrow_processor_and_placer(uml_shape_builder object_generator_function) {
  local_arrow_start_p = ads_get_point2D(nullptr, "Enter first point:");
  if (local_arrow_start_p == nullptr) {
    ads_prompt("Command aborted.");
    return;
  }
  for (;;) {
    local_object_generator_function = object_generator_function;
    ads_create_rubberband_context(generic_xorview_function);
    // A cancel here also ends the host's rubber-band context.
    double* end_point = ads_get_point2D_rb(local_arrow_start_p, "Enter second point:");
    if (end_point == nullptr) {
      uml_abort_with_start_point();
      return;
    }
    generic_freeze_function(end_point);
    ads_free_rubberband_context();
    if (global_polyarrow == 0) {
      free(local_arrow_start_p);
      local_arrow_start_p = nullptr;
      free(end_point);
      return;
    }
    ads_pcopy(local_arrow_start_p, end_point);
    free(end_point);
  }
}

// Sets the two sizes (millimetres) and runs the placement loop with the builder.
static void place_arrows(uml_shape_builder builder, double head_mm, double width_mm) {
  local_size[1] = head_mm;
  local_size[0] = width_mm;
  arrow_processor_and_placer(builder);
}

extern "C" {

// Four sizes are the doubles one unit in the last place below 5.4, 2.7, 21.6 and 30.6 (the
// products 9 * 0.6, 4.5 * 0.6, 18 * 1.2 and 18 * 1.7); they are written out digit for digit.
void uml_fat_arrow_size_1(void) { place_arrows(fat_arrow_size_x_getAsSelSet, 18, 9); }
void uml_fat_arrow_size_2(void) { place_arrows(fat_arrow_size_x_getAsSelSet, 18, 5.3999999999999995); }
void uml_fat_arrow_size_3(void) { place_arrows(fat_arrow_size_x_getAsSelSet, 12.6, 2.6999999999999997); }
void uml_fat_arrow_size_4(void) { place_arrows(fat_arrow_size_x_getAsSelSet, 9, 1.8); }
void uml_thin_arrow_1(void) { place_arrows(fat_thin_arrow_getAsSelSet, 30.599999999999998, 9); }
void uml_thin_arrow_2(void) { place_arrows(fat_thin_arrow_getAsSelSet, 21.599999999999998, 5.3999999999999995); }
void uml_thin_arrow_3(void) { place_arrows(fat_thin_arrow_getAsSelSet, 12.6, 2.6999999999999997); }
void uml_thin_arrow_4(void) { place_arrows(fat_thin_arrow_getAsSelSet, 9, 1.8); }
void uml_arrow_style1(void) { uml_thin_arrow_4(); }
void uml_arrow_style2(void) { uml_thin_arrow_4(); }
void uml_std_arrow_noFill(void) { place_arrows(std_arrow_nofill_getAsSelSet, 6, 1.5); }
void uml_std_arrow_Fill(void) { place_arrows(std_arrow_fill_getAsSelSet, 6, 1.5); }

// Runs the arrow command of the slide picked from the icon menu of "uml.slb". The keys are
// compared exactly, case included; the third wide arrow's key is "W3" without the A.
void uml_arrows_lib(void) {
  static const struct {
    const char* key;
    void (*command)(void);
  } kArrowKeys[] = {
      {"F", uml_std_arrow_Fill},     {"NF", uml_std_arrow_noFill},  {"T1", uml_thin_arrow_1},
      {"T2", uml_thin_arrow_2},      {"T3", uml_thin_arrow_3},      {"T4", uml_thin_arrow_4},
      {"W3", uml_fat_arrow_size_3},  {"WA1", uml_fat_arrow_size_1}, {"WA2", uml_fat_arrow_size_2},
      {"WA4", uml_fat_arrow_size_4},
  };
  // The name belongs to the host and is not freed here.
  const char* name = ads_displ_mod_slb_icon_menu("3x3", "uml.slb", "Select Arrow type");
  if (name == nullptr) return;
  for (const auto& entry : kArrowKeys) {
    if (strcmp(name, entry.key) == 0) {
      entry.command();
      return;
    }
  }
}

}  // extern "C"
