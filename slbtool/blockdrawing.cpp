#include "blockdrawing.h"

#include <algorithm>
#include <cmath>

#include "blockdata.h"
#include "libfile.h"
#include "slidesvg.h"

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

void DrawBlockDrawing(const BlockDrawing& d, const PictureRect& area, std::vector<PictureItem>* items) {
  using drawingfile::Entity;
  using drawingfile::EntityKind;
  using drawingfile::Pt;
  std::vector<const Entity*> top;
  for (const Entity& e : d.entities) top.push_back(&e);
  const std::vector<Entity> flat = drawingfile::Flatten(top, d.blocks);
  std::vector<const Entity*> all;
  for (const Entity& e : flat) all.push_back(&e);
  auto box = drawingfile::DrawingExtents(all);
  if (!box) return;
  // Texts are drawn in a monospace font 1.2 times their height, as hostsim draws them: each
  // character 0.72 of the height wide, which the extents' estimate does not reach.
  constexpr double kFontSize = 1.2, kAdvance = 0.72;
  for (const Entity& e : flat) {
    if (e.kind != EntityKind::kText) continue;
    const double width = kAdvance * e.height * (double)e.text.size();
    const double x0 = e.centred ? e.points[0][0] - width / 2 : e.points[0][0];
    box->minx = std::min(box->minx, x0);
    box->maxx = std::max(box->maxx, x0 + width);
    box->miny = std::min(box->miny, e.points[0][1] - 0.25 * e.height);
    box->maxy = std::max(box->maxy, e.points[0][1] + e.height);
  }
  const double w = box->maxx - box->minx, h = box->maxy - box->miny;
  double k = 1;
  if (w > 0 && h > 0) k = std::min(area.width / w, area.height / h);
  else if (w > 0) k = area.width / w;
  else if (h > 0) k = area.height / h;
  const double left = area.x + (area.width - w * k) / 2, top_y = area.y + (area.height - h * k) / 2;
  auto at = [&](const Pt& p) { return PicturePoint{left + (p[0] - box->minx) * k, top_y + (box->maxy - p[1]) * k}; };
  auto segments = [&](const std::vector<Pt>& pts, bool closed, PictureColour colour) {
    if (pts.size() < 2) return;
    PictureItem item;
    item.kind = PictureItem::kSegments;
    item.stroke = colour;
    for (size_t i = 0; i + 1 < pts.size(); ++i) item.points.insert(item.points.end(), {at(pts[i]), at(pts[i + 1])});
    if (closed) item.points.insert(item.points.end(), {at(pts.back()), at(pts.front())});
    items->push_back(std::move(item));
  };
  auto polygon = [&](const std::vector<Pt>& pts, PictureColour colour) {
    PictureItem item;
    item.kind = PictureItem::kPolygon;
    item.fill = item.stroke = colour;
    for (const Pt& p : pts) item.points.push_back(at(p));
    items->push_back(std::move(item));
  };
  for (const Entity& e : flat) {
    const PictureColour colour = SlideColour(e.color);
    switch (e.kind) {
      case EntityKind::kLine:
        segments(e.points, false, colour);
        break;
      case EntityKind::kPolyline: {
        const auto quads = drawingfile::PolylineSegments(e);
        if (quads.empty()) segments(e.points, e.closed, colour);
        for (const auto& q : quads) polygon({q[0], q[1], q[2], q[3]}, colour);
        break;
      }
      case EntityKind::kCircle:
      case EntityKind::kArc:
        segments(drawingfile::ArcPoints(e), false, colour);
        break;
      case EntityKind::kPie: {
        std::vector<Pt> pts = drawingfile::ArcPoints(e);
        pts.insert(pts.begin(), e.points[0]);
        polygon(pts, colour);
        break;
      }
      case EntityKind::kSolid:
        if (e.points.size() == 4) polygon({e.points[0], e.points[1], e.points[3], e.points[2]}, colour);
        else polygon(e.points, colour);
        break;
      case EntityKind::kTrace: {
        const auto c = drawingfile::TraceCorners(e);
        polygon({c[0], c[2], c[3], c[1]}, colour);
        break;
      }
      case EntityKind::kText: {
        PictureItem item;
        item.kind = PictureItem::kText;
        item.points = {at(e.points[0])};
        item.text = e.text;
        item.font = "monospace";
        item.font_size = e.height * k * kFontSize;
        item.centred = e.centred;
        item.fill = colour;
        items->push_back(std::move(item));
        break;
      }
      case EntityKind::kInsert:
        break;  // Flatten has drawn what it refers to
    }
  }
}


std::string BlockSvg(const BlockDrawing& d) {
  // A cell of slbtool's sheet: 200 by 150 on black, the drawing inside a padding of 6.
  Picture picture;
  picture.width = 200;
  picture.height = 150;
  picture.background = 0x000000;
  DrawBlockDrawing(d, {6, 6, 188, 138}, &picture.items);
  std::string svg;
  WritePictureSvg(picture, FitPicture(picture, 0, 0), [&](const char* data, size_t size) {
    svg.append(data, size);
    return true;
  });
  return svg;
}
