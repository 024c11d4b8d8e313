/*
 * Makes entities in the current colour and layer, and steps through a separate list of colours
 * that Make does not consult; reading that list leaves the position alone, and only RotationRotate
 * advances it.
 */
#include "entity_settings.h"

namespace hostsim {

Entity& EntitySettings::Make(EntityKind kind, bool enter) {
  Entity& e = drawing_.Create(kind, color_, layer_);
  if (enter) drawing_.Enter(e.id);
  return e;
}

void EntitySettings::RotationInit(const std::vector<int>& colors) {
  rotation_ = colors;
  rotation_index_ = 0;
  rotation_active_ = !colors.empty();
  if (colors.empty()) journal_.Warn("ads_rotated_colors_init: a rotation of no colours");
}

int EntitySettings::RotationGet() {
  if (!rotation_active_) {
    journal_.Warn("ads_rotated_colors_get: no colour rotation was started; the current colour is given");
    return color_;
  }
  return rotation_[rotation_index_];
}

void EntitySettings::RotationRotate() {
  if (!rotation_active_) {
    journal_.Warn("ads_rotated_colors_rotate: no colour rotation was started");
    return;
  }
  // Wraps to the first colour: of three, index 2 goes to 0. An active rotation is never empty, so
  // the divisor is not zero.
  rotation_index_ = (rotation_index_ + 1) % rotation_.size();
}

void EntitySettings::RotationFree() {
  rotation_.clear();
  rotation_active_ = false;
}

}  // namespace hostsim
