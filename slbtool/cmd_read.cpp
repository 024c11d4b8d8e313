// The reading commands: list and extract.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "blockdata.h"
#include "cli.h"
#include "dirbatch.h"
#include "libfile.h"
#include "memberfiles.h"
#include "textescape.h"

namespace {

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

void PrintJson(const std::string& path, const LibraryDirectory& dir,
               const std::vector<MemberReport>& reports) {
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
}

// A member name as a file name: '/' would lead out of the chosen directory, and control bytes
// (C0, DEL, and the C1 controls of a UTF-8 name) would reach every terminal that lists the
// directory; each becomes '_'. Names that meet after this are told apart by the caller.
std::string FileNameFor(const std::string& member, const char* extension) {
  std::string name = ReplaceControlBytes(member, '_');
  for (char& c : name)
    if (c == '/') c = '_';
  if (name.empty()) name = "_";
  return name + extension;
}

const char* ExtensionFor(MemberKind kind, bool raw) {
  if (kind == MemberKind::kSlide) return ".sld";
  if (kind == MemberKind::kBlock) return raw ? ".dxs.gz" : ".dxs";
  return ".bin";
}

MemberKind KindAt(int fd, const LibraryMember& m) {
  std::vector<unsigned char> head;
  std::string problem;
  if (!ReadMemberHead(fd, m, &head, &problem)) return MemberKind::kUnknown;
  return KindOfMember(head.data(), head.size());
}

// The list that extract --all writes beside the members: a line for each member file, in
// directory order, and comments for what create --from cannot bring back as it was.
class MemberListWriter {
 public:
  explicit MemberListWriter(const std::string& library) : library_(library) {
    text_ = "# The members of " + Comment(BasePart(library)) + " in directory order, as slbtool "
            "extract --all wrote them.\n# slbtool create NEW --from this-list makes the library "
            "again.\n";
  }

  void Extracted(const std::string& member, MemberKind kind, const std::string& file) {
    std::string line;
    if (kind == MemberKind::kUnknown) {
      Note(member, "is neither a slide nor a block, so no library made from the list holds it");
      return;
    }
    if (!ListLineFor(file, &line)) {
      Note(member, "went to a file whose name a list cannot hold");
      return;
    }
    std::string why;
    const std::string back = MemberNameOf(
        file, kind == MemberKind::kBlock ? LibraryKind::kBlocks : LibraryKind::kSlides, &why);
    if (back != member) Note(member, "comes back as " + (back.empty() ? "nothing: " + why : back));
    text_ += line + "\n";
    ++entries_;
  }
  void Missing(const std::string& member, const std::string& why) {
    text_ += "# " + Comment(member) + " was not extracted: " + Comment(why) + "\n";
  }

  const std::string& text() const { return text_; }
  size_t entries() const { return entries_; }

 private:
  // A comment stays one line, and a name's control bytes do not reach whoever shows the list.
  static std::string Comment(const std::string& text) { return EscapeControlBytes(text); }
  // In the list and on standard error; the extraction itself went well.
  void Note(const std::string& member, const std::string& what) {
    text_ += "# " + Comment(member) + " " + Comment(what) + "\n";
    fflush(stdout);
    fprintf(stderr, "slbtool: %s: note: member %s %s\n", EscapeControlBytes(library_).c_str(),
            EscapeControlBytes(member).c_str(), EscapeControlBytes(what).c_str());
  }

  std::string library_;
  std::string text_;
  size_t entries_ = 0;
};


// Without --force a block is not extracted when its drawing would be more than this many
// times as large as its gzip data. Deflate comes to about 1,032:1 at most, and only on one
// byte repeated, so drawings stay far below it, while gzip data made to fill the disk (a few
// megabytes that inflate to gigabytes) is stopped before it does.
constexpr uint64_t kMaxInflation = 1000;

// Where ExtractMember writes a member: open is called once the member is found fit to be
// written, write for each piece; each says what went wrong as a whole phrase, the path in it.
struct MemberSink {
  std::function<bool(std::string* problem)> open;
  std::function<bool(const unsigned char* data, size_t size, std::string* problem)> write;
};

// Writes one member into the sink, reading it in pieces: a slide unchanged, a block
// decompressed (or its gzip data as stored, raw). Returns an empty string or what went wrong;
// the caller commits what was written, or throws it away after a failure.
std::string ExtractMember(int fd, const LibraryMember& m, bool raw, bool force,
                          const MemberSink& sink) {
  std::vector<unsigned char> head;
  std::string problem;
  if (!ReadMemberHead(fd, m, &head, &problem)) return problem;
  const MemberKind kind = KindOfMember(head.data(), head.size());
  if (kind == MemberKind::kUnknown && !raw)
    return "member " + m.name + " is neither a slide nor a block (give --raw to take its bytes "
           "as they are)";
  if (kind == MemberKind::kBlock && !raw && !CheckBlockPrefix(head.data(), (size_t)m.length, &problem))
    return "member " + m.name + " is damaged: " + problem + " (give --raw to take its gzip data "
           "as it is)";
  if (!sink.open(&problem)) return problem;
  std::string write_problem;
  auto write = [&](const unsigned char* data, size_t size) {
    return sink.write(data, size, &write_problem);
  };
  bool ok = true;
  if (kind == MemberKind::kBlock && !raw) {
    const uint64_t compressed = (uint64_t)m.length - kBlockPrefixSize;
    const uint64_t limit = force ? UINT64_MAX : kMaxInflation * std::max<uint64_t>(compressed, 1);
    bool too_large = false;
    uint64_t inflated = 0;
    GzipInflater inflater([&](const unsigned char* data, size_t size) {
      inflated += size;
      too_large = inflated > limit;
      return !too_large && write(data, size);
    });
    ok = ReadMemberPieces(fd, m, kBlockPrefixSize,
                          [&](const unsigned char* data, size_t size) {
                            return inflater.Feed(data, size);
                          },
                          &problem) &&
         inflater.Finish();
    if (too_large)
      return "member " + m.name + " would inflate to more than " + std::to_string(kMaxInflation) +
             " times its " + std::to_string(compressed) + " bytes of gzip data; nothing was "
             "written (give --force to extract it all the same)";
    if (!write_problem.empty()) return write_problem;
    if (!ok && !problem.empty()) return problem;
    if (!ok) return "member " + m.name + " is damaged: " + inflater.problem() + "; nothing was written";
  } else {
    ok = ReadMemberPieces(fd, m, kind == MemberKind::kBlock ? kBlockPrefixSize : 0, write, &problem);
    if (!write_problem.empty()) return write_problem;
    if (!ok) return problem;
  }
  return "";
}

// Writes one member to out_path as one output file; a failure leaves no file under out_path.
std::string ExtractMemberTo(int fd, const LibraryMember& m, const std::string& out_path, bool raw,
                            bool force, const struct stat& lib_st) {
  OutputFile out;
  MemberSink sink;
  sink.open = [&](std::string* problem) {
    if (OpenOutput(&out, out_path, force, lib_st, problem)) return true;
    *problem = out_path + " " + *problem;
    return false;
  };
  sink.write = [&](const unsigned char* data, size_t size, std::string* problem) {
    if (out.Write(data, size, problem)) return true;
    *problem = out_path + " " + *problem;
    return false;
  };
  std::string problem = ExtractMember(fd, m, raw, force, sink);
  if (problem.empty() && !CommitOutput(&out, &problem)) return out_path + " " + problem;
  return problem;
}

}  // namespace

int CmdList(const CommandLine& line) {
  const std::string& path = line.args[0];
  OpenedLibrary lib;
  if (!OpenLibrary(path, &lib)) return kExitFailed;
  const LibraryDirectory& dir = lib.dir;
  std::vector<MemberReport> reports;
  for (const LibraryMember& m : dir.members) {
    reports.push_back(ExamineMember(lib.fd.get(), m));
    if (!reports.back().readable) return Fail(path, reports.back().problem);
  }
  if (line.Has("--json")) {
    PrintJson(path, dir, reports);
    return kExitOk;
  }
  // Names come from the file: their control bytes are shown escaped, one member a line.
  std::vector<std::string> names;
  size_t width = 4;
  for (const LibraryMember& m : dir.members) {
    names.push_back(EscapeControlBytes(m.name));
    width = std::max(width, names.back().size());
  }
  printf("%-*s %10s %10s  %s\n", (int)width, "NAME", "OFFSET", "SIZE", "CONTENT");
  for (size_t i = 0; i < dir.members.size(); ++i) {
    const LibraryMember& m = dir.members[i];
    printf("%-*s %10d %10d  %s\n", (int)width, names[i].c_str(), (int)m.offset, (int)m.length,
           EscapeControlBytes(Describe(reports[i])).c_str());
  }
  printf("%zu member%s, %d bytes\n", dir.members.size(), dir.members.size() == 1 ? "" : "s",
         (int)dir.file_length);
  return kExitOk;
}

int CmdExtract(const CommandLine& line) {
  const std::vector<std::string>& args = line.args;
  const bool all = line.Has("--all");
  const bool raw = line.Has("--raw");
  const bool force = line.Has("--force");
  if (all && args.size() != 2) return UsageError(line, "extract --all takes a library and a directory");
  const std::string& path = args[0];
  OpenedLibrary lib;
  if (!OpenLibrary(path, &lib)) return kExitFailed;
  const int fd = lib.fd.get();

  if (!all) {
    const LibraryMember* found = NamedMember(path, lib, args[1]);
    if (found == nullptr) return kExitFailed;
    const LibraryMember& m = *found;
    const std::string out_path =
        args.size() > 2 ? args[2] : FileNameFor(m.name, ExtensionFor(KindAt(fd, m), raw));
    const std::string problem = ExtractMemberTo(fd, m, out_path, raw, force, lib.st);
    if (!problem.empty()) return Fail(path, problem);
    fprintf(ReportTo(out_path), "%s -> %s\n", EscapeControlBytes(m.name).c_str(),
            EscapeControlBytes(out_path).c_str());
    return kExitOk;
  }

  const std::string& out_dir = args[1];
  if (mkdir(out_dir.c_str(), 0777) != 0 && errno != EEXIST)
    return Fail(out_dir, "cannot be made: " + ErrnoText());
  // Every file is made inside the directory opened here, never through what a name there
  // leads to: a link at a member's name is refused, or with --force replaced itself.
  DirectoryBatch batch;
  std::string problem;
  if (!batch.Open(out_dir, &problem)) return Fail(out_dir, problem);
  auto place = [&](const std::string& file, struct stat* there, bool* replaces) -> std::string {
    int error;
    *replaces = false;
    if (!batch.Look(file, there, &error))
      return error == 0 ? "" : "cannot be examined: " + ErrnoText(error);
    if (S_ISDIR(there->st_mode)) return "is a directory";
    if (there->st_dev == lib.st.st_dev && there->st_ino == lib.st.st_ino)
      return "is the library itself; nothing was written";
    if (!force) return "exists already; give --force to overwrite it";
    *replaces = true;
    return "";
  };
  // Writes one file of the batch (not yet under its name); "" or what went wrong.
  auto begin = [&](const std::string& file, int* slot) -> std::string {
    struct stat there;
    bool replaces;
    const std::string why = place(file, &there, &replaces);
    if (!why.empty()) return why;
    std::string begun;
    *slot = batch.Begin(file, replaces ? &there : nullptr, &begun);
    return begun;
  };
  auto name = [&](int slot, std::string* why) {
    if (batch.Name(slot, force, why)) return true;
    if (*why == "exists already") *why += "; give --force to overwrite it";
    return false;
  };

  // Every member is written first, then all are synced at once and given their names in
  // directory order; what happened to each is reported in that order too.
  struct Planned {
    MemberKind kind;
    std::string file;
    int slot = -1;
    std::string problem;
    bool duplicate = false;  // an earlier member went to the same file
  };
  std::vector<Planned> planned;
  planned.reserve(lib.dir.members.size());
  std::set<std::string> used;
  for (const LibraryMember& m : lib.dir.members) {
    planned.emplace_back();
    Planned& p = planned.back();
    p.kind = KindAt(fd, m);
    p.file = FileNameFor(m.name, ExtensionFor(p.kind, raw));
    if (!used.insert(p.file).second) {
      p.problem = "an earlier member already went to " + p.file;
      p.duplicate = true;
      continue;
    }
    const std::string out_path = out_dir + "/" + p.file;
    MemberSink sink;
    sink.open = [&](std::string* why) {
      *why = begin(p.file, &p.slot);
      if (!why->empty()) *why = out_path + " " + *why;
      return why->empty();
    };
    sink.write = [&](const unsigned char* data, size_t size, std::string* why) {
      if (batch.Write(p.slot, data, size, why)) return true;
      *why = out_path + " " + *why;
      return false;
    };
    p.problem = ExtractMember(fd, m, raw, force, sink);
    std::string why;
    if (p.problem.empty() && !batch.Finish(p.slot, false, &why)) p.problem = out_path + " " + why;
    if (!p.problem.empty() && p.slot >= 0) batch.Drop(p.slot);
  }
  if (!batch.SyncAll(&problem)) return Fail(out_dir, problem + "; no member was extracted");

  int status = kExitOk;
  // The list of what was extracted, in directory order, from which create --from makes the
  // library again; what it cannot bring back is said in comments and in notes.
  MemberListWriter list(path);
  for (size_t i = 0; i < planned.size(); ++i) {
    const LibraryMember& m = lib.dir.members[i];
    Planned& p = planned[i];
    const std::string out_path = out_dir + "/" + p.file;
    std::string why;
    if (p.problem.empty() && !name(p.slot, &why)) p.problem = out_path + " " + why;
    if (!p.problem.empty()) {
      list.Missing(m.name, p.problem);
      status = Fail(path, p.duplicate ? "member " + m.name + " was not extracted: " + p.problem
                                    : p.problem);
      continue;
    }
    printf("%s -> %s\n", EscapeControlBytes(m.name).c_str(), EscapeControlBytes(out_path).c_str());
    list.Extracted(m.name, p.kind, p.file);
  }
  const std::string list_path = out_dir + "/" + kMemberListName;
  int slot = -1;
  problem = begin(kMemberListName, &slot);
  const bool listed = problem.empty() && batch.Write(slot, list.text().data(), list.text().size(), &problem) &&
                      batch.Finish(slot, true, &problem) && name(slot, &problem);
  batch.SyncDirectory();
  if (!listed) return Fail(list_path, problem);
  printf("%s lists the %zu member%s extracted, in directory order\n",
         EscapeControlBytes(list_path).c_str(),
         list.entries(), list.entries() == 1 ? "" : "s");
  return status;
}
