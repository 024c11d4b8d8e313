/*
 * Keeps entities in a map by id and the drawing itself as a separate list of ids, so an entity can
 * exist without being drawn. While a step is open, Create, Find and DefineBlock save the earlier
 * state before handing out or replacing anything; CloseStep drops what ended as it began, and Swap
 * trades the saved states with the live ones. When tracking is on, the same operations also note
 * ids and block names, which TakeChanges hands over and clears. The finished drawing can be
 * written out as JSON text.
 */
#include "drawing.h"

#include <algorithm>
#include <cmath>

#include "utf8.h"

namespace hostsim {

Entity& Drawing::Create(EntityKind kind, int color, int layer) {
  // Nothing has this id yet, so the open step records it as absent, and undoing the step removes
  // the entity.
  Keep(next_id_);
  Entity& e = all_[next_id_];
  e.id = next_id_++;
  e.kind = kind;
  e.color = color;
  e.layer = layer;
  return e;
}

void Drawing::Enter(int id) {
  Entity* e = Find(id);
  if (e == nullptr || e->in_drawing) return;
  e->in_drawing = true;
  order_.push_back(id);
  // The position is taken after the append, so it is the index of the new last element.
  if (step_) step_->order.push_back({true, id, order_.size() - 1});
  if (tracking_) changed_.push_back(id);
}

void Drawing::Touched(int id) {
  const Entity* e = Find(id);
  if (tracking_ && e != nullptr && e->in_drawing) changed_.push_back(id);
}

Drawing::Changes Drawing::TakeChanges() {
  Changes c;
  // Each entity once, in drawing order, and only while it is still there.
  std::sort(changed_.begin(), changed_.end());
  changed_.erase(std::unique(changed_.begin(), changed_.end()), changed_.end());
  // Walking order_ gives drawing order and drops ids that were changed and later erased; those
  // appear only among the erased. The binary search relies on the sort above.
  if (!changed_.empty())
    for (int id : order_)
      if (std::binary_search(changed_.begin(), changed_.end(), id)) c.changed.push_back(id);
  c.erased = std::move(erased_);
  std::sort(blocks_defined_.begin(), blocks_defined_.end());
  blocks_defined_.erase(std::unique(blocks_defined_.begin(), blocks_defined_.end()), blocks_defined_.end());
  c.blocks = std::move(blocks_defined_);
  changed_.clear();
  erased_.clear();
  blocks_defined_.clear();
  return c;
}

bool Drawing::Erase(int id) {
  Entity* e = Find(id);
  if (e == nullptr || !e->in_drawing) return false;
  const auto at = std::find(order_.begin(), order_.end(), id);
  // The position must be read before the id leaves order_, since Swap puts the entity back at that
  // index. The entity's state was already saved by Find.
  if (step_) step_->order.push_back({false, id, (size_t)(at - order_.begin())});
  order_.erase(at);
  all_.erase(id);
  if (tracking_) erased_.push_back(id);
  return true;
}

void Drawing::Discard(int id) {
  Entity* e = Find(id);
  if (e != nullptr && !e->in_drawing) all_.erase(id);
}

// The pointer stays good until the entity is erased or swapped. One obtained before OpenStep must
// be looked up again before changing the entity, or the step has no earlier state to restore.
Entity* Drawing::Find(int id) {
  // Whoever finds an entity may change it.
  Keep(id);
  auto it = all_.find(id);
  return it == all_.end() ? nullptr : &it->second;
}

int Drawing::Last() const { return order_.empty() ? 0 : order_.back(); }

std::vector<const Entity*> Drawing::Entities() const {
  std::vector<const Entity*> out;
  // Relies on every id in order_ having an entry in all_; at() throws if the two ever disagree.
  for (int id : order_) out.push_back(&all_.at(id));
  return out;
}

std::vector<const Entity*> Drawing::Outside() const {
  std::vector<const Entity*> out;
  for (const auto& [id, e] : all_)
    if (!e.in_drawing) out.push_back(&e);
  return out;
}

void Drawing::DefineBlock(const std::string& name, BlockDef block) {
  KeepBlock(name);
  int id = 1;
  for (Entity& e : block.entities) {
    e.id = id++;
    e.in_drawing = false;
  }
  blocks_[name] = std::move(block);
  if (tracking_) blocks_defined_.push_back(name);
}

const BlockDef* Drawing::FindBlock(const std::string& name) const {
  auto it = blocks_.find(name);
  return it == blocks_.end() ? nullptr : &it->second;
}

bool Drawing::Move(int id, double dx, double dy, std::string* problem) {
  Entity* e = Find(id);
  if (e == nullptr || !e->in_drawing) return false;
  // The move is tried on a copy, so a refused one leaves the entity as it was.
  Entity moved = *e;
  moved.Move(dx, dy);
  if (!drawingfile::BeyondCoordinateLimit(moved).empty()) {
    if (problem) *problem = "would come to lie beyond the coordinate limit of 1e15";
    return false;
  }
  *e = std::move(moved);
  Touched(id);
  return true;
}

int Drawing::Offset(int id, const Pt& through, std::string* problem) {
  const Entity* e = Find(id);
  if (e == nullptr || !e->in_drawing) {
    *problem = "the drawing has no entity " + std::to_string(id);
    return 0;
  }
  std::optional<Entity> copy = drawingfile::OffsetThrough(*e, through, problem);
  if (!copy) return 0;
  if (!drawingfile::BeyondCoordinateLimit(*copy).empty()) {
    *problem = "the copy would lie beyond the coordinate limit of 1e15";
    return 0;
  }
  Entity& made = Create(copy->kind, copy->color, copy->layer);
  // The assignment below overwrites the whole entity, id included, so the new id is set aside and
  // put back. in_drawing is cleared because Enter returns early for an entity already marked as
  // drawn.
  const int made_id = made.id;
  made = std::move(*copy);
  made.id = made_id;
  made.in_drawing = false;
  Enter(made_id);
  return made_id;
}

void Drawing::Keep(int id) {
  // Only the first call for an id in a step counts: a later one would replace the state from
  // before the step with a half-changed one.
  if (!step_ || step_->entities.count(id)) return;
  auto it = all_.find(id);
  step_->entities[id] = it == all_.end() ? std::nullopt : std::optional<Entity>(it->second);
}

void Drawing::KeepBlock(const std::string& name) {
  if (!step_ || step_->blocks.count(name)) return;
  auto it = blocks_.find(name);
  step_->blocks[name] = it == blocks_.end() ? std::nullopt : std::optional<BlockDef>(it->second);
}

namespace {

bool SameEntity(const Entity& a, const Entity& b) {
  return a.in_drawing == b.in_drawing && EntityJson(a) == EntityJson(b);
}

}  // namespace

Drawing::Step Drawing::CloseStep() {
  if (!step_) return {};
  Step step = std::move(*step_);
  step_.reset();
  for (auto it = step.entities.begin(); it != step.entities.end();) {
    const auto now = all_.find(it->first);
    // An entity absent now is unchanged only if it was absent before, as when it was created and
    // erased within the step.
    const bool same = now == all_.end() ? !it->second : it->second && SameEntity(*it->second, now->second);
    it = same ? step.entities.erase(it) : std::next(it);
  }
  for (auto it = step.blocks.begin(); it != step.blocks.end();) {
    const auto now = blocks_.find(it->first);
    const bool same =
        now == blocks_.end() ? !it->second : it->second && BlockJson(*it->second) == BlockJson(now->second);
    it = same ? step.blocks.erase(it) : std::next(it);
  }
  // With no entity left, the remaining order changes come from entities that both entered and left
  // during the step, and cancel out.
  if (step.entities.empty()) step.order.clear();
  return step;
}

void Drawing::Swap(Step* step) {
  // The order of the drawing: undone from the last change back, redone from the first on.
  if (!step->undone) {
    // Each position is valid only for the list as it stood at that change, hence the reverse walk.
    // From 1,2,3, erasing 1 and then 2 records position 0 twice; going back inserts 2, then 1, and
    // gives 1,2,3 again, where going forward would give 2,1,3.
    for (auto c = step->order.rbegin(); c != step->order.rend(); ++c) {
      if (c->entered) {
        const auto at = std::find(order_.begin(), order_.end(), c->id);
        if (at != order_.end()) order_.erase(at);
      } else {
        order_.insert(order_.begin() + (long)std::min(c->position, order_.size()), c->id);
      }
    }
  }
  // Works on all_ directly rather than through Find. The live state moves into the step as the
  // saved one moves out, so the same step serves for undo and redo.
  for (auto& [id, other] : step->entities) {
    const auto now = all_.find(id);
    const bool was_drawn = now != all_.end() && now->second.in_drawing;
    std::optional<Entity> current;
    if (now != all_.end()) {
      current = std::move(now->second);
      all_.erase(now);
    }
    if (other) all_[id] = std::move(*other);
    other = std::move(current);
    const auto after = all_.find(id);
    if (!tracking_) continue;
    // An entity that is drawn after the exchange counts as changed, even if it just came back; one
    // that was drawn and no longer is counts as erased.
    if (after != all_.end() && after->second.in_drawing) changed_.push_back(id);
    else if (was_drawn) erased_.push_back(id);
  }
  for (auto& [name, other] : step->blocks) {
    const auto now = blocks_.find(name);
    std::optional<BlockDef> current;
    if (now != blocks_.end()) {
      current = std::move(now->second);
      blocks_.erase(now);
    }
    if (other) {
      blocks_[name] = std::move(*other);
      if (tracking_) blocks_defined_.push_back(name);
    }
    other = std::move(current);
  }
  if (step->undone) {
    for (const Step::OrderChange& c : step->order) {
      if (c.entered) {
        // Entering always appends, so replaying the changes in their original order rebuilds the
        // same list without using positions.
        order_.push_back(c.id);
      } else {
        const auto at = std::find(order_.begin(), order_.end(), c.id);
        if (at != order_.end()) order_.erase(at);
      }
    }
  }
  step->undone = !step->undone;
}

std::string DrawingJsonText(const Drawing& d, const RunEnd& end) {
  // {"entities":[...]} with one entity a line, so that the file reads and compares line by
  // line (golden files of plug-in tests compare it byte for byte). The drawing of a run that
  // ended on an error says so first: {"complete":false,"error":...,\n"entities":[...]}. A
  // drawing with blocks has them before its entities, a block and each of its entities a
  // line: "blocks":{\n"NAME":{"base":[x,y,z],"entities":[\n{...}\n]}\n},\n"entities":[...].
  std::string s = "{";
  if (!end.complete) s += "\"complete\":false,\"error\":" + JsonLine(JsonText(end.error)) + ",\n";
  if (!d.Blocks().empty()) {
    s += "\"blocks\":{";
    const char* block_separator = "\n";
    for (const auto& [name, block] : d.Blocks()) {
      s += block_separator + JsonLine(JsonText(name)) + ":{\"base\":" + JsonLine(JsonPoint(block.base.data())) +
           ",\"entities\":[";
      const char* separator = "\n";
      for (const Entity& e : block.entities) {
        s += separator + JsonLine(EntityJson(e));
        separator = ",\n";
      }
      s += "\n]}";
      block_separator = ",\n";
    }
    s += "\n},\n";
  }
  s += "\"entities\":[";
  // The separator starts as a bare line break and gains its comma after the first entity, so no
  // comma trails; an empty drawing gives "entities":[ and ]} on two lines.
  const char* separator = "\n";
  for (const Entity* e : d.Entities()) {
    s += separator + JsonLine(EntityJson(*e));
    separator = ",\n";
  }
  return s + "\n]}\n";
}

}  // namespace hostsim
