// The stand-in host's drawing: every entity a plug-in made, and which of them are part of the
// drawing. Entities made for a selection set stay outside the drawing until the set is frozen.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json.h"

namespace hostsim {

using Pt = std::array<double, 3>;

// The kinds of entity. Every writer switches over them without a default, and hostsim is
// compiled with -Werror=switch, so a kind that a writer forgets does not compile.
enum class EntityKind { kLine, kText, kTrace, kSolid, kPie };

// "line", "text", "trace", "solid", "pie": the kind's name in the journal and the drawing file.
const char* KindName(EntityKind kind);

struct Entity {
  int id = 0;
  EntityKind kind = EntityKind::kLine;
  std::vector<Pt> points;  // line: 2; text: insertion point; trace: start, end; solid: 3; pie: centre
  int color = 7;
  int layer = 0;
  // text
  std::string text;
  double height = 0;
  bool centred = false;
  double angle = 0;        // radians
  double width_factor = 1;
  // trace
  double width = 0;
  // pie slice (centre is points[0])
  double radius = 0, start = 0, end = 0;
  bool in_drawing = false;

  void Move(double dx, double dy);
  void Rotate(const Pt& base, double angle_rad);
};

class Drawing {
 public:
  // A new entity outside the drawing; Enter() makes it part of it.
  Entity& Create(EntityKind kind, int color, int layer);
  void Enter(int id);
  // Removes an entity that is part of the drawing; false when there is none of that id.
  bool Erase(int id);
  // Forgets an entity that never entered the drawing.
  void Discard(int id);
  Entity* Find(int id);
  // The newest entity of the drawing, or 0.
  int Last() const;
  // The entities of the drawing in the order they entered it.
  std::vector<const Entity*> Entities() const;
  // Entities made but never entered into the drawing (nor discarded).
  std::vector<const Entity*> Outside() const;

  // Change tracking, for a view that follows the drawing while commands run (off unless
  // asked for): the entities that entered the drawing or changed in it, and those erased.
  struct Changes {
    std::vector<int> changed;  // in the order they entered the drawing
    std::vector<int> erased;
  };
  void TrackChanges() { tracking_ = true; }
  // An entity changed in place (moved, turned, recoloured through a set).
  void Touched(int id);
  // What changed since the last call.
  Changes TakeChanges();

 private:
  std::map<int, Entity> all_;
  std::vector<int> order_;
  int next_id_ = 1;
  bool tracking_ = false;
  std::vector<int> changed_, erased_;
};

struct Box {
  double minx, miny, maxx, maxy;
};
// Extents of the entities in x and y (texts by an estimated box); none for no entities.
std::optional<Box> DrawingExtents(const std::vector<const Entity*>& entities);
// The four corners of a trace's rectangle: start+n, start-n, end+n, end-n (n: half width,
// at right angles to the trace).
std::array<Pt, 4> TraceCorners(const Entity& trace);
// The four corners of a text's estimated box (0.6 height a character), counter-clockwise.
std::array<Pt, 4> TextBox(const Entity& text);

// One entity as a JSON object, as the drawing file and the journal show it.
Json EntityJson(const Entity& e);

// The RGB colour of a colour number for pictures on a white background.
std::string ColorRgb(int color);

// How the run that made the drawing ended. A run cut short by an error still writes the
// drawing files asked for, so that they show how far the commands got; each file says so.
struct RunEnd {
  bool complete = true;
  std::string error;  // the error the run ended on, when it is not complete
};

// The drawing files, each as the text of a whole file.
std::string DrawingJsonText(const Drawing& d, const RunEnd& end = {});
std::string DrawingSvgText(const Drawing& d, const RunEnd& end = {});
std::string DrawingDxfText(const Drawing& d, const RunEnd& end = {});
std::string DrawingSlideBytes(const Drawing& d, const RunEnd& end = {});

}  // namespace hostsim
