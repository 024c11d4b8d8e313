// The drawing commands: render and sheet, as SVG or PNG pictures. A slide is read in pieces
// into its compact shapes (a few times its size), and an SVG picture is written as it is
// drawn, so that neither the member nor the picture is held whole. A block's drawing is held
// whole (kMaxBlockDrawingBytes at most) to find its extents.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "blockdrawing.h"
#include "cli.h"
#include "libfile.h"
#include "picture.h"
#include "slidepng.h"
#include "slidesvg.h"

namespace {

// --format, --width and --height, and the format that OUT's name implies.
struct PictureOptions {
  bool png = false;
  long width = 0, height = 0;  // 0: not chosen
};

int ReadPictureOptions(const CommandLine& line, const std::string& out_path, PictureOptions* o) {
  if (line.Has("--format")) {
    const std::string& format = line.opts.at("--format");
    if (format != "png" && format != "svg")
      return UsageError(line, "--format takes png or svg, not \"" + format + "\"");
    o->png = format == "png";
  } else {
    o->png = out_path.size() >= 4 && strcasecmp(out_path.c_str() + out_path.size() - 4, ".png") == 0;
  }
  if (o->png && !PngPicturesBuiltIn()) return Fail(out_path, kPngNotBuiltIn);
  int status = kExitOk;
  if (!NumberOption(line, "--width", 1, kMaxPngSide, &o->width, &status) ||
      !NumberOption(line, "--height", 1, kMaxPngSide, &o->height, &status))
    return status;
  return kExitOk;
}

int WritePicture(const std::string& out_path, const Picture& picture, const PictureOptions& o,
                 const struct stat& lib_st) {
  const PictureFit fit = FitPicture(picture, (double)o.width, (double)o.height);
  OutputFile out;
  std::string problem;
  if (!OpenOutput(&out, out_path, true, lib_st, &problem)) return Fail(out_path, problem);
  if (o.png) {
    std::string png_problem;
    const bool painted = WritePicturePng(
        picture, fit, [&](const void* data, size_t size) { return out.Write(data, size, &problem); },
        &png_problem);
    ReleasePictureCaches();  // the one picture of the run is drawn
    if (!painted)
      return Fail(out_path, png_problem.empty() ? problem : png_problem + "; nothing was written");
  } else if (!WritePictureSvg(picture, fit, [&](const char* data, size_t size) {
               return out.Write(data, size, &problem);
             })) {
    return Fail(out_path, problem);
  }
  if (!CommitOutput(&out, &problem)) return Fail(out_path, problem);
  return kExitOk;
}

// Reads the member as a slide into *slide, in pieces. True when it is sound; otherwise
// *problem says why, and *unreadable tells a failed read of the library from a damaged slide.
bool ReadSlide(int fd, const LibraryMember& m, Slide* slide, std::string* problem,
               bool* unreadable) {
  SlideParser parser([slide](const SlideShape& shape) {
    slide->shapes.push_back(shape);
    return true;
  });
  const bool sound = ParseMemberSlide(fd, m, &parser, problem);
  if (parser.header_read()) slide->header = parser.header();
  slide->records = parser.records();
  *unreadable = !sound && !problem->empty();
  if (!sound && !*unreadable) *problem = "member " + m.name + " cannot be drawn: " + parser.problem();
  return sound;
}

std::string Count(size_t n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

}  // namespace

int CmdRender(const CommandLine& line) {
  const std::vector<std::string>& args = line.args;
  const std::string& path = args[0];
  PictureOptions options;
  const int usage = ReadPictureOptions(line, args[2], &options);
  if (usage != kExitOk) return usage;
  OpenedLibrary lib;
  if (!OpenLibrary(path, &lib)) return kExitFailed;
  const LibraryMember* found = NamedMember(path, lib, args[1]);
  if (found == nullptr) return kExitFailed;
  const LibraryMember& m = *found;
  std::vector<unsigned char> head;
  std::string problem;
  if (!ReadMemberHead(lib.fd.get(), m, &head, &problem)) return Fail(path, problem);
  if (!HasSlideId(head.data(), head.size()))
    return Fail(path, "member " + m.name + " is not a slide");
  Slide slide;
  bool unreadable = false;
  if (!ReadSlide(lib.fd.get(), m, &slide, &problem, &unreadable)) return Fail(path, problem);
  if (WritePicture(args[2], DrawSlide(slide), options, lib.st) != kExitOk) return kExitFailed;
  fprintf(ReportTo(args[2]), "%s: %zu shapes -> %s\n", EscapeControlBytes(m.name).c_str(),
          slide.shapes.size(), EscapeControlBytes(args[2]).c_str());
  return kExitOk;
}

int CmdSheet(const CommandLine& line) {
  const std::vector<std::string>& args = line.args;
  const std::string& path = args[0];
  long columns = 4;
  int status = kExitOk;
  if (!NumberOption(line, "--columns", 1, 100, &columns, &status)) return status;
  PictureOptions options;
  status = ReadPictureOptions(line, args[1], &options);
  if (status != kExitOk) return status;
  OpenedLibrary lib;
  if (!OpenLibrary(path, &lib)) return kExitFailed;
  const LibraryDirectory& dir = lib.dir;
  // Slides and block drawings, kept where the cells point at them.
  std::deque<Slide> slides;
  std::deque<BlockDrawing> blocks;
  std::vector<SheetCell> cells;
  for (const LibraryMember& m : dir.members) {
    std::vector<unsigned char> head;
    std::string problem;
    if (!ReadMemberHead(lib.fd.get(), m, &head, &problem)) return Fail(path, problem);
    bool unreadable = false;
    SheetCell cell;
    cell.name = m.name;
    if (HasSlideId(head.data(), head.size())) {
      slides.emplace_back();
      if (ReadSlide(lib.fd.get(), m, &slides.back(), &problem, &unreadable)) {
        cell.slide = &slides.back();
      } else {
        if (unreadable) return Fail(path, problem);
        slides.back().shapes.clear();  // a damaged slide is crossed out: none of its shapes is kept
        status = Fail(path, problem);
      }
    } else if (HasBlockTag(head.data(), head.size())) {
      blocks.emplace_back();
      if (ReadBlockDrawing(lib.fd.get(), m, &blocks.back(), &problem, &unreadable)) {
        const BlockDrawing* drawing = &blocks.back();
        cell.draw = [drawing](const PictureRect& area, std::vector<PictureItem>* items) {
          DrawBlockDrawing(*drawing, area, items);
        };
      } else {
        if (unreadable) return Fail(path, problem);
        blocks.back() = BlockDrawing();
        status = Fail(path, "member " + m.name + " " + problem);
      }
    } else {
      continue;
    }
    cells.push_back(std::move(cell));
  }
  if (cells.empty()) return Fail(path, "holds no slides or blocks to draw");
  // "3 slides", "5 blocks", or "3 slides, 5 blocks" for a library of both.
  std::string what;
  if (!slides.empty()) what = Count(slides.size(), "slide");
  if (!blocks.empty()) what += (what.empty() ? "" : ", ") + Count(blocks.size(), "block");
  const std::string title = BasePart(path) + " - " + what;
  if (WritePicture(args[1], DrawSheet(title, cells, (int)columns), options, lib.st) != kExitOk)
    return kExitFailed;
  fprintf(ReportTo(args[1]), "%s -> %s\n", what.c_str(), EscapeControlBytes(args[1]).c_str());
  return status;
}
