// The drawing commands: render and sheet, as SVG or PNG pictures.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
  } else if (!out.Write(PictureSvg(picture, fit), &problem)) {
    return Fail(out_path, problem);
  }
  if (!CommitOutput(&out, &problem)) return Fail(out_path, problem);
  return kExitOk;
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
  std::vector<unsigned char> bytes;
  std::string problem;
  if (!ReadMemberBytes(lib.fd.get(), m, &bytes, &problem)) return Fail(path, problem);
  if (!HasSlideId(bytes.data(), bytes.size()))
    return Fail(path, "member " + m.name + " is not a slide");
  Slide slide;
  if (!ParseSlide(bytes.data(), bytes.size(), &slide, &problem))
    return Fail(path, "member " + m.name + " cannot be drawn: " + problem);
  if (WritePicture(args[2], DrawSlide(slide), options, lib.st) != kExitOk) return kExitFailed;
  fprintf(ReportTo(args[2]), "%s: %zu shapes -> %s\n", m.name.c_str(), slide.shapes.size(),
          args[2].c_str());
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
  std::vector<Slide> slides;
  std::vector<std::string> names;
  std::vector<bool> drawn;
  slides.reserve(dir.members.size());
  for (const LibraryMember& m : dir.members) {
    std::vector<unsigned char> bytes;
    std::string problem;
    if (!ReadMemberBytes(lib.fd.get(), m, &bytes, &problem)) return Fail(path, problem);
    if (!HasSlideId(bytes.data(), bytes.size())) continue;
    slides.emplace_back();
    names.push_back(m.name);
    drawn.push_back(ParseSlide(bytes.data(), bytes.size(), &slides.back(), &problem));
    if (!drawn.back()) status = Fail(path, "member " + m.name + " cannot be drawn: " + problem);
  }
  if (slides.empty()) return Fail(path, "holds no slides to draw");
  std::vector<SheetCell> cells;
  for (size_t i = 0; i < slides.size(); ++i)
    cells.push_back({names[i], drawn[i] ? &slides[i] : nullptr});
  const std::string title = BaseName(path) + " - " + std::to_string(slides.size()) + " slide" +
                            (slides.size() == 1 ? "" : "s");
  if (WritePicture(args[1], DrawSheet(title, cells, (int)columns), options, lib.st) != kExitOk)
    return kExitFailed;
  fprintf(ReportTo(args[1]), "%zu slide%s -> %s\n", slides.size(), slides.size() == 1 ? "" : "s",
          args[1].c_str());
  return status;
}
