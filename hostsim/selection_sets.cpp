/*
 * Keeps a map from each pointer handed out to the set's number and its entity ids, and looks a
 * pointer up there before using it. The sets hold ids, not entities; the entities stay in the
 * drawing and are fetched again at each use, so an id may outlive its entity. Create begins a set,
 * Add, Change and Freeze work on it, and Free ends it.
 */
#include "selection_sets.h"

#include <algorithm>
#include <cstdlib>

#include "plugin_values.h"

namespace hostsim {

// The number is stored twice, in the plug-in's block and in the map; Id reads the map, so a
// plug-in that writes to its block does not change it.
SelSet* SelectionSets::Create() {
  SelSet* p = NewValue<SelSet>(next_id_++);
  sets_[p] = SetInfo{*p, {}};
  return p;
}

int SelectionSets::Id(SelSet* set) const {
  auto it = sets_.find(set);
  return it == sets_.end() ? 0 : it->second.id;
}

Json SelectionSets::EntitiesJson(SelSet* set) {
  Json out = Json::array();
  ForEachEntity(set, [&out](const Entity& e) { out.push_back(EntityJson(e)); });
  return out;
}

void SelectionSets::WriteEntities(JsonWriter& w, SelSet* set) {
  w.BeginArray();
  ForEachEntity(set, [&w](const Entity& e) { WriteEntityJson(w, e); });
  w.EndArray();
}

// The result points into the map entry and is good only until that set is erased.
std::vector<int>* SelectionSets::Find(SelSet* set, const char* fn) {
  auto it = sets_.find(set);
  if (it == sets_.end()) {
    journal_.Warn(std::string(fn) + ": not a selection set of this host (never made, or freed already)");
    return nullptr;
  }
  return &it->second.entities;
}

bool SelectionSets::Check(SelSet* set, const char* fn) { return Find(set, fn) != nullptr; }

int SelectionSets::Add(SelSet* set, DwgObj ent) {
  std::vector<int>* ents = Find(set, "ads_ssadd_SelSet");
  if (ents == nullptr) return -1;
  if (drawing_.Find(ent) == nullptr) {
    journal_.Warn("ads_ssadd_SelSet: there is no entity " + std::to_string(ent));
    return -1;
  }
  // Adding an entity again changes nothing and still returns 0.
  if (std::find(ents->begin(), ents->end(), ent) == ents->end()) ents->push_back(ent);
  return 0;
}

void SelectionSets::Change(SelSet* set, const char* fn, const std::function<void(Entity&)>& change) {
  std::vector<int>* ents = Find(set, fn);
  if (ents == nullptr) return;
  // The set changes as a whole or not at all: no entity may come to lie beyond the coordinate
  // limit (a move by 1e308, a turn by NaN).
  std::vector<std::pair<int, Entity>> changed;
  // The first pass changes copies only, so the early return needs no undo: if the third entity
  // fails, the first two were never written back.
  for (int id : *ents)
    // An entity that a script erased is no longer there to change.
    if (const Entity* e = drawing_.Find(id)) {
      changed.emplace_back(id, *e);
      change(changed.back().second);
      const std::string beyond = drawingfile::BeyondCoordinateLimit(changed.back().second);
      if (!beyond.empty()) {
        journal_.Warn(std::string(fn) + ": entity " + std::to_string(id) +
                      " would come to lie beyond the coordinate limit of 1e15 (" + beyond + "); the set is left as it was");
        return;
      }
    }
  for (auto& [id, e] : changed) {
    *drawing_.Find(id) = std::move(e);
    drawing_.Touched(id);
  }
}

void SelectionSets::Freeze(SelSet* set) {
  if (std::vector<int>* ents = Find(set, "ads_freeze_SelSet"))
    for (int id : *ents) drawing_.Enter(id);
}

void SelectionSets::Free(SelSet* set) {
  std::vector<int>* held_by_set = Find(set, "ads_free_SelSet");
  if (held_by_set == nullptr) return;
  // Copied because held_by_set points into the entry erased next. The erase must precede the
  // search below, or the set would count as a holder of its own entities.
  const std::vector<int> ents = *held_by_set;
  sets_.erase(set);
  free(set);
  for (int id : ents) {
    bool held = false;
    for (const auto& [p, info] : sets_)
      held = held || std::find(info.entities.begin(), info.entities.end(), id) != info.entities.end();
    // With entity 4 in two sets, freeing the first keeps it and freeing the second discards it.
    if (!held) drawing_.Discard(id);
  }
}

void SelectionSets::EndOfRunWarnings() {
  // The map is ordered by pointer, so the warnings need not come in order of set number.
  for (const auto& [ptr, info] : sets_)
    journal_.Warn("selection set " + std::to_string(info.id) + " was never freed (" +
                  std::to_string(info.entities.size()) + " entities)");
}

}  // namespace hostsim
