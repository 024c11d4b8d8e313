// The drawing commands: render and sheet.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli.h"
#include "libfile.h"
#include "slidesvg.h"

namespace {

int WriteSvg(const std::string& out_path, const std::string& svg, const struct stat& lib_st) {
  OutputFile out;
  std::string problem;
  if (!OpenOutput(&out, out_path, true, lib_st, &problem) || !out.Write(svg, &problem) ||
      !CommitOutput(&out, &problem))
    return Fail(out_path, problem);
  return kExitOk;
}

}  // namespace

int CmdRender(const CommandLine& line) {
  const std::vector<std::string>& args = line.args;
  const std::string& path = args[0];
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
  if (WriteSvg(args[2], RenderSlideSvg(slide), lib.st) != kExitOk) return kExitFailed;
  fprintf(ReportTo(args[2]), "%s: %zu shapes -> %s\n", m.name.c_str(), slide.shapes.size(),
          args[2].c_str());
  return kExitOk;
}

int CmdSheet(const CommandLine& line) {
  const std::vector<std::string>& args = line.args;
  const std::string& path = args[0];
  int columns = 4;
  if (line.Has("--columns")) {
    const std::string& text = line.opts.at("--columns");
    char* end = nullptr;
    const long n = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < 1 || n > 100)
      return UsageError(line, "--columns takes a number from 1 to 100, not \"" + text + "\"");
    columns = (int)n;
  }
  OpenedLibrary lib;
  if (!OpenLibrary(path, &lib)) return kExitFailed;
  const LibraryDirectory& dir = lib.dir;
  std::vector<Slide> slides;
  std::vector<std::string> names;
  std::vector<bool> drawn;
  int status = kExitOk;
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
  if (WriteSvg(args[1], RenderSheetSvg(title, cells, columns), lib.st) != kExitOk)
    return kExitFailed;
  fprintf(ReportTo(args[1]), "%zu slide%s -> %s\n", slides.size(), slides.size() == 1 ? "" : "s",
          args[1].c_str());
  return status;
}
