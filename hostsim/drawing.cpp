#include "drawing.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "json.h"

namespace hostsim {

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
  if (type == "text") angle += a;
  if (type == "pie") {
    start += a;
    end += a;
  }
}

Entity& Drawing::Create(const std::string& type, int color, int layer) {
  Entity& e = all_[next_id_];
  e.id = next_id_++;
  e.type = type;
  e.color = color;
  e.layer = layer;
  return e;
}

void Drawing::Enter(int id) {
  Entity* e = Find(id);
  if (e == nullptr || e->in_drawing) return;
  e->in_drawing = true;
  order_.push_back(id);
}

bool Drawing::Erase(int id) {
  Entity* e = Find(id);
  if (e == nullptr || !e->in_drawing) return false;
  order_.erase(std::find(order_.begin(), order_.end(), id));
  all_.erase(id);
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
  const double w = 0.6 * t.height * t.width_factor * (double)t.text.size();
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

bool DrawingExtents(const std::vector<const Entity*>& entities, double* minx, double* miny,
                    double* maxx, double* maxy) {
  bool any = false;
  auto add = [&](double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (!any) {
      *minx = *maxx = x;
      *miny = *maxy = y;
      any = true;
    }
    *minx = std::min(*minx, x);
    *maxx = std::max(*maxx, x);
    *miny = std::min(*miny, y);
    *maxy = std::max(*maxy, y);
  };
  for (const Entity* e : entities) {
    if (e->type == "pie") {
      const Pt& c = e->points[0];
      add(c[0] - e->radius, c[1] - e->radius);
      add(c[0] + e->radius, c[1] + e->radius);
    } else if (e->type == "trace") {
      for (const Pt& p : TraceCorners(*e)) add(p[0], p[1]);
    } else if (e->type == "text") {
      for (const Pt& p : TextBox(*e)) add(p[0], p[1]);
    } else {
      for (const Pt& p : e->points) add(p[0], p[1]);
    }
  }
  return any;
}

std::string ColorRgb(int color) {
  static const char* const kBasic[] = {"#000000", "#ff0000", "#c8c800", "#00b000", "#00a8a8",
                                       "#0000ff", "#ff00ff", "#000000", "#808080", "#c0c0c0"};
  if (color >= 0 && color <= 9) return kBasic[color];
  return "#606060";
}

bool ReplaceFileContents(const std::string& path, const std::string& data, std::string* error) {
  const std::string temp = path + ".tmp-hostsim-" + std::to_string(getpid());
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    *error = "cannot create " + temp + ": " + strerror(errno);
    return false;
  }
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = "cannot write " + temp + ": " + strerror(errno);
      close(fd);
      unlink(temp.c_str());
      return false;
    }
    done += (size_t)n;
  }
  if (close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
    *error = "cannot write " + path + ": " + strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  return true;
}

namespace {

std::string EntityJson(const Entity& e) {
  std::string s = "{\"id\":" + std::to_string(e.id) + ",\"type\":" + JsonString(e.type) + ",\"points\":[";
  for (size_t i = 0; i < e.points.size(); ++i) s += (i ? "," : "") + JsonPoint(e.points[i].data());
  s += "],\"color\":" + std::to_string(e.color) + ",\"layer\":" + std::to_string(e.layer);
  if (e.type == "text") {
    s += ",\"text\":" + JsonString(e.text) + ",\"height\":" + JsonNumber(e.height) +
         ",\"centred\":" + (e.centred ? "true" : "false") + ",\"angle\":" + JsonNumber(e.angle) +
         ",\"width_factor\":" + JsonNumber(e.width_factor);
  } else if (e.type == "trace") {
    s += ",\"width\":" + JsonNumber(e.width);
  } else if (e.type == "pie") {
    s += ",\"center\":" + JsonPoint(e.points[0].data()) + ",\"radius\":" + JsonNumber(e.radius) +
         ",\"start\":" + JsonNumber(e.start) + ",\"end\":" + JsonNumber(e.end);
  }
  return s + "}";
}

}  // namespace

std::string EntityToJson(const Entity& e) { return EntityJson(e); }

bool WriteDrawingJson(const Drawing& d, const std::string& path, std::string* error) {
  std::string s = "{\"entities\":[";
  bool first = true;
  for (const Entity* e : d.Entities()) {
    s += first ? "\n" : ",\n";
    s += EntityJson(*e);
    first = false;
  }
  s += "\n]}\n";
  return ReplaceFileContents(path, s, error);
}

}  // namespace hostsim
