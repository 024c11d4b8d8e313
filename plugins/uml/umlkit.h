// The UML drafting plug-in's own declarations: its module state and its functions. Everything
// the host calls is exported with C linkage under the names below; the state marked hidden is
// shared by the plug-in's source files but not exported.
#pragma once

#include "korvane_c_exposed.h"

#define UMLKIT_HIDDEN __attribute__((visibility("hidden")))

extern "C" {

// A shape builder: the arrow from in_p_begin toward in_p_next, laid out from the origin along
// the positive x axis, as a new selection set that the caller releases with ads_free_SelSet.
typedef SelSet* (*uml_shape_builder)(const double* in_p_begin, const double* in_p_next);

// ---- Module state (one copy per loaded plug-in) ----
// Polyline mode of the arrow-shape commands: 0 off, 1 on.
extern UMLKIT_HIDDEN int global_polyarrow;
// The built-in tool menu "uml.mnu": 79 lines, 846 bytes.
extern const char* local_uml_menu_contents;
// First point of the arrow being drawn, as the host handed it out; the running command frees it.
extern double* local_arrow_start_p;
// Multiplicity texts of the association arrow being drawn (at most 99 characters each).
extern char local_text_at_arrow_begin[100];
extern char local_text_at_arrow_end[100];
// Sizes in millimetres of the arrow shape being placed: [1] the head, [0] the shaft width.
extern UMLKIT_HIDDEN double local_size[2];
// Shape builder of the arrow shape being placed.
extern uml_shape_builder local_object_generator_function;

// Releases local_arrow_start_p and shows "Command aborted.": a cancelled second point.
UMLKIT_HIDDEN void uml_abort_with_start_point(void);

// ---- Tool menu, polyline mode, boxes ----
void uml_bring_the_toolbar_up(void);
void uml_polymode_on(void);
void uml_polymode_off(void);
void uml_boxes_lib(void);

// ---- Relationship arrows ----
void uml_incheritance_arrow(void);
void draw_uml_big_arrow_gen(const double* in_pointer_wcs_location, int is_xor);
void draw_uml_big_arrow(ads_point in_pointer_wcs_location);
void uml_has_arrow_generic(const char* in_start_string, const char* in_end_string);
void draw_one_to_one_has_gen(const double* in_pointer_wcs_location, int is_xor);
void draw_one_to_one_has_xor(ads_point in_pointer_wcs_location);
void uml_one_to_one_has_arrow(void);
void uml_one_to_many_has_arrow(void);
void uml_optional_has_arrow(void);
void uml_optionalm_arrow(void);

// ---- Arrow shapes and placement ----
SelSet* fat_arrow_size_x_getAsSelSet(const double* in_p_begin, const double* in_p_next);
SelSet* fat_thin_arrow_getAsSelSet(const double* in_p_begin, const double* in_p_next);
SelSet* std_arrow_nofill_getAsSelSet(const double* in_p_begin, const double* in_p_next);
SelSet* std_arrow_fill_getAsSelSet(const double* in_p_begin, const double* in_p_next);
void uml_fat_arrow_size_1(void);
void uml_fat_arrow_size_2(void);
void uml_fat_arrow_size_3(void);
void uml_fat_arrow_size_4(void);
void uml_thin_arrow_1(void);
void uml_thin_arrow_2(void);
void uml_thin_arrow_3(void);
void uml_thin_arrow_4(void);
void uml_arrow_style1(void);
void uml_arrow_style2(void);
void uml_std_arrow_noFill(void);
void uml_std_arrow_Fill(void);
void uml_arrows_lib(void);

}  // extern "C"
