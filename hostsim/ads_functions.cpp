// The host interface of the stand-in host: each ads_* function journals its call and forwards
// to the rooms of the host (host.h). hostsim is linked with its symbols exported, so a
// plug-in's undefined ads_* references (and its call of sleep) resolve to these when it is
// loaded.
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host.h"
#include "korvane_c_exposed.h"
#include "plugin_values.h"
#include "textescape.h"

using hostsim::Entity;
using hostsim::EntityKind;
using hostsim::JField;
using hostsim::JsonWriter;
using hostsim::JValue;
using hostsim::Host;
using hostsim::Json;
using hostsim::Pt;

namespace {

// These one-letter helpers wrap call arguments as journal values, so that each call below can list
// its arguments in braces in the order of its C signature. Ret and Made instead build the named
// fields that follow the arguments: the result and, for an entity that enters the drawing, the
// entity itself.
JValue Q(const char* s) { return JValue(s); }
JValue N(double v) { return JValue::Number(v); }
JValue I(long v) { return v; }
JValue P(const double* p) { return JValue::Point(p); }
// A null point becomes a default Pt, so callers that go through ToPt never index a null pointer.
// The result is a copy, which the geometry calls rely on when the output overlaps an input.
Pt ToPt(const double* p) { return p ? Pt{p[0], p[1], p[2]} : Pt{}; }
JField Ret(JValue v) { return {"ret", v}; }
JValue Fn(const void* f) { return JValue::Function(f); }
JField Made(const Entity& e) { return {"entity", JValue::Entity(e)}; }
hostsim::Journal& J() { return Host().journal; }
// The reference is to the host's own entity, so the callers' assignments fill it in place. With
// enter true it belongs to the drawing before its fields are set, which is why Drawable has to be
// able to take it out again.
Entity& Make(EntityKind kind, bool enter) { return Host().entity_settings.Make(kind, enter); }

// Whether an entity a plug-in made can be drawn: every number of it finite and within the
// coordinate limit. One that cannot is removed with a warning, so that no drawing file ever
// holds it; the call then gives 0, as a failed one does.
bool Drawable(const char* fn, const Entity& e, std::initializer_list<JValue> args) {
  // The check reads the finished entity, so a caller must set all its numbers before calling
  // Drawable; one assigned later would go unchecked.
  const std::string beyond = drawingfile::BeyondCoordinateLimit(e);
  if (beyond.empty()) return true;
  // The id is copied because e must not be used once the entity is removed. The journal lines
  // below need only args and beyond, which do not depend on it.
  const int id = e.id;
  if (e.in_drawing) Host().drawing.Erase(id);
  else Host().drawing.Discard(id);
  // The refused call is journaled here with result 0, so the caller just returns 0. Each call thus
  // has one journal entry, written either here or by the caller after success, and the warning
  // follows the call it is about.
  J().Call(fn, args, {Ret(0)});
  J().Warn(std::string(fn) + ": a number beyond the coordinate limit of 1e15 (" + beyond + "); no entity made");
  return false;
}

// A text entity; shared by the two text calls.
DwgObj MakeText(const char* fn, const double* p, double height, const char* text, double angle, double wf,
                bool centred) {
  Entity& e = Make(EntityKind::kText, true);
  e.points = {ToPt(p)};
  e.height = height;
  // A null text is stored as an empty one, while the journal is still given the pointer as it
  // came.
  e.text = text ? text : "";
  e.angle = angle;
  e.width_factor = wf;
  e.centred = centred;
  if (!Drawable(fn, e, {P(p), N(height), Q(text), N(angle), N(wf)})) return 0;
  J().Call(fn, {P(p), N(height), Q(text), N(angle), N(wf)}, {Ret(e.id), Made(e)});
  return e.id;
}

}  // namespace

extern "C" {

// ---- commands and messages

int ads_add_command_to_Korvane(const char *name, ads_command_fn fn) {
  // The journaled result uses the same test as the branch below, so it agrees with what is
  // returned: 0 only when both the name and the function are there, otherwise -1 and nothing is
  // registered.
  J().Call("ads_add_command_to_Korvane", {Q(name), Fn((const void*)fn)}, {Ret(name && fn ? 0 : -1)});
  if (name == nullptr || fn == nullptr) {
    J().Warn("ads_add_command_to_Korvane: a command needs a name and a function");
    return -1;
  }
  Host().Register(name, fn);
  return 0;
}

// The journal gets the text as given; only the printed copy has its control bytes escaped, so a
// plug-in's message cannot steer the terminal. A null text prints an empty line.
void ads_prompt(const char *text) {
  J().Call("ads_prompt", {Q(text)});
  printf("%s\n", EscapeControlBytes(text ? text : "").c_str());
}

// ---- input

int *ads_get_int(const int *deflt, const char *prompt) { return Host().requests.GetInt(deflt, prompt); }
double *ads_get_double(const double *deflt, const char *prompt) { return Host().requests.GetDouble(deflt, prompt); }
char *ads_get_string(const char *deflt, const char *prompt) { return Host().requests.GetString(deflt, prompt); }

char *ads_get_kword(const char *prompt, ...) {
  std::vector<std::string> keywords;
  va_list ap;
  va_start(ap, prompt);
  // The list ends with a null pointer; a runaway list is cut off rather than read forever.
  for (int i = 0; i < 64; ++i) {
    // Each argument is read as a pointer, so the caller must end the list with a null of pointer
    // type, not a plain integer 0. At most 64 keywords are kept; a 65th is not read.
    const char* k = va_arg(ap, const char*);
    if (k == nullptr) break;
    keywords.emplace_back(k);
  }
  va_end(ap);
  return Host().requests.GetKword(prompt, keywords);
}

double *ads_get_point2D(const ads_point base, const char *prompt) {
  return Host().requests.GetPoint("ads_get_point2D", base, prompt, false);
}
double *ads_get_point2D_rb(const ads_point base, const char *prompt) {
  // Differs from ads_get_point2D only in the name handed on and the last flag, which turns on the
  // rubber-band behaviour.
  return Host().requests.GetPoint("ads_get_point2D_rb", base, prompt, true);
}
DwgObj ads_get_entity(const char *prompt) { return Host().requests.GetEntity(prompt); }

// ---- command scripts

int ads_command(const char *script) {
  // The call is journaled before the script is fed, so whatever the script's lines cause to be
  // journaled comes after the call that caused it.
  J().Call("ads_command", {Q(script)});
  Host().scripts.FeedText(script);
  return 0;
}
int ads_command_ent(DwgObj ent) {
  J().Call("ads_command_ent", {I(ent)});
  Host().scripts.FeedEntity(ent);
  return 0;
}
int ads_command_pnt2d(const ads_point p) {
  J().Call("ads_command_pnt2d", {P(p)});
  Host().scripts.FeedPoint(p);
  return 0;
}
int ads_command_nil(void) {
  J().Call("ads_command_nil", {});
  Host().scripts.FeedNil();
  return 0;
}
DwgObj ads_entlast(void) {
  // The lookup comes first because its result is part of the journal entry.
  const DwgObj last = Host().drawing.Last();
  J().Call("ads_entlast", {}, {Ret(last)});
  return last;
}

// ---- geometry: pure functions, journaled like every other call

void ads_pset(ads_point p, double x, double y) {
  J().Call("ads_pset", {N(x), N(y)});
  p[0] = x;
  p[1] = y;
  p[2] = 0;
}
void ads_pcopy(ads_point dst, const ads_point src) {
  // Journaled before the copy, since dst may overlap src and the entry should show the source as
  // it was. For the same reason the copy is a memmove, which allows overlap.
  J().Call("ads_pcopy", {P(src)});
  memmove(dst, src, 3 * sizeof(double));
}
void ads_polar(ads_point out, const ads_point base, double angle, double dist) {
  // Working from a copy lets out and base be the same array; the journal entry, written after out,
  // then still shows the original base. For base (10, 5), angle pi/2 and distance 2 the result is
  // (10, 7) up to rounding, with z taken from base.
  const Pt b = ToPt(base);
  out[0] = b[0] + dist * std::cos(angle);
  out[1] = b[1] + dist * std::sin(angle);
  out[2] = b[2];
  J().Call("ads_polar", {P(b.data()), N(angle), N(dist)}, {Ret(P(out))});
}
void ads_midpoint(const ads_point a, const ads_point b, ads_point out) {
  // Both inputs are copied first, so out may be either a or b. All three coordinates are averaged:
  // (0, 0, 0) and (10, 4, 2) give (5, 2, 1).
  const Pt pa = ToPt(a), pb = ToPt(b);
  for (int i = 0; i < 3; ++i) out[i] = (pa[i] + pb[i]) / 2;
  J().Call("ads_midpoint", {P(pa.data()), P(pb.data())}, {Ret(P(out))});
}
double ads_dist(const ads_point a, const ads_point b) {
  // Only x and y count: from (0, 0, 9) to (3, 4, 0) the distance is 5. hypot avoids the overflow
  // that squaring large differences could cause.
  const double d = std::hypot(b[0] - a[0], b[1] - a[1]);
  J().Call("ads_dist", {P(a), P(b)}, {Ret(N(d))});
  return d;
}
double ads_angle(const ads_point a, const ads_point b) {
  // Two equal points have no direction: the angle is then 0. Angles are in [0, 2 pi).
  double r = std::atan2(b[1] - a[1], b[0] - a[0]);
  // atan2 gives -pi to pi, so a negative angle is moved up a full turn: straight down is -pi/2 and
  // becomes 3 pi/2.
  if (r < 0) r += 2 * M_PI;
  // A tiny negative angle such as -1e-20 rounds to exactly 2 pi when the turn is added; folding it
  // to 0 keeps the upper end of the range open.
  if (r >= 2 * M_PI) r = 0;
  J().Call("ads_angle", {P(a), P(b)}, {Ret(N(r))});
  return r;
}
double ads_rad(double degrees) {
  const double r = degrees * M_PI / 180.0;
  J().Call("ads_rad", {N(degrees)}, {Ret(N(r))});
  return r;
}
double ads_get_length_in_mm(double mm) {
  // The scale is the host's setting: at 0.1 units per millimetre, 25 mm gives 2.5 drawing units.
  const double r = mm * Host().settings.units_per_mm;
  J().Call("ads_get_length_in_mm", {N(mm)}, {Ret(N(r))});
  return r;
}

// ---- entities in the drawing

DwgObj ads_mkeLine(const ads_point a, const ads_point b) {
  Entity& e = Make(EntityKind::kLine, true);
  e.points = {ToPt(a), ToPt(b)};
  if (!Drawable("ads_mkeLine", e, {P(a), P(b)})) return 0;
  // Reached only when the entity was kept. An entity that enters the drawing is journaled whole
  // through Made, besides its id.
  J().Call("ads_mkeLine", {P(a), P(b)}, {Ret(e.id), Made(e)});
  return e.id;
}
DwgObj ads_mkeText(const ads_point p, double height, const char *text, double angle, double width_factor) {
  return MakeText("ads_mkeText", p, height, text, angle, width_factor, false);
}
DwgObj ads_mkeTextCen(const ads_point p, double height, const char *text, double angle, double width_factor) {
  return MakeText("ads_mkeTextCen", p, height, text, angle, width_factor, true);
}
DwgObj ads_mkeTraceP(const ads_point start, const ads_point end, double width, int color, int layer) {
  Entity& e = Make(EntityKind::kTrace, true);
  e.points = {ToPt(start), ToPt(end)};
  e.width = width;
  // The colour and layer arguments replace whatever Make put there, so this call does not depend
  // on the current settings.
  e.color = color;
  e.layer = layer;
  if (!Drawable("ads_mkeTraceP", e, {P(start), P(end), N(width), I(color), I(layer)})) return 0;
  J().Call("ads_mkeTraceP", {P(start), P(end), N(width), I(color), I(layer)}, {Ret(e.id), Made(e)});
  return e.id;
}
DwgObj ads_pie_slicep(const ads_point center, double radius, double start, double end) {
  Entity& e = Make(EntityKind::kPie, true);
  e.points = {ToPt(center)};
  e.radius = radius;
  e.start = start;
  e.end = end;
  if (!Drawable("ads_pie_slicep", e, {P(center), N(radius), N(start), N(end)})) return 0;
  J().Call("ads_pie_slicep", {P(center), N(radius), N(start), N(end)}, {Ret(e.id), Made(e)});
  return e.id;
}

// ---- entities outside the drawing

DwgObj ads_createLine(const ads_point a, const ads_point b) {
  // Made with enter false: the entity has an id but is not in the drawing. Its journal entry
  // therefore carries only the id; the entity itself shows up when a set holding it is previewed
  // or frozen.
  Entity& e = Make(EntityKind::kLine, false);
  e.points = {ToPt(a), ToPt(b)};
  if (!Drawable("ads_createLine", e, {P(a), P(b)})) return 0;
  J().Call("ads_createLine", {P(a), P(b)}, {Ret(e.id)});
  return e.id;
}
DwgObj ads_createSolid(const ads_point p1, const ads_point p2, const ads_point p3) {
  Entity& e = Make(EntityKind::kSolid, false);
  e.points = {ToPt(p1), ToPt(p2), ToPt(p3)};
  if (!Drawable("ads_createSolid", e, {P(p1), P(p2), P(p3)})) return 0;
  J().Call("ads_createSolid", {P(p1), P(p2), P(p3)}, {Ret(e.id)});
  return e.id;
}
DwgObj ads_createTrace(const ads_point start, const ads_point end, double width) {
  Entity& e = Make(EntityKind::kTrace, false);
  e.points = {ToPt(start), ToPt(end)};
  e.width = width;
  if (!Drawable("ads_createTrace", e, {P(start), P(end), N(width)})) return 0;
  J().Call("ads_createTrace", {P(start), P(end), N(width)}, {Ret(e.id)});
  return e.id;
}

// ---- settings

int ads_get_entmke_color(void) {
  const int c = Host().entity_settings.color();
  J().Call("ads_get_entmke_color", {}, {Ret(c)});
  return c;
}
int ads_get_entmke_layer(void) {
  const int l = Host().entity_settings.layer();
  J().Call("ads_get_entmke_layer", {}, {Ret(l)});
  return l;
}
void ads_set_entmke_color(int color) {
  J().Call("ads_set_entmke_color", {I(color)});
  Host().entity_settings.set_color(color);
}
void ads_rotated_colors_init(int count, ...) {
  std::vector<int> colors;
  std::vector<Json> args{Json(count)};
  va_list ap;
  va_start(ap, count);
  // No more than 256 colours are read, whatever the count says, and a zero or negative count reads
  // none. The journal keeps the count as given, so a count of 300 is followed by 256 colours.
  for (int i = 0; i < count && i < 256; ++i) {
    colors.push_back(va_arg(ap, int));
    args.push_back(colors.back());
  }
  va_end(ap);
  J().Call("ads_rotated_colors_init", args);
  Host().entity_settings.RotationInit(colors);
}
int ads_rotated_colors_get(void) {
  const int c = Host().entity_settings.RotationGet();
  J().Call("ads_rotated_colors_get", {}, {Ret(c)});
  return c;
}
void ads_rotated_colors_rotate(void) {
  J().Call("ads_rotated_colors_rotate", {});
  Host().entity_settings.RotationRotate();
}
void ads_rotated_colors_free(void) {
  J().Call("ads_rotated_colors_free", {});
  Host().entity_settings.RotationFree();
}

// ---- selection sets

SelSet *ads_create_SelSet(void) {
  SelSet* s = Host().sets.Create();
  // The int behind the handle is journaled as the result. Later calls do not read through the
  // plug-in's pointer here but ask sets.Id for the number to journal.
  J().Call("ads_create_SelSet", {}, {Ret(*s)});
  return s;
}
int ads_ssadd_SelSet(SelSet *set, DwgObj ent) {
  J().Call("ads_ssadd_SelSet", {I(Host().sets.Id(set)), I(ent)});
  // The result comes straight from Add and is not in the journal entry, which is written before
  // the entity is added.
  return Host().sets.Add(set, ent);
}
void ads_move_SelSet(SelSet *set, const ads_point from, const ads_point to) {
  J().Call("ads_move_SelSet", {I(Host().sets.Id(set)), P(from), P(to)});
  // Only the difference of the points matters, and only in x and y: from (2, 3) to (5, 1) moves
  // each entity by (3, -2).
  const double dx = to[0] - from[0], dy = to[1] - from[1];
  Host().sets.Change(set, "ads_move_SelSet", [&](Entity& e) { e.Move(dx, dy); });
}
void ads_rotate_SelSet(SelSet *set, const ads_point base, double angle) {
  const Pt b = ToPt(base);
  J().Call("ads_rotate_SelSet", {I(Host().sets.Id(set)), P(b.data()), N(angle)});
  // The lambda captures b and angle by reference, so it must not outlive this call.
  Host().sets.Change(set, "ads_rotate_SelSet", [&](Entity& e) { e.Rotate(b, angle); });
}
void ads_setcolor_SelSet(SelSet *set, int color) {
  J().Call("ads_setcolor_SelSet", {I(Host().sets.Id(set)), I(color)});
  Host().sets.Change(set, "ads_setcolor_SelSet", [&](Entity& e) { e.color = color; });
}
void ads_setlayer_SelSet(SelSet *set, int layer) {
  J().Call("ads_setlayer_SelSet", {I(Host().sets.Id(set)), I(layer)});
  Host().sets.Change(set, "ads_setlayer_SelSet", [&](Entity& e) { e.layer = layer; });
}
void ads_xorview_SelSet(SelSet *set) {
  // Preview only: the journal shows what would be seen; the drawing does not change.
  if (Host().preview.collecting()) Host().preview.AddEntities(Host().sets.EntitiesJson(set));
  // The entities are passed as a function that writes them, not as a Json value built here. The
  // Json form is made only while the preview is collecting.
  const auto entities = [set](JsonWriter& w) { Host().sets.WriteEntities(w, set); };
  J().Call("ads_xorview_SelSet", {I(Host().sets.Id(set))}, {{"entities", JValue::Written(entities)}});
  Host().sets.Check(set, "ads_xorview_SelSet");
}
void ads_freeze_SelSet(SelSet *set) {
  const auto entities = [set](JsonWriter& w) { Host().sets.WriteEntities(w, set); };
  // This must come before Freeze, so that the entry describes the set as the plug-in left it.
  // Likewise ads_free_SelSet looks up the set's number before freeing it.
  J().Call("ads_freeze_SelSet", {I(Host().sets.Id(set))}, {{"entities", JValue::Written(entities)}});
  Host().sets.Freeze(set);
}
void ads_free_SelSet(SelSet *set) {
  J().Call("ads_free_SelSet", {I(Host().sets.Id(set))});
  Host().sets.Free(set);
}

// ---- preview

int ads_create_rubberband_context(ads_rubberband_fn fn) {
  J().Call("ads_create_rubberband_context", {Fn((const void*)fn)});
  Host().requests.SetRubberBand(fn);
  return 0;
}
void ads_free_rubberband_context(void) {
  J().Call("ads_free_rubberband_context", {});
  // Removing the callback is setting a null one, so calling this with none installed does no harm.
  Host().requests.SetRubberBand(nullptr);
}
void ads_xorViewLine(const ads_point a, const ads_point b) {
  // The end points are copied into Pt values, so the plug-in may reuse its arrays after the call.
  Host().preview.AddLine(ToPt(a), ToPt(b));
  J().Call("ads_xorViewLine", {P(a), P(b)});
}

// ---- view and screen: journaled (a zoom also shows on standard output), and shown by a host
// with a screen

void ads_zoomscale(double factor) {
  J().Call("ads_zoomscale", {N(factor)});
  // The user sees the view change: each step shows, as it happens.
  printf("View zoomed by %s\n", hostsim::FormatNumber(factor).c_str());
  Host().screen.Zoom(factor);
}
void ads_gdi_setfont_Small(void) {
  J().Call("ads_gdi_setfont_Small", {});
  Host().screen.SetSmallFont();
}
void ads_gdi_setcolor_fixed(int color) {
  J().Call("ads_gdi_setcolor_fixed", {I(color)});
  Host().screen.SetColor(color);
}
void ads_gdi_bar(int x1, int y1, int x2, int y2) {
  J().Call("ads_gdi_bar", {I(x1), I(y1), I(x2), I(y2)});
  Host().screen.Bar(x1, y1, x2, y2);
}
void ads_gdi_moveto(int x, int y) {
  J().Call("ads_gdi_moveto", {I(x), I(y)});
  Host().screen.MoveTo(x, y);
}
void ads_gdi_outtext(const char *text) {
  J().Call("ads_gdi_outtext", {Q(text)});
  Host().screen.OutText(text ? text : "");
}
short ads_gdi_textheight(const char *text) {
  // The height comes from the screen alone; the text is only journaled and does not change the
  // result.
  const short h = Host().screen.TextHeight();
  J().Call("ads_gdi_textheight", {Q(text)}, {Ret(h)});
  return h;
}

// ---- tool files and menus

char *ads_fileexists_in_pwdorkvd(const char *name) { return Host().menus.Find(name); }
int ads_save_tool(const char *name, const char *text) { return Host().menus.Save(name, text); }
int ads_load_tool(const char *path) { return Host().menus.Load(path); }
// A null dst is journaled and otherwise ignored. A null src stores null, which the plug-in can
// still pass to free. The pointer previously in *dst is overwritten, not released, so the plug-in
// must free it beforehand if it owns it.
void ads_strcpy_malloc(char **dst, const char *src) {
  J().Call("ads_strcpy_malloc", {Q(src)});
  if (dst == nullptr) return;
  *dst = src == nullptr ? nullptr : hostsim::NewText(src);
}
const char *ads_displ_mod_slb_icon_menu(const char *layout, const char *library, const char *title) {
  return Host().requests.IconMenu(layout, library, title);
}

// The plug-ins' pauses come here instead of libc's, so that a run can skip them.
unsigned sleep(unsigned seconds) {
  J().Call("sleep", {I(seconds)});
  // Either flag skips the wait, but the pause has already been journaled, so the journal shows it
  // whether or not time passes.
  if (Host().settings.no_sleep || Host().skip_sleep) return 0;
  struct timespec t{(time_t)seconds, 0};
  // When a signal interrupts the wait, nanosleep stores the time left in t, and the loop sleeps
  // just that: 5 seconds interrupted after 2 go on for 3. The full pause is thus served and the
  // result is 0, where libc's sleep would return early with the seconds left.
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
  return 0;
}

}  // extern "C"
