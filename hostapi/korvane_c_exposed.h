/* The host interface of Korvane as the plug-ins see it: the exports a plug-in may offer and
 * every ads_* function that the plug-ins call. A plug-in is a shared object that leaves the
 * ads_* symbols undefined; they are resolved from the host when it is loaded.
 *
 * Conventions that hold for every function below:
 *   - A point is three doubles x, y, z passed by address (ads_point); plug-ins use x and y.
 *   - A value that the host hands out "newly allocated" comes from malloc; the plug-in owns it
 *     and releases it with free, exactly once.
 *   - An input request returns null (or 0 for a DwgObj) when the user cancels.
 *   - Texts passed in stay the caller's; the host copies what it keeps.
 *   - Angles are radians, counted counter-clockwise from the positive x axis.
 *   - Everything runs on the host's thread, one command at a time.
 *
 * This header is C and is usable from C++ as it stands.
 */
#ifndef KORVANE_C_EXPOSED_H
#define KORVANE_C_EXPOSED_H

/* The version of this interface. The major number changes when a plug-in built against an
 * earlier interface may no longer load or work with the host; the minor number when functions
 * are added. A plug-in can check it at compile time:
 *   #if KORVANE_HOSTAPI_VERSION_MAJOR != 1
 *   #error "written for version 1 of the host interface"
 *   #endif */
#define KORVANE_HOSTAPI_VERSION_MAJOR 1
#define KORVANE_HOSTAPI_VERSION_MINOR 0

#ifdef __cplusplus
extern "C" {
#endif

typedef double ads_point[3];

/* A drawing entity; 0 is no entity. */
typedef int DwgObj;
/* A selection set is handed out as a SelSet* by ads_create_SelSet and stays the host's. */
typedef int SelSet;

/* A command: no arguments, no result. */
typedef void (*ads_command_fn)(void);
/* A rubber-band callback: called with the cursor point (the host's, valid for the call). */
typedef void (*ads_rubberband_fn)(ads_point cursor);

/* ---- Exports a plug-in may define (all optional) ---- */
void ads_init_callback(void); /* called once after loading; registers the commands */
void ads_save_callback(void); /* called when the drawing is saved */
void ads_exit_callback(void); /* called before the host unloads the plug-in */

/* ---- Commands and messages ---- */
/* Binds a command name to fn; the host copies name. Returns 0 on success (rarely examined). */
int ads_add_command_to_Korvane(const char *name, ads_command_fn fn);
/* Shows text on the command line; the host copies it. */
void ads_prompt(const char *text);

/* ---- Input (each result newly allocated by the host, freed by the plug-in; null on cancel) */
/* deflt: address of a default int, or null for none. Returns a new int. */
int *ads_get_int(const int *deflt, const char *prompt);
/* deflt: address of a default double, or null for none. Returns a new double. */
double *ads_get_double(const double *deflt, const char *prompt);
/* deflt: default text, or null for none. Returns a new NUL-terminated text. */
char *ads_get_string(const char *deflt, const char *prompt);
/* prompt, then the keywords, ended by a null pointer. Returns a new copy of the chosen keyword. */
char *ads_get_kword(const char *prompt, ...);
/* base: null, or a base point. Returns a new point (three doubles). */
double *ads_get_point2D(const ads_point base, const char *prompt);
/* As ads_get_point2D; while it waits, the installed rubber-band callback is called with each
 * cursor point. A cancel also ends the rubber-band context. Returns a new point. */
double *ads_get_point2D_rb(const ads_point base, const char *prompt);
/* Returns the chosen entity (not allocated), or 0 on cancel. */
DwgObj ads_get_entity(const char *prompt);

/* ---- Command scripts: one input line of the host's command line a line ---- */
/* Sends script (lines ended by line feeds); the host copies it. Returns 0 (not examined). */
int ads_command(const char *script);
/* Answers the running command's selection prompt with ent. */
int ads_command_ent(DwgObj ent);
/* Answers the running command's point prompt with p (copied). */
int ads_command_pnt2d(const ads_point p);
/* An empty answer that ends the running command's input. */
int ads_command_nil(void);
/* The newest entity of the drawing (not allocated), or 0 when there is none. */
DwgObj ads_entlast(void);

/* ---- Geometry (results into caller's points; nothing allocated) ---- */
void ads_pset(ads_point p, double x, double y);                   /* p = (x, y, 0) */
void ads_pcopy(ads_point dst, const ads_point src);               /* dst = src */
void ads_polar(ads_point out, const ads_point base, double angle, double dist); /* base + dist along angle */
void ads_midpoint(const ads_point a, const ads_point b, ads_point out); /* out = (a + b) / 2 */
double ads_dist(const ads_point a, const ads_point b);            /* distance in x and y */
double ads_angle(const ads_point a, const ads_point b);           /* direction a toward b; 0 when a == b */
double ads_rad(double degrees);                                   /* degrees to radians */
double ads_get_length_in_mm(double mm);                           /* millimetres to drawing units */

/* ---- Entities made directly in the drawing, in the current colour and layer ---- */
/* Each returns the new entity (results rarely examined). Points are copied. */
DwgObj ads_mkeLine(const ads_point a, const ads_point b);
/* A text with its insertion point at p; angle (radians) and width_factor as given. */
DwgObj ads_mkeText(const ads_point p, double height, const char *text, double angle, double width_factor);
/* The same, centred on p. */
DwgObj ads_mkeTextCen(const ads_point p, double height, const char *text, double angle, double width_factor);
/* A trace from start to end of the given width, colour and layer. */
DwgObj ads_mkeTraceP(const ads_point start, const ads_point end, double width, int color, int layer);
/* A pie slice of the circle (center, radius) from angle start to angle end. */
DwgObj ads_pie_slicep(const ads_point center, double radius, double start, double end);

/* ---- Entities made outside the drawing, for a selection set (see ads_freeze_SelSet) ---- */
DwgObj ads_createLine(const ads_point a, const ads_point b);
DwgObj ads_createSolid(const ads_point p1, const ads_point p2, const ads_point p3); /* filled triangle */
DwgObj ads_createTrace(const ads_point start, const ads_point end, double width);

/* ---- Entity-making settings ---- */
int ads_get_entmke_color(void);      /* current colour number for new entities */
int ads_get_entmke_layer(void);      /* current layer number for new entities */
void ads_set_entmke_color(int color); /* new entities take this colour */
/* Starts a colour rotation of count colours (the ints that follow) at its first colour. */
void ads_rotated_colors_init(int count, ...);
int ads_rotated_colors_get(void);    /* the rotation's current colour */
void ads_rotated_colors_rotate(void); /* steps to the next colour, back to the first after the last */
void ads_rotated_colors_free(void);  /* ends the rotation */

/* ---- Selection sets: the set is the host's, handed out until ads_free_SelSet ---- */
SelSet *ads_create_SelSet(void);                               /* a new empty set */
int ads_ssadd_SelSet(SelSet *set, DwgObj ent);                  /* adds ent; 0 on success */
void ads_move_SelSet(SelSet *set, const ads_point from, const ads_point to); /* translates by to - from */
void ads_rotate_SelSet(SelSet *set, const ads_point base, double angle);    /* turns about base */
void ads_setcolor_SelSet(SelSet *set, int color);
void ads_setlayer_SelSet(SelSet *set, int layer);
void ads_xorview_SelSet(SelSet *set);                           /* preview graphics only */
void ads_freeze_SelSet(SelSet *set);                            /* makes its entities part of the drawing */
void ads_free_SelSet(SelSet *set);                              /* releases set; frozen entities stay */

/* ---- Preview ---- */
/* Installs fn as the rubber-band callback (replacing any other). Returns 0. */
int ads_create_rubberband_context(ads_rubberband_fn fn);
/* Removes the rubber-band callback; harmless when none is installed. */
void ads_free_rubberband_context(void);
/* Draws a preview line, never an entity. */
void ads_xorViewLine(const ads_point a, const ads_point b);

/* ---- View and screen drawing (nothing enters the drawing) ---- */
void ads_zoomscale(double factor);
void ads_gdi_setfont_Small(void);
void ads_gdi_setcolor_fixed(int color);
void ads_gdi_bar(int x1, int y1, int x2, int y2);   /* filled box between two screen corners */
void ads_gdi_moveto(int x, int y);                  /* screen text position */
void ads_gdi_outtext(const char *text);             /* text at the screen text position */
short ads_gdi_textheight(const char *text);         /* height of text on the screen, in pixels */

/* ---- Tool files and menus ---- */
/* Looks for name in the working directory, then in the host's directory. Returns a newly
 * allocated path of the file found, or null when there is none. */
char *ads_fileexists_in_pwdorkvd(const char *name);
/* Writes text into the file name (a bare name lands in the working directory). 0 on success. */
int ads_save_tool(const char *name, const char *text);
/* Loads and shows the tool menu file at path. 0 on success. */
int ads_load_tool(const char *path);
/* Stores a newly allocated copy of src in *dst (the plug-in frees it). */
void ads_strcpy_malloc(char **dst, const char *src);
/* Shows the icon menu of the slide library (layout such as "3x3", library file name, title).
 * Returns the chosen member's name, owned by the host and valid until the next call (the
 * plug-in never frees it), or null when nothing was chosen. */
const char *ads_displ_mod_slb_icon_menu(const char *layout, const char *library, const char *title);

#ifdef __cplusplus
}
#endif

#endif /* KORVANE_C_EXPOSED_H */
