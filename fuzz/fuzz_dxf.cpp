// Fuzz target: the drawing readers (DXF, and the JSON drawing) on arbitrary bytes. Besides
// crashes, hangs and leaks, it checks what a drawing read gives: entities numbered from 1,
// each with the points its kind has, finite numbers, no negative radius, every insert of a
// block the drawing defines, and what the inserts draw within the limit; and that a refusal
// says where the fault is.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "reader.h"

using drawingfile::DrawingData;
using drawingfile::Entity;
using drawingfile::EntityKind;

namespace {

void CheckEntity(const Entity& e, size_t index, const DrawingData& d) {
  FUZZ_CHECK(e.id == (int)index + 1);
  size_t points = 1;
  switch (e.kind) {
    case EntityKind::kLine:
    case EntityKind::kTrace: points = 2; break;
    case EntityKind::kSolid: points = 3; break;
    case EntityKind::kPolyline: points = 0; break;
    case EntityKind::kInsert: FUZZ_CHECK(d.blocks.count(e.block) == 1); break;
    case EntityKind::kText:
    case EntityKind::kPie:
    case EntityKind::kCircle:
    case EntityKind::kArc: break;
  }
  if (points) FUZZ_CHECK(e.points.size() == points);
  FUZZ_CHECK(!e.points.empty());
  for (const auto& p : e.points)
    for (double v : p) FUZZ_CHECK(std::isfinite(v));
  for (double v : {e.height, e.angle, e.width_factor, e.width, e.radius, e.start, e.end, e.end_width, e.scale})
    FUZZ_CHECK(std::isfinite(v));
  FUZZ_CHECK(e.radius >= 0);
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes((const char*)data, size);
  DrawingData d;
  std::string error;
  if (!drawingfile::ParseDrawing(bytes, &d, &error)) {
    FUZZ_CHECK(!error.empty());
    // DXF faults name their line; a JSON drawing's, its line or its block or entity.
    FUZZ_CHECK(StartsWith(error, "line ") || StartsWith(error, "the drawing") || StartsWith(error, "block \"") ||
               StartsWith(error, "not a JSON drawing") || StartsWith(error, "a binary file") ||
               StartsWith(error, "it is empty"));
    FUZZ_CHECK(d.entities.empty() && d.blocks.empty());
    return 0;
  }
  for (size_t i = 0; i < d.entities.size(); ++i) CheckEntity(d.entities[i], i, d);
  for (const auto& [name, block] : d.blocks)
    for (size_t i = 0; i < block.entities.size(); ++i) CheckEntity(block.entities[i], i, d);
  std::vector<const Entity*> list;
  for (const Entity& e : d.entities) list.push_back(&e);
  FUZZ_CHECK(drawingfile::Flatten(list, d.blocks).size() <= d.entities.size() + drawingfile::kMaxFlatEntities);
  return 0;
}
