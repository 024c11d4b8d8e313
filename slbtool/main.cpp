// slbtool: makes, lists, takes apart, edits, checks and draws slide and block libraries.
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "blockdata.h"
#include "libfile.h"
#include "libreader.h"
#include "outfile.h"
#include "slide.h"
#include "libformat.h"
#include "slidesvg.h"

namespace {

enum { kExitOk = 0, kExitUsage = 1, kExitFailed = 2 };

std::string Errno() { return strerror(errno ? errno : EIO); }

// "slbtool: FILE: what" on standard error; returns the failure status.
int Fail(const std::string& file, const std::string& what) {
  fflush(stdout);  // keeps the order of what was said on a shared terminal or log
  fprintf(stderr, "slbtool: %s: %s\n", file.c_str(), what.c_str());
  return kExitFailed;
}

struct Command {
  const char* name;
  const char* synopsis;
  const char* help;
  int (*run)(const std::vector<std::string>& args, const std::map<std::string, std::string>& opts);
  std::set<std::string> flags;         // options without a value
  std::set<std::string> valued;        // options that take a value
  size_t min_args, max_args;
};

const Command* FindCommand(const std::string& name);

int Usage(const Command& c, const std::string& what) {
  fprintf(stderr, "slbtool: %s\nusage: slbtool %s\n(slbtool %s --help tells more)\n", what.c_str(),
          c.synopsis, c.name);
  return kExitUsage;
}

// A library open for reading with its checked directory; the descriptor closes itself.
struct OpenedLibrary {
  int fd = -1;
  LibraryDirectory dir;
  struct stat st;
  OpenedLibrary() = default;
  OpenedLibrary(const OpenedLibrary&) = delete;
  OpenedLibrary& operator=(const OpenedLibrary&) = delete;
  ~OpenedLibrary() {
    if (fd >= 0) close(fd);
  }
};

// Opens the library and reads its directory; reports a failure and returns false.
bool OpenLibrary(const std::string& path, OpenedLibrary* lib) {
  lib->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (lib->fd < 0) {
    Fail(path, "cannot be opened: " + Errno());
    return false;
  }
  std::string problem;
  if (fstat(lib->fd, &lib->st) != 0 || !S_ISREG(lib->st.st_mode)) {
    Fail(path, "is not a regular file");
    return false;
  }
  if (!ReadLibraryDirectory(lib->fd, &lib->dir, &problem)) {
    Fail(path, "is damaged: " + problem + " (slbtool verify tells more)");
    return false;
  }
  return true;
}

// The member of that name, or null after reporting that there is none.
const LibraryMember* NamedMember(const std::string& path, const OpenedLibrary& lib,
                                 const std::string& name) {
  const int index = FindMember(lib.dir, name);
  if (index < 0) {
    Fail(path, NoMemberProblem(index, name));
    return nullptr;
  }
  return &lib.dir.members[(size_t)index];
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

// A member name as a file name: '/' would lead out of the chosen directory.
std::string FileNameFor(const std::string& member, const char* extension) {
  std::string name = member;
  for (char& c : name)
    if (c == '/') c = '_';
  if (name.empty()) name = "_";
  return name + extension;
}

bool ReadWholeInput(const std::string& path, std::vector<unsigned char>* bytes,
                    std::string* problem) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *problem = "cannot be opened: " + Errno();
    return false;
  }
  FdCloser closer{fd};
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *problem = "is not a regular file";
    return false;
  }
  if (st.st_size > INT32_MAX) {
    *problem = "is larger than a library can hold";
    return false;
  }
  bytes->resize((size_t)st.st_size);
  size_t done = 0;
  while (done < bytes->size()) {
    ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *problem = n < 0 ? "cannot be read: " + Errno() : std::string("became shorter while read");
      return false;
    }
    done += (size_t)n;
  }
  return true;
}

std::string JsonText(const std::string& text) {
  // Names that are not UTF-8 (old code pages) are shown byte by byte as Latin-1 characters.
  const bool utf8 = IsUtf8(text);
  std::string out = "\"";
  for (unsigned char c : text) {
    char esc[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && !utf8)) {
      snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

// --- create ---------------------------------------------------------------------------------

int CmdCreate(const std::vector<std::string>& args, const std::map<std::string, std::string>&) {
  const std::string& path = args[0];
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return Fail(path, "exists already; slbtool create makes only new libraries");
    return Fail(path, "cannot be created: " + Errno());
  }
  unsigned char image[kEmptyLibrarySize];
  EncodeEmptyLibrary(image);
  errno = 0;
  bool ok = write(fd, image, sizeof image) == (ssize_t)sizeof image && fsync(fd) == 0;
  const int saved = errno;
  if (close(fd) != 0 && ok) ok = false;
  if (!ok) {
    errno = saved;
    const std::string why = Errno();
    unlink(path.c_str());
    return Fail(path, "cannot be written: " + why + "; nothing was left behind");
  }
  printf("Created the empty library %s (%d bytes).\n", path.c_str(), kEmptyLibrarySize);
  return kExitOk;
}

// --- list -----------------------------------------------------------------------------------

struct MemberReport {
  MemberKind kind = MemberKind::kUnknown;
  bool sound = true;
  std::string problem;
  SlideHeader header;           // slides
  uint64_t compressed = 0;      // blocks: gzip bytes
  uint64_t uncompressed = 0;    // blocks: drawing bytes
};

MemberReport Examine(const std::vector<unsigned char>& bytes) {
  MemberReport r;
  r.kind = KindOfMember(bytes);
  if (r.kind == MemberKind::kSlide) {
    Slide slide;
    r.sound = ParseSlide(bytes.data(), bytes.size(), &slide, &r.problem);
    r.header = slide.header;
  } else if (r.kind == MemberKind::kBlock) {
    r.compressed = bytes.size() - kBlockPrefixSize;
    r.sound = CheckBlockPrefix(bytes.data(), bytes.size(), &r.problem) &&
              InflateGzip(bytes.data() + kBlockPrefixSize, bytes.size() - kBlockPrefixSize,
                          nullptr, &r.uncompressed, &r.problem);
  } else {
    r.sound = false;
    char tag[64] = "";
    if (bytes.size() >= (size_t)kBlockPrefixSize)
      snprintf(tag, sizeof tag, "; bytes 4 to 7 are %02X %02X %02X %02X, not the block tag "
               "F8 F8 F9 F9", bytes[4], bytes[5], bytes[6], bytes[7]);
    r.problem = bytes.empty() ? std::string("the member is empty")
                              : std::string("neither a slide (no slide id) nor a block") + tag;
  }
  return r;
}

std::string Describe(const MemberReport& r) {
  std::string text;
  if (r.kind == MemberKind::kSlide) {
    text = "slide";
    if (r.header.level != 0)
      text += ", level " + std::to_string(r.header.level) + ", " +
              std::to_string(r.header.high_x + 1) + "x" + std::to_string(r.header.high_y + 1) +
              (r.header.big_endian ? ", most significant byte first" : "");
  } else if (r.kind == MemberKind::kBlock) {
    text = "block, " + std::to_string(r.compressed) + " bytes compressed";
    if (r.sound) text += ", " + std::to_string(r.uncompressed) + " uncompressed";
  } else {
    text = "unknown";
  }
  if (!r.sound) text += " (damaged: " + r.problem + ")";
  return text;
}

int CmdList(const std::vector<std::string>& args, const std::map<std::string, std::string>& opts) {
  const std::string& path = args[0];
  OpenedLibrary lib;
  if (!OpenLibrary(path, &lib)) return kExitFailed;
  const LibraryDirectory& dir = lib.dir;
  const int fd = lib.fd;
  std::vector<MemberReport> reports;
  for (const LibraryMember& m : dir.members) {
    std::vector<unsigned char> bytes;
    std::string problem;
    if (!ReadMemberBytes(fd, m, &bytes, &problem)) return Fail(path, problem);
    reports.push_back(Examine(bytes));
  }
  if (opts.count("--json")) {
    printf("{\"library\": %s, \"size\": %d, \"members\": [", JsonText(path).c_str(),
           (int)dir.file_length);
    for (size_t i = 0; i < dir.members.size(); ++i) {
      const LibraryMember& m = dir.members[i];
      const MemberReport& r = reports[i];
      printf("%s\n  {\"name\": %s, \"offset\": %d, \"size\": %d", i ? "," : "",
             JsonText(m.name).c_str(), (int)m.offset, (int)m.length);
      if (r.kind == MemberKind::kSlide) {
        printf(", \"kind\": \"slide\"");
        if (r.header.level != 0)
          printf(", \"level\": %d, \"width\": %d, \"height\": %d, \"byte_order\": \"%s\"",
                 r.header.level, r.header.high_x + 1, r.header.high_y + 1,
                 r.header.big_endian ? "big" : "little");
      } else if (r.kind == MemberKind::kBlock) {
        printf(", \"kind\": \"block\", \"compressed\": %llu", (unsigned long long)r.compressed);
        if (r.sound) printf(", \"uncompressed\": %llu", (unsigned long long)r.uncompressed);
      } else {
        printf(", \"kind\": \"unknown\"");
      }
      if (!r.sound) printf(", \"problem\": %s", JsonText(r.problem).c_str());
      printf("}");
    }
    printf("%s]}\n", dir.members.empty() ? "" : "\n");
    return kExitOk;
  }
  size_t width = 4;
  for (const LibraryMember& m : dir.members) width = std::max(width, m.name.size());
  printf("%-*s %10s %10s  %s\n", (int)width, "NAME", "OFFSET", "SIZE", "CONTENT");
  for (size_t i = 0; i < dir.members.size(); ++i) {
    const LibraryMember& m = dir.members[i];
    printf("%-*s %10d %10d  %s\n", (int)width, m.name.c_str(), (int)m.offset, (int)m.length,
           Describe(reports[i]).c_str());
  }
  printf("%zu member%s, %d bytes\n", dir.members.size(), dir.members.size() == 1 ? "" : "s",
         (int)dir.file_length);
  return kExitOk;
}

// --- extract --------------------------------------------------------------------------------

// Writes one member to out_path: a slide unchanged, a block decompressed (or its gzip data
// as stored, raw). Returns an empty string or what went wrong.
std::string ExtractMember(int fd, const LibraryMember& m, const std::string& out_path, bool raw,
                          bool force, const struct stat& lib_st) {
  std::vector<unsigned char> bytes;
  std::string problem;
  if (!ReadMemberBytes(fd, m, &bytes, &problem)) return problem;
  const MemberKind kind = KindOfMember(bytes);
  if (kind == MemberKind::kUnknown && !raw)
    return "member " + m.name + " is neither a slide nor a block (give --raw to take its bytes "
           "as they are)";
  if (kind == MemberKind::kBlock && !raw && !CheckBlockPrefix(bytes.data(), bytes.size(), &problem))
    return "member " + m.name + " is damaged: " + problem + " (give --raw to take its gzip data "
           "as it is)";
  OutputFile out;
  if (!out.Open(out_path, force, lib_st, &problem)) return out_path + " " + problem;
  bool ok = true;
  if (kind == MemberKind::kBlock && raw) {
    ok = out.Write(bytes.data() + kBlockPrefixSize, bytes.size() - kBlockPrefixSize, &problem);
  } else if (kind == MemberKind::kBlock) {
    uint64_t total = 0;
    std::string write_problem;
    ok = InflateGzip(bytes.data() + kBlockPrefixSize, bytes.size() - kBlockPrefixSize,
                     [&](const unsigned char* data, size_t size) {
                       return out.Write(data, size, &write_problem);
                     },
                     &total, &problem);
    if (!ok) {
      return write_problem.empty()
                 ? "member " + m.name + " is damaged: " + problem + "; nothing was written"
                 : out_path + " " + write_problem;
    }
  } else {
    ok = out.Write(bytes.data(), bytes.size(), &problem);
  }
  if (!ok || !out.Commit(&problem)) return out_path + " " + problem;
  return "";
}

const char* ExtensionFor(MemberKind kind, bool raw) {
  if (kind == MemberKind::kSlide) return ".sld";
  if (kind == MemberKind::kBlock) return raw ? ".dxs.gz" : ".dxs";
  return ".bin";
}

MemberKind KindAt(int fd, const LibraryMember& m) {
  std::vector<unsigned char> bytes;
  std::string problem;
  if (!ReadMemberBytes(fd, m, &bytes, &problem)) return MemberKind::kUnknown;
  return KindOfMember(bytes);
}

int CmdExtract(const std::vector<std::string>& args, const std::map<std::string, std::string>& opts) {
  const bool all = opts.count("--all") > 0;
  const bool raw = opts.count("--raw") > 0;
  const bool force = opts.count("--force") > 0;
  const Command& self = *FindCommand("extract");
  if (all && args.size() != 2) return Usage(self, "extract --all takes a library and a directory");
  const std::string& path = args[0];
  OpenedLibrary lib;
  if (!OpenLibrary(path, &lib)) return kExitFailed;
  const int fd = lib.fd;
  const struct stat& st = lib.st;

  if (!all) {
    const LibraryMember* found = NamedMember(path, lib, args[1]);
    if (found == nullptr) return kExitFailed;
    const LibraryMember& m = *found;
    const std::string out_path =
        args.size() > 2 ? args[2] : FileNameFor(m.name, ExtensionFor(KindAt(fd, m), raw));
    const std::string problem = ExtractMember(fd, m, out_path, raw, force, st);
    if (!problem.empty()) return Fail(path, problem);
    printf("%s -> %s\n", m.name.c_str(), out_path.c_str());
    return kExitOk;
  }

  const std::string& out_dir = args[1];
  if (mkdir(out_dir.c_str(), 0777) != 0 && errno != EEXIST)
    return Fail(out_dir, "cannot be made: " + Errno());
  struct stat dst;
  if (stat(out_dir.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode))
    return Fail(out_dir, "is not a directory");
  int status = kExitOk;
  std::set<std::string> used;
  for (const LibraryMember& m : lib.dir.members) {
    const std::string file = FileNameFor(m.name, ExtensionFor(KindAt(fd, m), raw));
    if (!used.insert(file).second) {
      status = Fail(path, "member " + m.name + " was not extracted: an earlier member already "
                    "went to " + file);
      continue;
    }
    const std::string out_path = out_dir + "/" + file;
    const std::string problem = ExtractMember(fd, m, out_path, raw, force, st);
    if (!problem.empty()) {
      status = Fail(path, problem);
      continue;
    }
    printf("%s -> %s\n", m.name.c_str(), out_path.c_str());
  }
  return status;
}

// --- delete and replace ---------------------------------------------------------------------

int CmdDelete(const std::vector<std::string>& args, const std::map<std::string, std::string>&) {
  const RewriteResult r = RewriteLibrary(args[0].c_str(), args[1], nullptr);
  if (!r.ok) return Fail(args[0], r.problem);
  printf("Deleted %s from %s; the old library is in %s.\n", r.member_name.c_str(),
         args[0].c_str(), r.backup_path.c_str());
  return kExitOk;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int CmdReplace(const std::vector<std::string>& args, const std::map<std::string, std::string>&) {
  const std::string& file = args[2];
  std::vector<unsigned char> input;
  std::string problem;
  if (!ReadWholeInput(file, &input, &problem)) return Fail(file, problem);
  std::string what;
  auto make = [&](const std::vector<unsigned char>& old_member, std::vector<unsigned char>* out,
                  std::string* why) {
    MemberKind kind = KindOfMember(old_member);
    if (kind == MemberKind::kUnknown && HasSlideId(input.data(), input.size()))
      kind = MemberKind::kSlide;
    if (kind == MemberKind::kSlide) {
      Slide slide;
      std::string slide_problem;
      if (!ParseSlide(input.data(), input.size(), &slide, &slide_problem)) {
        *why = file + " is not a sound slide: " + slide_problem;
        return false;
      }
      *out = input;
      what = "slide";
      return true;
    }
    if (kind == MemberKind::kUnknown) {
      *why = "the member is neither a slide nor a block, and " + file + " is no slide";
      return false;
    }
    // A block: the drawing is compressed here, or taken as it is when it is gzip data already.
    std::vector<unsigned char> gz;
    uint64_t total = 0;
    std::string gz_problem;
    if (input.size() >= 2 && input[0] == 0x1F && input[1] == 0x8B) {
      if (!InflateGzip(input.data(), input.size(), nullptr, &total, &gz_problem)) {
        *why = file + " holds damaged gzip data: " + gz_problem;
        return false;
      }
      gz = input;
      what = "compressed drawing";
    } else {
      if (!DeflateGzip(input.data(), input.size(), BaseName(file), &gz, &gz_problem)) {
        *why = file + " cannot be compressed: " + gz_problem;
        return false;
      }
      what = "drawing";
    }
    *out = MakeBlockMember(gz);
    return true;
  };
  const RewriteResult r = RewriteLibrary(args[0].c_str(), args[1], make);
  if (!r.ok) return Fail(args[0], r.problem);
  printf("Replaced %s in %s with the %s %s; the old library is in %s.\n", r.member_name.c_str(),
         args[0].c_str(), what.c_str(), file.c_str(), r.backup_path.c_str());
  return kExitOk;
}

// --- verify ---------------------------------------------------------------------------------

int CmdVerify(const std::vector<std::string>& args, const std::map<std::string, std::string>&) {
  const std::string& path = args[0];
  int problems = 0;
  auto report = [&](const std::string& what) {
    printf("%s: %s\n", path.c_str(), what.c_str());
    ++problems;
  };
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(path, "cannot be opened: " + Errno());
  FdCloser closer{fd};
  unsigned char header[kLibraryHeaderSize] = {0};
  const ssize_t got = pread(fd, header, sizeof header, 0);
  // Byte 27 is 1A in the libraries we write; other writers leave it 0.
  if (got == (ssize_t)sizeof header &&
      (memcmp(header, kLibraryHeader, 27) != 0 || (header[27] != 0x1A && header[27] != 0)))
    report("header: it does not start with the library id \"AutoCAD Slide Library 1.0\" CR LF");
  LibraryDirectory dir;
  std::string problem;
  if (!ReadLibraryDirectory(fd, &dir, &problem)) {
    report("directory: " + problem + "; the members were not checked");
  } else {
    std::map<std::string, std::string> seen;  // upper-cased name -> first member of that name
    int slides = 0, blocks = 0;
    for (size_t i = 0; i < dir.members.size(); ++i) {
      const LibraryMember& m = dir.members[i];
      const std::string who = "member " + std::to_string(i + 1) + " (" + m.name + ")";
      std::string upper = m.name;
      for (char& c : upper) c = (char)toupper((unsigned char)c);
      if (!seen.emplace(upper, m.name).second)
        report(who + ": an earlier member is called " + seen[upper] + " as well, and hides it");
      std::vector<unsigned char> bytes;
      if (!ReadMemberBytes(fd, m, &bytes, &problem)) {
        report(who + ": " + problem);
        continue;
      }
      const MemberReport r = Examine(bytes);
      if (r.kind == MemberKind::kSlide) ++slides;
      if (r.kind == MemberKind::kBlock) ++blocks;
      if (!r.sound)
        report(who + ": " + (r.kind == MemberKind::kSlide ? "slide: " :
                             r.kind == MemberKind::kBlock ? "block: " : "") + r.problem);
    }
    if (problems == 0) {
      printf("%s: sound: %zu member%s (%d slide%s, %d block%s), %d bytes\n", path.c_str(),
             dir.members.size(), dir.members.size() == 1 ? "" : "s", slides,
             slides == 1 ? "" : "s", blocks, blocks == 1 ? "" : "s", (int)dir.file_length);
      return kExitOk;
    }
  }
  return Fail(path, std::to_string(problems) + " problem" + (problems == 1 ? "" : "s") + " found");
}

// --- render and sheet -----------------------------------------------------------------------

int WriteSvg(const std::string& out_path, const std::string& svg, const struct stat& lib_st) {
  OutputFile out;
  std::string problem;
  if (!out.Open(out_path, true, lib_st, &problem) || !out.Write(svg.data(), svg.size(), &problem) ||
      !out.Commit(&problem))
    return Fail(out_path, problem);
  return kExitOk;
}

int CmdRender(const std::vector<std::string>& args, const std::map<std::string, std::string>&) {
  const std::string& path = args[0];
  OpenedLibrary lib;
  if (!OpenLibrary(path, &lib)) return kExitFailed;
  const LibraryMember* found = NamedMember(path, lib, args[1]);
  if (found == nullptr) return kExitFailed;
  const LibraryMember& m = *found;
  std::vector<unsigned char> bytes;
  std::string problem;
  if (!ReadMemberBytes(lib.fd, m, &bytes, &problem)) return Fail(path, problem);
  if (!HasSlideId(bytes.data(), bytes.size()))
    return Fail(path, "member " + m.name + " is not a slide");
  Slide slide;
  if (!ParseSlide(bytes.data(), bytes.size(), &slide, &problem))
    return Fail(path, "member " + m.name + " cannot be drawn: " + problem);
  if (WriteSvg(args[2], RenderSlideSvg(slide), lib.st) != kExitOk) return kExitFailed;
  printf("%s: %zu shapes -> %s\n", m.name.c_str(), slide.shapes.size(), args[2].c_str());
  return kExitOk;
}

int CmdSheet(const std::vector<std::string>& args, const std::map<std::string, std::string>& opts) {
  const std::string& path = args[0];
  int columns = 4;
  if (opts.count("--columns")) {
    const std::string& text = opts.at("--columns");
    char* end = nullptr;
    const long n = strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < 1 || n > 100)
      return Usage(*FindCommand("sheet"), "--columns takes a number from 1 to 100, not \"" + text + "\"");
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
    if (!ReadMemberBytes(lib.fd, m, &bytes, &problem)) return Fail(path, problem);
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
  const std::string title =
      BaseName(path) + " - " + std::to_string(slides.size()) + " slide" + (slides.size() == 1 ? "" : "s");
  if (WriteSvg(args[1], RenderSheetSvg(title, cells, columns), lib.st) != kExitOk)
    return kExitFailed;
  printf("%zu slide%s -> %s\n", slides.size(), slides.size() == 1 ? "" : "s", args[1].c_str());
  return status;
}

// --- the command table ----------------------------------------------------------------------

const Command kCommands[] = {
    {"create", "create LIB",
     "Makes a new, empty library LIB: the 32-byte header and the terminating directory entry,\n"
     "68 bytes. An existing file is never overwritten.\n",
     CmdCreate, {}, {}, 1, 1},
    {"list", "list [--json] LIB",
     "Lists the members of LIB, one a line: name, offset, size in bytes, and what it holds (a\n"
     "slide with its format level and screen size; a block with its compressed and\n"
     "uncompressed sizes). A damaged member is marked with what is wrong.\n"
     "  --json  the same as one JSON object\n",
     CmdList, {"--json"}, {}, 1, 1},
    {"extract", "extract [--raw] [--force] LIB NAME [OUT] | extract --all [--raw] [--force] LIB DIR",
     "Writes member NAME of LIB to OUT (default: NAME.sld for a slide, NAME.dxs for a block, in\n"
     "the current directory): a slide as its .sld bytes, a block as its decompressed drawing.\n"
     "The name is matched exactly, or else ignoring case.\n"
     "  --all    every member into DIR (made when missing), each under its own name\n"
     "  --raw    a block's gzip data as stored (NAME.dxs.gz), unchecked; any member's bytes\n"
     "  --force  overwrite existing files (otherwise they are refused)\n",
     CmdExtract, {"--all", "--raw", "--force"}, {}, 2, 3},
    {"delete", "delete LIB NAME",
     "Removes member NAME from LIB. The library is backed up to LIB's name with the extension\n"
     ".bak, locked, written anew into a temporary file beside it and moved into place; on any\n"
     "failure it stays as it was.\n",
     CmdDelete, {}, {}, 2, 2},
    {"replace", "replace LIB NAME FILE",
     "Replaces member NAME of LIB with FILE, keeping its place in the directory: for a slide,\n"
     "FILE must be a sound slide; for a block, FILE is the drawing, compressed here (or stored\n"
     "as it is when it is gzip data already). Backup, lock and temporary file as for delete.\n",
     CmdReplace, {}, {}, 3, 3},
    {"verify", "verify LIB",
     "Checks LIB: its header; its directory (terminating entry, offsets ascending and contiguous,\n"
     "file length); every slide's header and record stream; every block's prefix (length and\n"
     "tag) and its gzip data in full. Prints one line a problem and exits with 2 when there is\n"
     "any, or one line that says the library is sound and exits with 0.\n",
     CmdVerify, {}, {}, 1, 1},
    {"render", "render LIB NAME OUT.svg",
     "Draws slide NAME of LIB as an SVG picture: its vectors, offset and common-endpoint\n"
     "vectors and solid fills in their colours, on a black screen of the slide's proportions.\n",
     CmdRender, {}, {}, 3, 3},
    {"sheet", "sheet [--columns N] LIB OUT.svg",
     "Draws every slide of LIB in a grid of cells, each with its name, the way an icon menu\n"
     "shows them. A slide that cannot be read is crossed out, reported, and makes the exit\n"
     "status 2.\n"
     "  --columns N  cells a row (default 4)\n",
     CmdSheet, {}, {"--columns"}, 2, 2},
};

const Command* FindCommand(const std::string& name) {
  for (const Command& c : kCommands)
    if (name == c.name) return &c;
  return nullptr;
}

void PrintOverview(FILE* to) {
  fprintf(to, "usage: slbtool COMMAND [OPTIONS] ARGS...\n\n"
              "Makes, lists, edits, checks and draws slide libraries (.slb) and block libraries "
              "(.dxl).\n\n");
  for (const Command& c : kCommands) fprintf(to, "  slbtool %s\n", c.synopsis);
  fprintf(to, "\nslbtool COMMAND --help tells more. Exit status: 0 success, 1 usage error, "
              "2 failure.\n");
}

int RunCommand(const Command& c, int argc, char** argv) {
  std::vector<std::string> args;
  std::map<std::string, std::string> opts;
  bool options_end = false;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (!options_end && a.size() > 1 && a[0] == '-') {
      if (a == "--") {
        options_end = true;
      } else if (a == "--help" || a == "-h") {
        printf("usage: slbtool %s\n\n%s", c.synopsis, c.help);
        return kExitOk;
      } else if (c.flags.count(a)) {
        opts[a] = "";
      } else if (c.valued.count(a)) {
        if (i + 1 >= argc) return Usage(c, a + " needs a value");
        opts[a] = argv[++i];
      } else {
        return Usage(c, "unknown option " + a + " for " + c.name);
      }
      continue;
    }
    args.push_back(a);
  }
  if (args.size() < c.min_args) return Usage(c, std::string("too few arguments for ") + c.name);
  if (args.size() > c.max_args) return Usage(c, std::string("too many arguments for ") + c.name);
  return c.run(args, opts);
}

}  // namespace

int main(int argc, char** argv) {
  // cp and mv run as children; their statuses must be obtainable.
  signal(SIGCHLD, SIG_DFL);
  if (argc < 2) {
    PrintOverview(stderr);
    return kExitUsage;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    if (name == "help" && argc > 2) {
      const Command* c = FindCommand(argv[2]);
      if (c != nullptr) {
        printf("usage: slbtool %s\n\n%s", c->synopsis, c->help);
        return kExitOk;
      }
    }
    PrintOverview(stdout);
    return kExitOk;
  }
  const Command* c = FindCommand(name);
  if (c == nullptr) {
    fprintf(stderr, "slbtool: unknown command \"%s\"\n", name.c_str());
    PrintOverview(stderr);
    return kExitUsage;
  }
  return RunCommand(*c, argc - 2, argv + 2);
}
