// The library a command reads and its members: opening it with its checked directory, finding
// members by name, reading their bytes and telling what they hold.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fileio.h"
#include "libreader.h"
#include "slide.h"

enum class MemberKind { kSlide, kBlock, kUnknown };

// A slide when the bytes start with the slide id, a block when they carry the block tag.
MemberKind KindOfMember(const std::vector<unsigned char>& bytes);

// Reads the member's bytes from the library open on fd.
bool ReadMemberBytes(int fd, const LibraryMember& member, std::vector<unsigned char>* bytes,
                     std::string* problem);

// The member called name: the first one of exactly that name, else the only one whose name
// differs in case alone. Returns its index, -1 when there is none, -2 when several differ
// from the name in case alone.
int FindMember(const LibraryDirectory& dir, const std::string& name);
// What a negative result of FindMember means, as a phrase after the library's name.
std::string NoMemberProblem(int find_result, const std::string& name);

// A library open for reading with its checked directory; the descriptor closes itself.
struct OpenedLibrary {
  FdGuard fd;
  LibraryDirectory dir;
  struct stat st;
};

// Opens the library and reads its directory; reports a failure and returns false.
bool OpenLibrary(const std::string& path, OpenedLibrary* lib);
// The member of that name, or null after reporting that there is none.
const LibraryMember* NamedMember(const std::string& path, const OpenedLibrary& lib,
                                 const std::string& name);

// What a member holds, with the problem that makes it unsound.
struct MemberReport {
  MemberKind kind = MemberKind::kUnknown;
  bool sound = true;
  std::string problem;
  SlideHeader header;           // slides
  uint64_t compressed = 0;      // blocks: gzip bytes
  uint64_t uncompressed = 0;    // blocks: drawing bytes
};

// Checks a slide's header and records, or a block's prefix and its gzip data in full.
MemberReport Examine(const std::vector<unsigned char>& bytes);
// The report as the CONTENT column of list.
std::string Describe(const MemberReport& report);
