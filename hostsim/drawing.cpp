#include "drawing.h"

#include <algorithm>
#include <cmath>

#include "utf8.h"

namespace hostsim {

const char* KindName(EntityKind kind) {
  switch (kind) {
    case EntityKind::kLine: return "line";
    case EntityKind::kText: return "text";
    case EntityKind::kTrace: return "trace";
    case EntityKind::kSolid: return "solid";
    case EntityKind::kPie: return "pie";
  }
  return "?";
}

void Entity::Move(double dx, double dy) {
  for (Pt& p : points) {
    p[0] += dx;
    p[1] += dy;
  }
}

void Entity::Rotate(const Pt& base, double a) {
  const double c = std::cos(a), s = std::sin(a);
  for (Pt& p : points) {
    const double x = p[0] - base[0], y = p[1] - base[1];
    p[0] = base[0] + x * c - y * s;
    p[1] = base[1] + x * s + y * c;
  }
  switch (kind) {
    case EntityKind::kText:
      angle += a;
      break;
    case EntityKind::kPie:
      start += a;
      end += a;
      break;
    case EntityKind::kLine:
    case EntityKind::kTrace:
    case EntityKind::kSolid:
      break;
  }
}

Entity& Drawing::Create(EntityKind kind, int color, int layer) {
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
  if (!changed_.empty())
    for (int id : order_)
      if (std::binary_search(changed_.begin(), changed_.end(), id)) c.changed.push_back(id);
  c.erased = std::move(erased_);
  changed_.clear();
  erased_.clear();
  return c;
}

bool Drawing::Erase(int id) {
  Entity* e = Find(id);
  if (e == nullptr || !e->in_drawing) return false;
  order_.erase(std::find(order_.begin(), order_.end(), id));
  all_.erase(id);
  if (tracking_) erased_.push_back(id);
  return true;
}

void Drawing::Discard(int id) {
  Entity* e = Find(id);
  if (e != nullptr && !e->in_drawing) all_.erase(id);
}

Entity* Drawing::Find(int id) {
  auto it = all_.find(id);
  return it == all_.end() ? nullptr : &it->second;
}

int Drawing::Last() const { return order_.empty() ? 0 : order_.back(); }

std::vector<const Entity*> Drawing::Entities() const {
  std::vector<const Entity*> out;
  for (int id : order_) out.push_back(&all_.at(id));
  return out;
}

std::vector<const Entity*> Drawing::Outside() const {
  std::vector<const Entity*> out;
  for (const auto& [id, e] : all_)
    if (!e.in_drawing) out.push_back(&e);
  return out;
}

std::array<Pt, 4> TraceCorners(const Entity& t) {
  const Pt& s = t.points[0];
  const Pt& e = t.points[1];
  const double dx = e[0] - s[0], dy = e[1] - s[1];
  const double len = std::hypot(dx, dy);
  // A trace of no length has no direction; it is drawn across the x axis.
  const double ux = len > 0 ? dx / len : 1, uy = len > 0 ? dy / len : 0;
  const double nx = -uy * t.width / 2, ny = ux * t.width / 2;
  return {Pt{s[0] + nx, s[1] + ny, s[2]}, Pt{s[0] - nx, s[1] - ny, s[2]},
          Pt{e[0] + nx, e[1] + ny, e[2]}, Pt{e[0] - nx, e[1] - ny, e[2]}};
}

std::array<Pt, 4> TextBox(const Entity& t) {
  const double w = 0.6 * t.height * t.width_factor * (double)TextCharacterCount(t.text);
  const double h = t.height;
  const double x0 = t.centred ? -w / 2 : 0;
  const double y0 = t.centred ? -h / 2 : 0;
  const double c = std::cos(t.angle), s = std::sin(t.angle);
  const Pt& p = t.points[0];
  std::array<Pt, 4> box;
  const double xs[4] = {x0, x0 + w, x0 + w, x0};
  const double ys[4] = {y0, y0, y0 + h, y0 + h};
  for (int i = 0; i < 4; ++i) box[i] = Pt{p[0] + xs[i] * c - ys[i] * s, p[1] + xs[i] * s + ys[i] * c, p[2]};
  return box;
}

std::optional<Box> DrawingExtents(const std::vector<const Entity*>& entities) {
  std::optional<Box> box;
  auto add = [&](double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (!box) box = Box{x, y, x, y};
    box->minx = std::min(box->minx, x);
    box->maxx = std::max(box->maxx, x);
    box->miny = std::min(box->miny, y);
    box->maxy = std::max(box->maxy, y);
  };
  for (const Entity* e : entities) {
    switch (e->kind) {
      case EntityKind::kPie: {
        const Pt& c = e->points[0];
        add(c[0] - e->radius, c[1] - e->radius);
        add(c[0] + e->radius, c[1] + e->radius);
        break;
      }
      case EntityKind::kTrace:
        for (const Pt& p : TraceCorners(*e)) add(p[0], p[1]);
        break;
      case EntityKind::kText:
        for (const Pt& p : TextBox(*e)) add(p[0], p[1]);
        break;
      case EntityKind::kLine:
      case EntityKind::kSolid:
        for (const Pt& p : e->points) add(p[0], p[1]);
        break;
    }
  }
  return box;
}

std::string ColorRgb(int color) {
  static const char* const kBasic[] = {"#000000", "#ff0000", "#c8c800", "#00b000", "#00a8a8",
                                       "#0000ff", "#ff00ff", "#000000", "#808080", "#c0c0c0"};
  if (color >= 0 && color <= 9) return kBasic[color];
  return "#606060";
}

Json EntityJson(const Entity& e) {
  Json points = Json::array();
  for (const Pt& p : e.points) points.push_back(JsonPoint(p.data()));
  Json j = {{"id", e.id}, {"type", KindName(e.kind)}, {"points", points}, {"color", e.color}, {"layer", e.layer}};
  switch (e.kind) {
    case EntityKind::kText:
      j["text"] = JsonText(e.text);
      j["height"] = JsonNumber(e.height);
      j["centred"] = e.centred;
      j["angle"] = JsonNumber(e.angle);
      j["width_factor"] = JsonNumber(e.width_factor);
      break;
    case EntityKind::kTrace:
      j["width"] = JsonNumber(e.width);
      break;
    case EntityKind::kPie:
      j["center"] = JsonPoint(e.points[0].data());
      j["radius"] = JsonNumber(e.radius);
      j["start"] = JsonNumber(e.start);
      j["end"] = JsonNumber(e.end);
      break;
    case EntityKind::kLine:
    case EntityKind::kSolid:
      break;
  }
  return j;
}

std::string DrawingJsonText(const Drawing& d, const RunEnd& end) {
  // {"entities":[...]} with one entity a line, so that the file reads and compares line by
  // line (golden files of plug-in tests compare it byte for byte). The drawing of a run that
  // ended on an error says so first: {"complete":false,"error":...,\n"entities":[...]}.
  std::string s = "{";
  if (!end.complete) s += "\"complete\":false,\"error\":" + JsonLine(JsonText(end.error)) + ",\n";
  s += "\"entities\":[";
  const char* separator = "\n";
  for (const Entity* e : d.Entities()) {
    s += separator + JsonLine(EntityJson(*e));
    separator = ",\n";
  }
  return s + "\n]}\n";
}

}  // namespace hostsim
