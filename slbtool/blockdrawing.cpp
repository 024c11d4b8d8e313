#include "blockdrawing.h"

#include <cmath>

#include "blockdata.h"
#include "libfile.h"

namespace {

using drawingfile::BlockDef;
using drawingfile::Entity;
using drawingfile::EntityKind;
using drawingfile::Json;

// Reading stops at the first field that does not fit, with a message that names it.
struct JsonFault {
  std::string what;
};

double Number(const Json& j, const char* key, double fallback, bool required = false) {
  if (!j.contains(key)) {
    if (required) throw JsonFault{std::string("no \"") + key + "\""};
    return fallback;
  }
  const Json& v = j.at(key);
  if (!v.is_number() || !std::isfinite(v.get<double>()))
    throw JsonFault{std::string("\"") + key + "\" is not a number"};
  return v.get<double>();
}

drawingfile::Pt Point(const Json& v) {
  if (!v.is_array() || v.size() < 2 || v.size() > 3) throw JsonFault{"a point is not [x,y] or [x,y,z]"};
  drawingfile::Pt p{0, 0, 0};
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number() || !std::isfinite(v[i].get<double>()))
      throw JsonFault{"a point has a coordinate that is not a number"};
    p[i] = v[i].get<double>();
  }
  return p;
}

// The points each kind needs at least.
size_t MinPoints(EntityKind kind) {
  switch (kind) {
    case EntityKind::kLine:
    case EntityKind::kTrace:
    case EntityKind::kPolyline: return 2;
    case EntityKind::kSolid: return 3;
    case EntityKind::kText:
    case EntityKind::kPie:
    case EntityKind::kCircle:
    case EntityKind::kArc:
    case EntityKind::kInsert: return 1;
  }
  return 1;
}

Entity ReadEntity(const Json& j) {
  if (!j.is_object()) throw JsonFault{"an entity is not an object"};
  if (!j.contains("type") || !j["type"].is_string()) throw JsonFault{"an entity has no \"type\""};
  const std::string type = j["type"].get<std::string>();
  const auto kind = drawingfile::KindOfName(type);
  if (!kind) throw JsonFault{"an entity of unknown type \"" + type + "\""};
  Entity e;
  e.kind = *kind;
  e.id = (int)Number(j, "id", 0);
  e.color = (int)Number(j, "color", 7);
  e.layer = (int)Number(j, "layer", 0);
  if (!j.contains("points") || !j["points"].is_array()) throw JsonFault{type + " has no \"points\""};
  for (const Json& p : j["points"]) e.points.push_back(Point(p));
  if (e.points.size() < MinPoints(e.kind)) throw JsonFault{type + " has too few points"};
  switch (e.kind) {
    case EntityKind::kText:
      if (!j.contains("text") || !j["text"].is_string()) throw JsonFault{"text has no \"text\""};
      e.text = j["text"].get<std::string>();
      e.height = Number(j, "height", 0, true);
      e.centred = j.value("centred", false);
      e.angle = Number(j, "angle", 0);
      e.width_factor = Number(j, "width_factor", 1);
      break;
    case EntityKind::kTrace:
      e.width = Number(j, "width", 0);
      break;
    case EntityKind::kPie:
    case EntityKind::kArc:
      e.start = Number(j, "start", 0, true);
      e.end = Number(j, "end", 0, true);
      [[fallthrough]];
    case EntityKind::kCircle:
      e.radius = Number(j, "radius", 0, true);
      if (e.radius <= 0) throw JsonFault{type + " has a radius that is not above 0"};
      break;
    case EntityKind::kPolyline:
      e.width = Number(j, "width", 0);
      e.end_width = Number(j, "end_width", e.width);
      e.closed = j.value("closed", false);
      break;
    case EntityKind::kInsert:
      if (!j.contains("block") || !j["block"].is_string()) throw JsonFault{"insert has no \"block\""};
      e.block = j["block"].get<std::string>();
      e.scale = Number(j, "scale", 1);
      e.angle = Number(j, "angle", 0);
      break;
    case EntityKind::kLine:
    case EntityKind::kSolid:
      break;
  }
  return e;
}

std::vector<Entity> ReadEntities(const Json& list) {
  if (!list.is_array()) throw JsonFault{"\"entities\" is not a list"};
  std::vector<Entity> out;
  for (const Json& j : list) out.push_back(ReadEntity(j));
  return out;
}

}  // namespace

bool ParseDrawingText(const std::string& text, BlockDrawing* drawing, std::string* problem) {
  const Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object() || !j.contains("entities")) {
    *problem = "holds no drawing that hostsim reads (not its JSON drawing)";
    return false;
  }
  try {
    BlockDrawing d;
    if (j.contains("blocks")) {
      if (!j["blocks"].is_object()) throw JsonFault{"\"blocks\" is not an object"};
      for (const auto& [name, def] : j["blocks"].items()) {
        if (!def.is_object()) throw JsonFault{"block " + name + " is not an object"};
        BlockDef b;
        if (def.contains("base")) b.base = Point(def["base"]);
        if (!def.contains("entities")) throw JsonFault{"block " + name + " has no \"entities\""};
        b.entities = ReadEntities(def["entities"]);
        d.blocks[name] = std::move(b);
      }
    }
    d.entities = ReadEntities(j["entities"]);
    for (const Entity& e : d.entities)
      if (e.kind == EntityKind::kInsert && d.blocks.count(e.block) == 0)
        throw JsonFault{"an insert of block " + e.block + ", which the drawing does not define"};
    *drawing = std::move(d);
  } catch (const JsonFault& fault) {
    *problem = "is a damaged drawing: " + fault.what;
    return false;
  }
  return true;
}

bool ReadBlockDrawing(int fd, const LibraryMember& m, BlockDrawing* drawing, std::string* problem,
                      bool* unreadable) {
  *unreadable = false;
  std::vector<unsigned char> head;
  if (!ReadMemberHead(fd, m, &head, problem)) {
    *unreadable = true;
    return false;
  }
  if (!HasBlockTag(head.data(), head.size())) {
    *problem = "is not a block";
    return false;
  }
  if (!CheckBlockPrefix(head.data(), (size_t)m.length, problem)) return false;
  std::string text;
  bool too_large = false;
  GzipInflater inflater([&](const unsigned char* data, size_t size) {
    if (text.size() + size > (size_t)kMaxBlockDrawingBytes) {
      too_large = true;
      return false;
    }
    text.append((const char*)data, size);
    return true;
  });
  std::string read_problem;
  if (!ReadMemberPieces(fd, m, kBlockPrefixSize,
                        [&](const unsigned char* data, size_t size) { return inflater.Feed(data, size); },
                        &read_problem) &&
      !read_problem.empty()) {
    *problem = read_problem;
    *unreadable = true;
    return false;
  }
  if (too_large) {
    *problem = "inflates to more than " + std::to_string(kMaxBlockDrawingBytes / (1024 * 1024)) +
               " MiB of drawing";
    return false;
  }
  if (!inflater.Finish()) {
    *problem = "has damaged gzip data: " + inflater.problem();
    return false;
  }
  return ParseDrawingText(text, drawing, problem);
}
