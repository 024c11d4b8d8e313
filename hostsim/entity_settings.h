// The host's entity-making settings: the colour and layer of new entities and the colour
// rotation. New entities are made here, in the current colour and layer.
#pragma once

#include <vector>

#include "drawing.h"
#include "journal.h"

namespace hostsim {

class EntitySettings {
 public:
  EntitySettings(Drawing& drawing, Journal& journal) : drawing_(drawing), journal_(journal) {}

  // An entity of the current colour and layer; in the drawing when enter is true.
  Entity& Make(EntityKind kind, bool enter);

  int color() const { return color_; }
  int layer() const { return layer_; }
  void set_color(int c) { color_ = c; }
  void set_layer(int l) { layer_ = l; }

  // The settings as a whole, which undo puts back.
  struct State {
    int color = 7, layer = 0;
    std::vector<int> rotation;
    size_t rotation_index = 0;
    bool rotation_active = false;
    bool operator==(const State& o) const {
      return color == o.color && layer == o.layer && rotation == o.rotation && rotation_index == o.rotation_index &&
             rotation_active == o.rotation_active;
    }
  };
  State Save() const { return {color_, layer_, rotation_, rotation_index_, rotation_active_}; }
  void Restore(const State& s) {
    color_ = s.color;
    layer_ = s.layer;
    rotation_ = s.rotation;
    rotation_index_ = s.rotation_index;
    rotation_active_ = s.rotation_active;
  }

  void RotationInit(const std::vector<int>& colors);
  int RotationGet();
  void RotationRotate();
  void RotationFree();

 private:
  Drawing& drawing_;
  Journal& journal_;
  int color_ = 7;
  int layer_ = 0;
  std::vector<int> rotation_;
  size_t rotation_index_ = 0;
  bool rotation_active_ = false;
};

}  // namespace hostsim
