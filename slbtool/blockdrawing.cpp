/*
 * Turns a library member into drawing entities, and those into picture items or SVG.
 * ReadBlockDrawing checks the tag and prefix, streams the remaining bytes through a GzipInflater
 * into one string and has ParseDrawingText read it. DrawBlockDrawing flattens the inserts,
 * measures the result, works out one scale and offset for everything, and then emits items in the
 * order of the flattened entities. BlockSvg runs it on a cell of fixed size.
 */
#include "blockdrawing.h"

#include <algorithm>
#include <cmath>

#include "blockdata.h"
#include "libfile.h"
#include "reader.h"
#include "slidesvg.h"

bool ParseDrawingText(const std::string& text, BlockDrawing* drawing, std::string* problem) {
  drawingfile::DrawingData data;
  std::string error;
  if (!drawingfile::ParseDrawing(text, &data, &error)) {
    *problem = "holds a damaged drawing: " + error;
    return false;
  }
  // The caller's drawing is touched only after the parse has succeeded.
  drawing->entities = std::move(data.entities);
  drawing->blocks = std::move(data.blocks);
  drawing->warnings = std::move(data.warnings);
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
    // Tested before appending, so text never outgrows the limit: exactly 16777216 bytes pass, one
    // more stops the inflation.
    if (text.size() + size > (size_t)kMaxBlockDrawingBytes) {
      too_large = true;
      return false;
    }
    text.append((const char*)data, size);
    return true;
  });
  std::string read_problem;
  // False with an empty read_problem is taken as Feed having stopped the reading; the checks below
  // then find the cause.
  if (!ReadMemberPieces(fd, m, kBlockPrefixSize,
                        [&](const unsigned char* data, size_t size) { return inflater.Feed(data, size); },
                        &read_problem) &&
      !read_problem.empty()) {
    *problem = read_problem;
    *unreadable = true;
    return false;
  }
  // This comes before Finish because the inflater's problem is empty after its sink stopped, and
  // the message would name no cause.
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
  // These pointers reach into flat, which must not change while they are used.
  for (const Entity& e : flat) all.push_back(&e);
  auto box = drawingfile::DrawingExtents(all);
  if (!box) return;
  // Texts are drawn in a monospace font 1.2 times their height, as hostsim draws them: each
  // character 0.72 of the height wide, which the extents' estimate does not reach.
  constexpr double kFontSize = 1.2, kAdvance = 0.72;
  for (const Entity& e : flat) {
    if (e.kind != EntityKind::kText) continue;
    // Height 10 and 5 characters give a width of 36; centred on x = 100, the text spans 82 to 118.
    const double width = kAdvance * e.height * (double)e.text.size();
    const double x0 = e.centred ? e.points[0][0] - width / 2 : e.points[0][0];
    box->minx = std::min(box->minx, x0);
    box->maxx = std::max(box->maxx, x0 + width);
    box->miny = std::min(box->miny, e.points[0][1] - 0.25 * e.height);
    box->maxy = std::max(box->maxy, e.points[0][1] + e.height);
  }
  const double w = box->maxx - box->minx, h = box->maxy - box->miny;
  // A drawing with no width or no height is scaled by its other side, and a single point keeps 1,
  // so nothing divides by zero. Otherwise the tighter side decides: 376 by 138 in an area of 188
  // by 138 gives min(0.5, 1) = 0.5.
  double k = 1;
  if (w > 0 && h > 0) k = std::min(area.width / w, area.height / h);
  else if (w > 0) k = area.width / w;
  else if (h > 0) k = area.height / h;
  const double left = area.x + (area.width - w * k) / 2, top_y = area.y + (area.height - h * k) / 2;
  // Drawing y grows upward and picture y downward, so y is measured from maxy.
  auto at = [&](const Pt& p) { return PicturePoint{left + (p[0] - box->minx) * k, top_y + (box->maxy - p[1]) * k}; };
  auto segments = [&](const std::vector<Pt>& pts, bool closed, PictureColour colour) {
    if (pts.size() < 2) return;
    PictureItem item;
    item.kind = PictureItem::kSegments;
    item.stroke = colour;
    // Every segment has its own pair of points: 4 points give 3 pairs, and closing adds a fourth.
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
        // Quads, where there are any, replace the plain line.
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
        // With points[0] in front, the outline runs from it along the arc and back, which closes
        // the wedge.
        pts.insert(pts.begin(), e.points[0]);
        polygon(pts, colour);
        break;
      }
      case EntityKind::kSolid:
        // A solid's four corners are stored in zigzag order, such as (0,0), (1,0), (0,1), (1,1).
        // Swapping the last two walks the edge; the stored order would draw a bow tie.
        if (e.points.size() == 4) polygon({e.points[0], e.points[1], e.points[3], e.points[2]}, colour);
        else polygon(e.points, colour);
        break;
      case EntityKind::kTrace: {
        const auto c = drawingfile::TraceCorners(e);
        // This order makes c[0]-c[1] and c[2]-c[3] opposite sides of the outline.
        polygon({c[0], c[2], c[3], c[1]}, colour);
        break;
      }
      case EntityKind::kText: {
        PictureItem item;
        item.kind = PictureItem::kText;
        item.points = {at(e.points[0])};
        item.text = e.text;
        item.font = "monospace";
        // Text scales with the drawing: height 10 at k = 0.5 gives 6.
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
  // 188 is 200 - 2 * 6 and 138 is 150 - 2 * 6.
  DrawBlockDrawing(d, {6, 6, 188, 138}, &picture.items);
  std::string svg;
  WritePictureSvg(picture, FitPicture(picture, 0, 0), [&](const char* data, size_t size) {
    svg.append(data, size);
    return true;
  });
  return svg;
}
