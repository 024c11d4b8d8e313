// The stand-in host's drawing: every entity a plug-in made, and which of them are part of the
// drawing. Entities made for a selection set stay outside the drawing until the set is frozen.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "entity.h"
#include "json.h"

namespace hostsim {

// The entity model is the drawing files' (drawingfile/entity.h), under the names hostsim
// has always used.
using drawingfile::BlockDef;
using drawingfile::BlockJson;
using drawingfile::BlockMap;
using drawingfile::Box;
using drawingfile::ColorRgb;
using drawingfile::DrawingExtents;
using drawingfile::Entity;
using drawingfile::EntityJson;
using drawingfile::WriteEntityJson;
using drawingfile::EntityKind;
using drawingfile::KindName;
using drawingfile::Pt;
using drawingfile::TextBox;
using drawingfile::TraceCorners;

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

  // Block definitions, held once by the drawing and drawn by its inserts. A definition's
  // entities are never part of the drawing's own list; they are numbered from 1 within it.
  // Defining a name again replaces its definition (and so what its inserts draw).
  void DefineBlock(const std::string& name, BlockDef block);
  const BlockDef* FindBlock(const std::string& name) const;
  const BlockMap& Blocks() const { return blocks_; }

  // Operations of the host's editing commands on entities of the drawing, an insert as one
  // entity. Move shifts it by (dx, dy); false when no entity of the drawing has that id, or
  // when it would come to lie beyond the coordinate limit (problem says so; it stays).
  bool Move(int id, double dx, double dy, std::string* problem = nullptr);
  // A copy of a line, circle, arc or polyline through a point (a parallel line, a concentric
  // circle or arc, an offset polyline), entered into the drawing with the original's colour
  // and layer: its id, or 0 with the reason in problem (no such entity, a kind that cannot
  // be offset, a circle's centre as the through point, a copy beyond the coordinate limit).
  int Offset(int id, const Pt& through, std::string* problem);

  // Change tracking, for a view that follows the drawing while commands run (off unless
  // asked for): the entities that entered the drawing or changed in it, and those erased.
  struct Changes {
    std::vector<int> changed;  // in the order they entered the drawing
    std::vector<int> erased;
    std::vector<std::string> blocks;  // the blocks defined (or defined again), by name
  };
  void TrackChanges() { tracking_ = true; }
  // An entity changed in place (moved, turned, recoloured through a set).
  void Touched(int id);
  // What changed since the last call.
  Changes TakeChanges();

  // Undo of whole commands. While a step is open, the first change of each entity and block
  // keeps what it was before; the closed step holds the other state of what changed, and
  // Swap exchanges the drawing's state with it: once to undo the step, again to redo it.
  // Entity ids are never given out twice, so an entity that comes back keeps its id.
  struct Step {
    std::map<int, std::optional<Entity>> entities;  // id -> its other state (none: not there)
    std::map<std::string, std::optional<BlockDef>> blocks;
    struct OrderChange {
      bool entered;     // entered the drawing (at its end), else erased at position
      int id;
      size_t position;
    };
    std::vector<OrderChange> order;  // in the order they happened
    bool undone = false;
    bool Empty() const { return entities.empty() && blocks.empty(); }
  };
  void OpenStep() { step_ = Step{}; }
  // Ends the open step: what changed since OpenStep (entities looked at and left as they were
  // are dropped); an empty step when none is open.
  Step CloseStep();
  // Exchanges the drawing's state with the step's other state, noting the changes for a view
  // that tracks them.
  void Swap(Step* step);

 private:
  // Keeps the state of an entity or block before its first change in the open step.
  void Keep(int id);
  void KeepBlock(const std::string& name);

  std::map<int, Entity> all_;
  BlockMap blocks_;
  std::vector<int> order_;
  int next_id_ = 1;
  bool tracking_ = false;
  std::vector<int> changed_, erased_;
  std::vector<std::string> blocks_defined_;
  std::optional<Step> step_;
};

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
