// Selection sets: the SelSet pointers handed to plug-ins and the entities each holds. A call
// with a pointer that is not a live set is a warning, never a crash.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "drawing.h"
#include "journal.h"
#include "korvane_c_exposed.h"

namespace hostsim {

class SelectionSets {
 public:
  SelectionSets(Drawing& drawing, Journal& journal) : drawing_(drawing), journal_(journal) {}

  SelSet* Create();
  // The set's number for the journal; 0 for a pointer that is not a live set.
  int Id(SelSet* set) const;
  // The set's entities as the journal shows them ([] for a pointer that is not a live set).
  Json EntitiesJson(SelSet* set);
  // The same, written straight by w.
  void WriteEntities(JsonWriter& w, SelSet* set);
  // True for a live set; else a warning naming fn.
  bool Check(SelSet* set, const char* fn);
  // Adds an entity once; 0, or -1 with a warning.
  int Add(SelSet* set, DwgObj ent);
  // Calls change for each entity of a live set (else warns naming fn); when an entity would
  // come to lie beyond the coordinate limit, none changes and a warning says so.
  void Change(SelSet* set, const char* fn, const std::function<void(Entity&)>& change);
  // Puts the set's entities into the drawing.
  void Freeze(SelSet* set);
  // Releases the set; entities of it that never entered the drawing go with the last set
  // that holds them.
  void Free(SelSet* set);
  // Warnings about the sets never freed.
  void EndOfRunWarnings();

 private:
  std::vector<int>* Find(SelSet* set, const char* fn);
  // Calls fn(const Entity&) for each entity of the set that the drawing still holds.
  template <class Fn>
  void ForEachEntity(SelSet* set, Fn fn) {
    auto it = sets_.find(set);
    if (it != sets_.end())
      for (int id : it->second.entities)
        if (const Entity* e = drawing_.Find(id)) fn(*e);
  }

  Drawing& drawing_;
  Journal& journal_;
  struct SetInfo {
    int id;
    std::vector<int> entities;
  };
  std::map<SelSet*, SetInfo> sets_;
  int next_id_ = 1;
};

}  // namespace hostsim
