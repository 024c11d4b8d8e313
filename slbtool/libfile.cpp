#include "libfile.h"

#include <fcntl.h>
#include <strings.h>

#include <cstdio>

#include "blockdata.h"
#include "cli.h"
#include "libformat.h"

MemberKind KindOfMember(const std::vector<unsigned char>& bytes) {
  if (HasSlideId(bytes.data(), bytes.size())) return MemberKind::kSlide;
  if (HasBlockTag(bytes.data(), bytes.size())) return MemberKind::kBlock;
  return MemberKind::kUnknown;
}

bool ReadMemberBytes(int fd, const LibraryMember& member, std::vector<unsigned char>* bytes,
                     std::string* problem) {
  bytes->assign((size_t)member.length, 0);
  const ssize_t got = PreadFully(fd, bytes->data(), bytes->size(), (off_t)member.offset);
  if (got == (ssize_t)bytes->size()) return true;
  *problem = "member " + member.name + " cannot be read whole" +
             (got < 0 ? ": " + ErrnoText() : std::string(" (the file is shorter)"));
  return false;
}

int FindMember(const LibraryDirectory& dir, const std::string& name) {
  int found = -1;
  for (size_t i = 0; i < dir.members.size(); ++i)
    if (dir.members[i].name == name) return (int)i;
  for (size_t i = 0; i < dir.members.size(); ++i) {
    if (strcasecmp(dir.members[i].name.c_str(), name.c_str()) != 0) continue;
    if (found >= 0) return -2;
    found = (int)i;
  }
  return found;
}

std::string NoMemberProblem(int find_result, const std::string& name) {
  if (find_result == -2)
    return "holds several members whose names differ from " + name +
           " in case only; give the name exactly";
  return "holds no member named " + name;
}

bool OpenLibrary(const std::string& path, OpenedLibrary* lib) {
  lib->fd.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!lib->fd.valid()) {
    Fail(path, "cannot be opened: " + ErrnoText());
    return false;
  }
  std::string problem;
  if (fstat(lib->fd.get(), &lib->st) != 0 || !S_ISREG(lib->st.st_mode)) {
    Fail(path, "is not a regular file");
    return false;
  }
  if (!ReadLibraryDirectory(lib->fd.get(), &lib->dir, &problem)) {
    Fail(path, "is damaged: " + problem + " (slbtool verify tells more)");
    return false;
  }
  return true;
}

const LibraryMember* NamedMember(const std::string& path, const OpenedLibrary& lib,
                                 const std::string& name) {
  const int index = FindMember(lib.dir, name);
  if (index < 0) {
    Fail(path, NoMemberProblem(index, name));
    return nullptr;
  }
  return &lib.dir.members[(size_t)index];
}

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
