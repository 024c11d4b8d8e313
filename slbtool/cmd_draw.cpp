// The drawing commands: render and sheet. A slide is read twice, in pieces: once to check it
// whole (a damaged slide is refused, or crossed out, before anything is drawn), once to draw
// it, each shape written out as it comes. Neither the slide nor the picture is ever held whole.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli.h"
#include "libfile.h"
#include "slidesvg.h"

namespace {

// The picture's file and the writer that fills it.
struct SvgFile {
  OutputFile out;
  std::string problem;  // why a write failed
  SvgWriter svg{[this](const char* data, size_t size) { return out.Write(data, size, &problem); }};
};

// Draws the member's shapes into the picture through draw_shape; the slide was checked before.
// Returns "" or the failure message (with the file it concerns in *file).
std::string DrawMember(int fd, const LibraryMember& m, SvgFile* file,
                       const SlideParser::ShapeSink& draw_shape, bool* on_output) {
  SlideParser draw(draw_shape);
  std::string problem;
  if (ParseMemberSlide(fd, m, &draw, &problem)) return "";
  *on_output = !file->problem.empty();
  if (*on_output) return file->problem;
  if (!problem.empty()) return problem;
  return "member " + m.name + " changed while it was drawn: " + draw.problem();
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
  const int fd = lib.fd.get();
  std::vector<unsigned char> head;
  std::string problem;
  if (!ReadMemberHead(fd, m, &head, &problem)) return Fail(path, problem);
  if (!HasSlideId(head.data(), head.size()))
    return Fail(path, "member " + m.name + " is not a slide");
  SlideParser check;
  if (!ParseMemberSlide(fd, m, &check, &problem))
    return Fail(path, problem.empty() ? "member " + m.name + " cannot be drawn: " + check.problem()
                                      : problem);

  SvgFile file;
  if (!OpenOutput(&file.out, args[2], true, lib.st, &problem)) return Fail(args[2], problem);
  SlideSvg picture(&file.svg, check.header());
  bool on_output = false;
  problem = DrawMember(fd, m, &file,
                       [&](const SlideShape& shape) { return picture.Shape(shape); }, &on_output);
  if (problem.empty() && !picture.End()) {
    problem = file.problem;
    on_output = true;
  }
  if (!problem.empty()) return Fail(on_output ? args[2] : path, problem);
  if (!CommitOutput(&file.out, &problem)) return Fail(args[2], problem);
  fprintf(ReportStream(args[2]), "%s: %zu shapes -> %s\n", EscapeControlBytes(m.name).c_str(),
          check.shapes(), EscapeControlBytes(args[2]).c_str());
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
  const int fd = lib.fd.get();

  // First every slide is checked; what is kept of each is its header.
  struct Cell {
    const LibraryMember* member;
    bool sound;
    SlideHeader header;
  };
  std::vector<Cell> cells;
  int status = kExitOk;
  for (const LibraryMember& m : lib.dir.members) {
    std::vector<unsigned char> head;
    std::string problem;
    if (!ReadMemberHead(fd, m, &head, &problem)) return Fail(path, problem);
    if (!HasSlideId(head.data(), head.size())) continue;
    SlideParser check;
    const bool sound = ParseMemberSlide(fd, m, &check, &problem);
    if (!problem.empty()) return Fail(path, problem);
    if (!sound) status = Fail(path, "member " + m.name + " cannot be drawn: " + check.problem());
    cells.push_back({&m, sound, check.header()});
  }
  if (cells.empty()) return Fail(path, "holds no slides to draw");

  SvgFile file;
  std::string problem;
  if (!OpenOutput(&file.out, args[1], true, lib.st, &problem)) return Fail(args[1], problem);
  const std::string title = BaseName(path) + " - " + std::to_string(cells.size()) + " slide" +
                            (cells.size() == 1 ? "" : "s");
  SheetSvg sheet(&file.svg, title, cells.size(), columns);
  bool on_output = false;
  for (const Cell& cell : cells) {
    sheet.BeginCell(cell.member->name, cell.sound ? &cell.header : nullptr);
    if (cell.sound) {
      problem = DrawMember(fd, *cell.member, &file,
                           [&](const SlideShape& shape) { return sheet.Shape(shape); },
                           &on_output);
      if (!problem.empty()) return Fail(on_output ? args[1] : path, problem);
    }
    sheet.EndCell();
  }
  if (!sheet.End()) return Fail(args[1], file.problem);
  if (!CommitOutput(&file.out, &problem)) return Fail(args[1], problem);
  fprintf(ReportStream(args[1]), "%zu slide%s -> %s\n", cells.size(),
          cells.size() == 1 ? "" : "s", EscapeControlBytes(args[1]).c_str());
  return status;
}
