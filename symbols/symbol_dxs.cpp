// symbol_dxs: turns one symbol source file into one drawing (.dxs) a member, in hostsim's JSON
// drawing form, so that blklibadd can add them to a block library.
//
//   symbol_dxs ROOT SOURCE OUTDIR
//
// SOURCE is read relative to ROOT; every block becomes OUTDIR/<name in lower case>.dxs, and the
// file names are printed one a line in source order, which is the order of the library.
//
// The source, one statement a line, '#' to the end of a line a comment, points as x,y in
// millimetres around the block's base point 0,0:
//   block NAME                 a new member (at most 31 characters: A-Z 0-9 _ -)
//   place DX,DY K[,KY]         the points that follow are moved by -DX,-DY, then scaled by K
//                              (by K across and KY up; lengths by KY), as a map's degrees;
//                              outside a block, for every block that follows, included ones too
//   color N                    the colour of what follows (7 unless set)
//   line P P ...               a line from each point to the next
//   shape P P ...              the same, closed back to the first point
//   pline W P P ... [close]    a polyline of width W (0: thin)
//   taper W0 W1 P P ...        a polyline whose width tapers from W0 to W1
//   rect P W,H                 a closed polyline: corner P, width W, height H
//   circle P R
//   arc P R A0 A1              counter-clockwise from A0 to A1, in degrees
//   solid P P P [P]            a filled triangle, or a quadrilateral (its corners in turn)
//   arrow P Q L                a line from P to Q with a filled head of length L at Q
//   text P H "TEXT" [centre] [A]   A in degrees
//   include FILE [NAME ...]    the blocks of another source (all, or those named)
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Point {
  double x = 0, y = 0;
};

struct Block {
  std::string name;
  std::vector<std::string> entities;  // each as its JSON object, without the id
};

struct Context {
  std::string root;
  std::vector<Block> blocks;
  std::set<std::string> names;
  std::set<std::string> open_files;  // includes being read, to refuse a cycle
};

[[noreturn]] void Die(const std::string& where, const std::string& what) {
  fprintf(stderr, "symbol_dxs: %s: %s\n", where.c_str(), what.c_str());
  exit(1);
}

std::string Num(double v) {
  if (std::fabs(v) < 5e-10) v = 0;
  char buf[40];
  snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

// Splits a statement into words; a word in double quotes keeps its blanks.
std::vector<std::string> Words(const std::string& line, const std::string& where) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (isspace((unsigned char)line[i])) {
      ++i;
    } else if (line[i] == '#') {
      break;
    } else if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string::npos) Die(where, "a text without its closing quote");
      words.push_back(line.substr(i, close + 1 - i));
      i = close + 1;
    } else {
      size_t j = i;
      while (j < line.size() && !isspace((unsigned char)line[j])) ++j;
      words.push_back(line.substr(i, j - i));
      i = j;
    }
  }
  return words;
}

double ToNumber(const std::string& s, const std::string& where) {
  char* end = nullptr;
  errno = 0;
  const double v = strtod(s.c_str(), &end);
  if (s.empty() || *end != '\0' || errno != 0 || !std::isfinite(v))
    Die(where, "\"" + s + "\" is not a number");
  return v;
}

Point ToPoint(const std::string& s, const std::string& where) {
  const size_t comma = s.find(',');
  if (comma == std::string::npos) Die(where, "\"" + s + "\" is not a point x,y");
  return {ToNumber(s.substr(0, comma), where), ToNumber(s.substr(comma + 1), where)};
}

std::string JsonPoint(const Point& p) { return "[" + Num(p.x) + "," + Num(p.y) + ",0]"; }

std::string PointList(const std::vector<Point>& pts) {
  std::string s = "[";
  for (size_t i = 0; i < pts.size(); ++i) s += (i ? "," : "") + JsonPoint(pts[i]);
  return s + "]";
}

struct Placement {
  double dx = 0, dy = 0, kx = 1, k = 1;  // k scales y and lengths
};

class Reader {
 public:
  Reader(Context* ctx, const Placement& start) : ctx_(ctx), start_(start), place_(start) {}
  void ReadFile(const std::string& rel, const std::set<std::string>* only);

 private:
  Point P(const std::string& s) const {
    Point p = ToPoint(s, where_);
    return {(p.x - place_.dx) * place_.kx, (p.y - place_.dy) * place_.k};
  }
  double L(const std::string& s) const { return ToNumber(s, where_) * place_.k; }
  std::vector<Point> Points(const std::vector<std::string>& w, size_t from, size_t to) const {
    std::vector<Point> pts;
    for (size_t i = from; i < to; ++i) pts.push_back(P(w[i]));
    return pts;
  }
  void Need(bool ok, const char* usage) const {
    if (!ok) Die(where_, std::string("usage: ") + usage);
  }
  void Add(const std::string& type, const std::vector<Point>& pts, const std::string& fields) {
    if (block_ == nullptr) Die(where_, "a shape before the first block");
    block_->entities.push_back("\"type\":\"" + type + "\",\"points\":" + PointList(pts) +
                               ",\"color\":" + std::to_string(color_) + ",\"layer\":0" + fields);
  }
  void Line(const Point& a, const Point& b) { Add("line", {a, b}, ""); }
  void Polyline(const std::vector<Point>& pts, double w0, double w1, bool closed) {
    Add("polyline", pts,
        ",\"width\":" + Num(w0) + ",\"end_width\":" + Num(w1) + ",\"closed\":" + (closed ? "true" : "false"));
  }
  void Statement(const std::vector<std::string>& w);

  Context* ctx_;
  Placement start_;  // where each block starts: the includer's placement or this file's own
  Placement place_;
  Block* block_ = nullptr;
  bool skipping_ = false;  // inside a block that an include leaves out
  std::string where_;
  int color_ = 7;
};

void Reader::Statement(const std::vector<std::string>& w) {
  const std::string& op = w[0];
  const size_t n = w.size();
  if (op == "place") {
    Need(n == 3, "place DX,DY K[,KY]");
    const Point d = ToPoint(w[1], where_);
    place_.dx = d.x, place_.dy = d.y;
    if (w[2].find(',') == std::string::npos) {
      place_.kx = place_.k = ToNumber(w[2], where_);
    } else {
      const Point k = ToPoint(w[2], where_);
      place_.kx = k.x, place_.k = k.y;
    }
    if (block_ == nullptr) start_ = place_;
  } else if (op == "color") {
    Need(n == 2, "color N");
    color_ = (int)ToNumber(w[1], where_);
  } else if (op == "line" || op == "shape") {
    Need(n >= 3, "line P P ...");
    const std::vector<Point> pts = Points(w, 1, n);
    for (size_t i = 0; i + 1 < pts.size(); ++i) Line(pts[i], pts[i + 1]);
    if (op == "shape") Line(pts.back(), pts.front());
  } else if (op == "pline") {
    const bool closed = w.back() == "close";
    const size_t end = closed ? n - 1 : n;
    Need(end >= 4, "pline W P P ... [close]");
    const double width = L(w[1]);
    Polyline(Points(w, 2, end), width, width, closed);
  } else if (op == "taper") {
    Need(n >= 5, "taper W0 W1 P P ...");
    Polyline(Points(w, 3, n), L(w[1]), L(w[2]), false);
  } else if (op == "rect") {
    Need(n == 3, "rect P W,H");
    const Point p = P(w[1]);
    const Point s = ToPoint(w[2], where_);
    const double sw = s.x * place_.kx, sh = s.y * place_.k;
    Polyline({p, {p.x + sw, p.y}, {p.x + sw, p.y + sh}, {p.x, p.y + sh}}, 0, 0, true);
  } else if (op == "circle") {
    Need(n == 3, "circle P R");
    Add("circle", {P(w[1])}, ",\"radius\":" + Num(L(w[2])));
  } else if (op == "arc") {
    Need(n == 5, "arc P R A0 A1");
    const double a0 = ToNumber(w[3], where_) * M_PI / 180, a1 = ToNumber(w[4], where_) * M_PI / 180;
    Add("arc", {P(w[1])},
        ",\"radius\":" + Num(L(w[2])) + ",\"start\":" + Num(a0) + ",\"end\":" + Num(a1));
  } else if (op == "solid") {
    Need(n == 4 || n == 5, "solid P P P [P]");
    const std::vector<Point> pts = Points(w, 1, n);
    Add("solid", {pts[0], pts[1], pts[2]}, "");
    if (pts.size() == 4) Add("solid", {pts[0], pts[2], pts[3]}, "");
  } else if (op == "arrow") {
    Need(n == 4, "arrow P Q L");
    const Point a = P(w[1]), b = P(w[2]);
    const double len = L(w[3]);
    const double d = std::hypot(b.x - a.x, b.y - a.y);
    if (d <= len) Die(where_, "an arrow shorter than its head");
    const double ux = (b.x - a.x) / d, uy = (b.y - a.y) / d;
    const Point base{b.x - ux * len, b.y - uy * len};
    const double half = len / 3;
    Line(a, base);
    Add("solid", {b, {base.x - uy * half, base.y + ux * half}, {base.x + uy * half, base.y - ux * half}}, "");
  } else if (op == "text") {
    Need(n >= 4 && n <= 6 && w[3].size() >= 2 && w[3][0] == '"', "text P H \"TEXT\" [centre] [A]");
    bool centred = false;
    double angle = 0;
    for (size_t i = 4; i < n; ++i) {
      if (w[i] == "centre") centred = true;
      else angle = ToNumber(w[i], where_) * M_PI / 180;
    }
    Add("text", {P(w[1])},
        ",\"text\":" + JsonString(w[3].substr(1, w[3].size() - 2)) + ",\"height\":" + Num(L(w[2])) +
            ",\"centred\":" + (centred ? "true" : "false") + ",\"angle\":" + Num(angle) +
            ",\"width_factor\":1");
  } else {
    Die(where_, "unknown statement \"" + op + "\"");
  }
}

void Reader::ReadFile(const std::string& rel, const std::set<std::string>* only) {
  if (ctx_->open_files.count(rel)) Die(rel, "includes itself");
  ctx_->open_files.insert(rel);
  std::ifstream in(ctx_->root + "/" + rel);
  if (!in) Die(rel, "cannot be read");
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    where_ = rel + ":" + std::to_string(++number);
    const std::vector<std::string> w = Words(line, where_);
    if (w.empty()) continue;
    if (w[0] == "block") {
      Need(w.size() == 2, "block NAME");
      const std::string& name = w[1];
      place_ = start_, color_ = 7;
      skipping_ = only != nullptr && only->count(name) == 0;
      if (skipping_) continue;
      if (name.size() > 31) Die(where_, "the name " + name + " is longer than 31 characters");
      for (char c : name)
        if (!(isupper((unsigned char)c) || isdigit((unsigned char)c) || c == '_' || c == '-'))
          Die(where_, "the name " + name + " may hold only A-Z, 0-9, _ and -");
      if (!ctx_->names.insert(name).second) Die(where_, "a second block " + name);
      ctx_->blocks.push_back({name, {}});
      block_ = &ctx_->blocks.back();
    } else if (w[0] == "include") {
      Need(w.size() >= 2, "include FILE [NAME ...]");
      std::set<std::string> names(w.begin() + 2, w.end());
      Reader inner(ctx_, start_);
      inner.ReadFile(w[1], names.empty() ? nullptr : &names);
      block_ = nullptr;  // ctx_->blocks may have moved; shapes after an include need a block
      where_ = rel + ":" + std::to_string(number);
    } else if (!skipping_) {
      Statement(w);
    }
  }
  if (in.bad()) Die(rel, "cannot be read");
  ctx_->open_files.erase(rel);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: symbol_dxs ROOT SOURCE OUTDIR\n");
    return 2;
  }
  Context ctx;
  ctx.root = argv[1];
  Reader(&ctx, Placement{}).ReadFile(argv[2], nullptr);
  if (ctx.blocks.empty()) Die(argv[2], "holds no block");
  for (const Block& b : ctx.blocks) {
    if (b.entities.empty()) Die(argv[2], "block " + b.name + " draws nothing");
    std::string file = b.name;
    for (char& c : file) c = (char)tolower((unsigned char)c);
    file += ".dxs";
    // One entity a line, numbered from 1 in drawing order, as hostsim writes its drawings.
    std::string text = "{\"entities\":[";
    for (size_t i = 0; i < b.entities.size(); ++i)
      text += std::string(i ? ",\n" : "\n") + "{\"id\":" + std::to_string(i + 1) + "," + b.entities[i] + "}";
    text += "\n]}\n";
    const std::string path = std::string(argv[3]) + "/" + file;
    FILE* f = fopen(path.c_str(), "w");
    if (f == nullptr || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0)
      Die(path, strerror(errno));
    printf("%s\n", file.c_str());
  }
  return 0;
}
