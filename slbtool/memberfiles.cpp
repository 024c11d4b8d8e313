#include "memberfiles.h"

#include <fcntl.h>
#include <stdint.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "blockdata.h"
#include "cli.h"
#include "fileio.h"
#include "libfile.h"
#include "libformat.h"
#include "slide.h"

bool ReadWholeInput(const std::string& path, std::vector<unsigned char>* bytes,
                    std::string* problem) {
  FdGuard fd(OpenRegularFile(path, problem));  // a FIFO would keep a plain open waiting
  if (!fd.valid()) return false;
  struct stat st;
  if (fstat(fd.get(), &st) != 0) {
    *problem = "cannot be examined: " + ErrnoText();
    return false;
  }
  // Tested before the resize, so an oversized file costs no memory.
  if (st.st_size > INT32_MAX) {
    *problem = "is larger than a library can hold";
    return false;
  }
  bytes->resize((size_t)st.st_size);
  // The size is the one fstat gave: a file that shrinks in between comes up short and is refused,
  // and one that grows is read only up to the old size.
  const ssize_t n = ReadFully(fd.get(), bytes->data(), bytes->size());
  if (n != (ssize_t)bytes->size()) {
    *problem = n < 0 ? "cannot be read: " + ErrnoText() : std::string("became shorter while read");
    return false;
  }
  return true;
}

bool CheckSlideMember(const std::vector<unsigned char>& input, std::string* problem) {
  SlideParser check;  // checks without keeping the shapes
  // Finish runs only when Feed has accepted all the input, so the message comes from whichever of
  // the two failed first.
  if (check.Feed(input.data(), input.size()) && check.Finish()) return true;
  *problem = "is not a sound slide: " + check.problem();
  return false;
}

bool BlockMemberFrom(const std::string& file, const std::vector<unsigned char>& input,
                     std::vector<unsigned char>* member, std::string* what, std::string* problem) {
  // The gzip header names the file, as gzip's own does.
  std::vector<unsigned char> gz;
  std::string gz_problem;
  // The bytes 1F 8B open every gzip stream. They decide here, not the name, so a .dxs file that is
  // gzip data already is not compressed twice. The size test comes first to keep an input of no or
  // one byte from being read past its end.
  if (input.size() >= 2 && input[0] == 0x1F && input[1] == 0x8B) {
    uint64_t total = 0;
    // Inflated only as a check: the member keeps the input's own gzip bytes, and total is not used
    // further.
    if (!InflateGzip(input.data(), input.size(), nullptr, &total, &gz_problem)) {
      *problem = "holds damaged gzip data: " + gz_problem;
      return false;
    }
    gz = input;
    *what = "compressed drawing";
  } else {
    if (!DeflateGzip(input.data(), input.size(), BasePart(file), &gz, &gz_problem)) {
      *problem = "cannot be compressed: " + gz_problem;
      return false;
    }
    *what = "drawing";
  }
  *member = MakeBlockMember(gz);
  return true;
}

LibraryKind KindOfLibrary(const std::string& path, int fd, const LibraryDirectory& dir) {
  for (const LibraryMember& m : dir.members) {
    std::vector<unsigned char> head;
    std::string unread;
    // A member whose head cannot be read is passed over, not reported: a library with a damaged
    // first member is still known by its second. The library's name counts only when no member
    // settles the kind, as in an empty library.
    if (!ReadMemberHead(fd, m, &head, &unread)) continue;
    switch (KindOfMember(head.data(), head.size())) {
      case MemberKind::kSlide: return LibraryKind::kSlides;
      case MemberKind::kBlock: return LibraryKind::kBlocks;
      case MemberKind::kUnknown: break;
    }
  }
  const std::string base = BasePart(path);
  // The size test guards the pointer arithmetic, which would start before the string for a name
  // shorter than four characters.
  return base.size() >= 4 && strcasecmp(base.c_str() + base.size() - 4, ".dxl") == 0
             ? LibraryKind::kBlocks
             : LibraryKind::kSlides;
}

const char* KindText(LibraryKind kind) {
  return kind == LibraryKind::kBlocks ? "block library" : "slide library";
}

namespace {

// For a text shorter than end the subtraction would wrap and compare would throw, so the sizes are
// compared first. Case counts: .DXS does not match .dxs.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string MemberNameKey(const std::string& name) {
  std::string upper = name;
  // Only a to z change, so the key does not depend on the locale and bytes above 127 stay as they
  // are: "Door1" and "DOOR1" share the key "DOOR1".
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return upper;
}

std::string MemberNameOf(const std::string& file, LibraryKind kind, std::string* problem) {
  char name[kMemberNameArea];
  if (kind == LibraryKind::kBlocks) {
    // As blklibadd names the .dxs.gz file it made of FILE.dxs.
    if (EndsWith(file, ".dxs.gz")) {
      MemberNameFor(file.c_str(), 1, name);
    } else if (EndsWith(file, ".dxs")) {
      // MemberNameFor sees plan.dxs.gz for plan.dxs and for plan.dxs.gz alike, so the two get one
      // name and clash when given together.
      MemberNameFor((file + ".gz").c_str(), 1, name);
    } else {
      *problem = "is neither a drawing (.dxs) nor a compressed drawing (.dxs.gz), which is what "
                 "a block library takes";
      return "";
    }
  } else {
    MemberNameFor(file.c_str(), 0, name);
  }
  // *problem is written only on failure. A caller that tells success by an empty *problem, as
  // MembersFromFiles does, has to pass it in empty.
  if (name[0] == '\0') *problem = "gives an empty member name, which would end the directory";
  return name;
}

namespace {

// "a", "a and b", "a, b and c".
std::string Enumerate(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i)
    text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return text;
}

}  // namespace

namespace {

// Slides up to this many bytes in all are kept in memory once they are checked; the others are
// read again from their files when the library is written, so that memory does not grow with
// the files.
constexpr int64_t kKeptSlideBytes = 2 << 20;

// The least a member of a file of this size can take in the library: a slide or gzip data is
// stored as it is; a drawing is compressed, to no less than the gzip header and trailer.
int64_t LeastMemberLength(const std::string& file, LibraryKind kind, int64_t size) {
  if (kind == LibraryKind::kSlides) return size;
  return kBlockPrefixSize + (EndsWith(file, ".dxs.gz") ? size : 18);
}

}  // namespace

bool MembersFromFiles(const std::vector<std::string>& files, LibraryKind kind,
                      const LibraryDirectory* old, InputFiles* inputs,
                      std::vector<NewMember>* members, std::string* problem, bool* too_large) {
  members->clear();
  *too_large = false;
  size_t bad_files = 0;
  auto bad = [&](const std::string& file, std::string why) {
    if (kind == LibraryKind::kSlides && EndsWith(file, ".dxs"))
      why += " (a drawing goes into a block library, whose name ends in .dxl)";
    Fail(file, why);
    ++bad_files;
  };
  // First what needs no reading: each file's name and what fstat tells of it.
  members->reserve(files.size());
  int64_t least = kLibraryHeaderSize + (int64_t)kDirEntrySize;
  if (old != nullptr)
    for (const LibraryMember& m : old->members) least += kDirEntrySize + m.length;
  for (const std::string& file : files) {
    std::string why;
    NewMember member;
    member.name = MemberNameOf(file, kind, &why);
    if (why.empty()) member.file = inputs->Open(file, &why);
    if (member.file == nullptr) {
      bad(file, why);
      continue;
    }
    least += kDirEntrySize + LeastMemberLength(file, kind, member.file->size);
    members->push_back(std::move(member));
  }
  // The names, compared as the append tools compare them (ASCII case does not count), in the
  // order first given.
  std::vector<std::pair<std::string, size_t>> keys;  // name -> the member that gives it
  keys.reserve(members->size());
  for (size_t i = 0; i < members->size(); ++i) keys.emplace_back(MemberNameKey((*members)[i].name), i);
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::map<std::string, std::string> old_names;
  if (old != nullptr)
    for (const LibraryMember& m : old->members) old_names.emplace(MemberNameKey(m.name), m.name);
  std::vector<std::pair<size_t, std::string>> clashes;  // first member -> the clash
  for (size_t at = 0; at < keys.size();) {
    size_t end = at + 1;
    while (end < keys.size() && keys[end].first == keys[at].first) ++end;
    std::vector<std::string> by;
    for (size_t k = at; k < end; ++k) by.push_back(*(*members)[keys[k].second].file->path);
    const auto in_library = old_names.find(keys[at].first);
    if (in_library != old_names.end())
      clashes.emplace_back(keys[at].second, in_library->second + " is in the library already (" +
                                                Enumerate(by) + ")");
    else if (by.size() > 1)
      clashes.emplace_back(keys[at].second, keys[at].first + " is given by " + Enumerate(by));
    at = end;
  }
  std::sort(clashes.begin(), clashes.end());
  keys = {};
  old_names.clear();

  auto summary = [&]() {
    problem->clear();
    if (bad_files > 0) {
      const std::string which = files.size() == 1 ? std::string("the file cannot")
                                : bad_files == files.size()
                                    ? "none of the " + std::to_string(files.size()) + " files can"
                                    : std::to_string(bad_files) + " of the " +
                                          std::to_string(files.size()) + " files cannot";
      *problem = which + " be added to a " + KindText(kind);
    }
    if (!clashes.empty()) {
      if (!problem->empty()) *problem += "; ";
      *problem += std::string(clashes.size() == 1 ? "a name clashes: " : "names clash: ");
      for (size_t i = 0; i < clashes.size(); ++i) *problem += (i ? "; " : "") + clashes[i].second;
    }
    return problem->empty();
  };
  // Nothing is read for a command that cannot succeed whatever the files hold.
  if (!clashes.empty()) return summary();
  if (least > INT32_MAX) {
    *too_large = true;
    problem->clear();
    return false;
  }

  // Then each file is read and checked: a slide kept (while the bound allows) or left in its
  // file, a block compressed here or its gzip data checked, and kept.
  int64_t kept = 0;
  size_t made = 0;  // the sound ones move to the front, in order
  for (NewMember& member : *members) {
    InputFile& file = *member.file;
    const std::string& path = *file.path;
    std::string why;
    bool sound;
    if (kind == LibraryKind::kBlocks) {
      std::vector<unsigned char> input;
      input.reserve((size_t)file.size);
      std::string what;
      sound = inputs->Read(file, [&](const unsigned char* data, size_t size) {
                input.insert(input.end(), data, data + size);
                return true;
              }, &why) && BlockMemberFrom(path, input, &member.bytes, &what, &why);
      inputs->Done(file);
      member.file = nullptr;
    } else {
      SlideParser check;  // checks without keeping the shapes
      const bool keep = kept + file.size <= kKeptSlideBytes;
      if (keep) member.bytes.reserve((size_t)file.size);
      sound = inputs->Read(file, [&](const unsigned char* data, size_t size) {
                if (keep) member.bytes.insert(member.bytes.end(), data, data + size);
                return check.Feed(data, size);
              }, &why);
      if (sound && !check.Finish()) sound = false;
      if (!sound && why.empty()) why = "is not a sound slide: " + check.problem();
      if (keep) {
        kept += file.size;
        inputs->Done(file);
        member.file = nullptr;
      }
    }
    if (!sound) {
      bad(path, why);
      continue;
    }
    if (&(*members)[made] != &member) (*members)[made] = std::move(member);
    ++made;
  }
  members->resize(made);
  return summary();
}

bool ReadMemberList(const std::string& list, std::vector<std::string>* paths,
                    std::string* problem) {
  // A list may come through a pipe (-, or a shell's <(...)), so it is read as it comes, up to
  // a bound that no list of library members reaches.
  const size_t kMaxList = 64u << 20;
  FdGuard own(list == "-" ? -1 : open(list.c_str(), O_RDONLY | O_CLOEXEC));
  const int fd = list == "-" ? STDIN_FILENO : own.get();
  if (fd < 0) {
    *problem = "cannot be opened: " + ErrnoText();
    return false;
  }
  std::string text;
  char block[65536];
  for (;;) {
    const ssize_t n = ReadFully(fd, block, sizeof block);
    if (n < 0) {
      *problem = errno == EISDIR ? "is a directory" : "cannot be read: " + ErrnoText();
      return false;
    }
    text.append(block, (size_t)n);
    if (text.size() > kMaxList) {
      *problem = "is longer than 64 MiB; no list of members is";
      return false;
    }
    if ((size_t)n < sizeof block) break;
  }
  const std::string folder = list == "-" ? "." : DirectoryPart(list);
  paths->clear();
  size_t line_number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (line.find('\0') != std::string::npos) {
      *problem = "line " + std::to_string(line_number) + " holds a NUL byte; it is no list";
      return false;
    }
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    line = line.substr(first, line.find_last_not_of(" \t\r") + 1 - first);
    paths->push_back(line[0] == '/' || folder == "." ? line : folder + "/" + line);
  }
  paths->shrink_to_fit();  // held for the whole command: a hundred thousand paths, some MB
  return true;
}

bool ListLineFor(const std::string& file_name, std::string* line) {
  // Blanks at the end of a line are not part of its path.
  if (file_name.empty() || file_name.find_first_of("\n\r") != std::string::npos ||
      isspace((unsigned char)file_name.back()))
    return false;
  // "#1.sld" becomes "./#1.sld", which ReadMemberList neither skips nor trims. The cast is needed
  // because isspace is undefined for negative char values.
  const bool guarded = file_name[0] == '#' || isspace((unsigned char)file_name[0]);
  *line = (guarded ? "./" : "") + file_name;
  return true;
}
