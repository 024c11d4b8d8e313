// The drawing as a level-2 slide file (see slideformat.h), least significant byte first, fitted
// to a fixed screen.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "drawing.h"
#include "lebytes.h"
#include "slideformat.h"

namespace hostsim {

namespace {

enum : int {
  kScreenWidth = 640,
  kScreenHeight = 480,
  kHighX = kScreenWidth - 1,
  kHighY = kScreenHeight - 1,
};

// The word that marks the slide of a run that ended on an error, drawn in strokes across the
// top of the screen (slides hold no text): its band, the letters' size and their colour.
enum : int {
  kNoteBand = 48,
  kLetterWidth = 16,
  kLetterHeight = 24,
  kLetterGap = 8,
  kNoteColour = 1,
};

// The strokes of each letter of "INCOMPLETE" on a grid 4 wide and 6 high, as x1 y1 x2 y2.
struct Letter {
  char c;
  std::vector<std::array<int, 4>> strokes;
};
const Letter kLetters[] = {
    {'I', {{2, 0, 2, 6}, {1, 0, 3, 0}, {1, 6, 3, 6}}},
    {'N', {{0, 0, 0, 6}, {0, 6, 4, 0}, {4, 0, 4, 6}}},
    {'C', {{4, 6, 0, 6}, {0, 6, 0, 0}, {0, 0, 4, 0}}},
    {'O', {{0, 0, 0, 6}, {0, 6, 4, 6}, {4, 6, 4, 0}, {4, 0, 0, 0}}},
    {'M', {{0, 0, 0, 6}, {0, 6, 2, 3}, {2, 3, 4, 6}, {4, 6, 4, 0}}},
    {'P', {{0, 0, 0, 6}, {0, 6, 4, 6}, {4, 6, 4, 3}, {4, 3, 0, 3}}},
    {'L', {{0, 6, 0, 0}, {0, 0, 4, 0}}},
    {'E', {{4, 6, 0, 6}, {0, 6, 0, 0}, {0, 0, 4, 0}, {0, 3, 3, 3}}},
    {'T', {{0, 6, 4, 6}, {2, 6, 2, 0}}},
};

class SlideOut {
 public:
  // Fits the extents to the screen, below a band of top_band pixels kept free.
  SlideOut(double minx, double miny, double maxx, double maxy, int top_band) {
    const double margin = std::max(maxx - minx, maxy - miny) * 0.05;
    minx -= margin;
    miny -= margin;
    maxx += margin;
    maxy += margin;
    const double w = maxx - minx, h = maxy - miny;
    const int high_y = kHighY - top_band;
    scale_ = std::min(w > 0 ? kHighX / w : 1e300, h > 0 ? high_y / h : 1e300);
    if (!(scale_ < 1e300)) scale_ = 1;
    // The drawing sits in the middle of the screen (of what the band leaves of it).
    ox_ = (kHighX - w * scale_) / 2 - minx * scale_;
    oy_ = (high_y - h * scale_) / 2 - miny * scale_;
  }

  // "INCOMPLETE" in the colour of the note, centred in the band at the top of the screen.
  void IncompleteWord() {
    const std::string word = "INCOMPLETE";
    const int width = (int)word.size() * (kLetterWidth + kLetterGap) - kLetterGap;
    const int x0 = (kHighX - width) / 2;
    const int y0 = kHighY - (kNoteBand + kLetterHeight) / 2;
    Color(kNoteColour);
    for (size_t i = 0; i < word.size(); ++i) {
      const int x = x0 + (int)i * (kLetterWidth + kLetterGap);
      for (const Letter& l : kLetters) {
        if (l.c != word[i]) continue;
        for (const auto& k : l.strokes) {
          U16(x + k[0] * kLetterWidth / 4);
          U16(y0 + k[1] * kLetterHeight / 6);
          U16(x + k[2] * kLetterWidth / 4);
          U16(y0 + k[3] * kLetterHeight / 6);
        }
      }
    }
  }

  void Header() {
    s_.assign((const char*)kSlideId, sizeof kSlideId);
    s_ += (char)kSlideType;
    s_ += (char)2;
    U16(kHighX);
    U16(kHighY);
    const uint32_t aspect = (uint32_t)std::lround((double)kScreenWidth / kScreenHeight * kSlideAspectScale);
    unsigned char field[4];
    PutLE32(field, aspect);
    s_.append((const char*)field, sizeof field);
    U16(0);
    U16(kSlideTestNumber);
  }

  void Color(int color) {
    if (color < 0 || color > 255) color = 7;
    if (color == color_) return;
    color_ = color;
    s_ += (char)color;
    s_ += (char)kRecordColour;
  }

  void Vector(const Pt& a, const Pt& b) {
    U16(X(a[0]));
    U16(Y(a[1]));
    U16(X(b[0]));
    U16(Y(b[1]));
  }

  void Outline(const std::vector<Pt>& pts) {
    for (size_t i = 0; i < pts.size(); ++i) Vector(pts[i], pts[(i + 1) % pts.size()]);
  }

  void Fill(const std::vector<Pt>& pts) {
    const int n = (int)std::min<size_t>(pts.size(), kMaxFillVertices);
    FillRecord(n, -1);
    for (int i = 0; i < n; ++i) FillRecord(X(pts[i][0]), Y(pts[i][1]));
    FillRecord(0, -1);
  }

  std::string End() {
    U16(kRecordEnd << 8);
    return s_;
  }

 private:
  int X(double x) const { return Clamp(x * scale_ + ox_, kHighX); }
  int Y(double y) const { return Clamp(y * scale_ + oy_, kHighY); }
  static int Clamp(double v, int high) {
    if (!std::isfinite(v)) return 0;
    return (int)std::clamp(std::lround(v), 0L, (long)high);
  }
  void U16(int v) {
    unsigned char field[2];
    PutLE16(field, (uint16_t)v);
    s_.append((const char*)field, sizeof field);
  }
  void FillRecord(int x, int y) {
    U16(kRecordFill << 8);
    U16(x);
    U16(y);
  }

  std::string s_;
  double scale_ = 1, ox_ = 0, oy_ = 0;
  int color_ = -1;
};

std::vector<Pt> PiePolygon(const Entity& e, int segments) {
  std::vector<Pt> pts{e.points[0]};
  for (int i = 0; i <= segments; ++i) {
    const double a = e.start + (e.end - e.start) * i / segments;
    pts.push_back(Pt{e.points[0][0] + e.radius * std::cos(a), e.points[0][1] + e.radius * std::sin(a), 0});
  }
  return pts;
}

}  // namespace

std::string DrawingSlideBytes(const Drawing& d, const RunEnd& end) {
  // Inserts are drawn as the plain entities of their blocks.
  const std::vector<Entity> flat = drawingfile::Flatten(d.Entities(), d.Blocks());
  std::vector<const Entity*> entities;
  for (const Entity& e : flat) entities.push_back(&e);
  const Box b = DrawingExtents(entities).value_or(Box{0, 0, 1, 1});
  SlideOut o(b.minx, b.miny, b.maxx, b.maxy, end.complete ? 0 : kNoteBand);
  o.Header();
  if (!end.complete) o.IncompleteWord();
  for (const Entity* e : entities) {
    // The colour comes before the entity's first vector.
    o.Color(e->color);
    const auto& p = e->points;
    switch (e->kind) {
      case EntityKind::kLine:
        o.Vector(p[0], p[1]);
        break;
      case EntityKind::kTrace: {
        const auto c = TraceCorners(*e);
        const std::vector<Pt> quad{c[0], c[2], c[3], c[1]};
        o.Fill(quad);
        o.Outline(quad);
        break;
      }
      case EntityKind::kSolid: {
        const std::vector<Pt> tri{p[0], p[1], p[2]};
        o.Fill(tri);
        o.Outline(tri);
        break;
      }
      case EntityKind::kText: {
        const auto box = TextBox(*e);
        o.Outline({box[0], box[1], box[2], box[3]});
        break;
      }
      case EntityKind::kCircle:
      case EntityKind::kArc: {
        const auto pts = drawingfile::ArcPoints(*e);
        for (size_t i = 1; i < pts.size(); ++i) o.Vector(pts[i - 1], pts[i]);
        break;
      }
      case EntityKind::kPolyline: {
        const auto quads = drawingfile::PolylineSegments(*e);
        if (quads.empty()) {
          for (size_t i = 1; i < p.size(); ++i) o.Vector(p[i - 1], p[i]);
          if (e->closed && p.size() > 2) o.Vector(p.back(), p.front());
        }
        for (const auto& q : quads) {
          const std::vector<Pt> quad(q.begin(), q.end());
          o.Fill(quad);
          o.Outline(quad);
        }
        break;
      }
      case EntityKind::kInsert:
        break;  // flattened above
      case EntityKind::kPie:
        // The fill takes at most ten vertices: the centre and nine on the arc.
        o.Fill(PiePolygon(*e, 8));
        o.Outline(PiePolygon(*e, 24));
        break;
    }
  }
  return o.End();
}

}  // namespace hostsim
