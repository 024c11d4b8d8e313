// The library a command reads and its members: opening it with its checked directory, finding
// members by name, reading their bytes in bounded pieces and telling what they hold.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "blockdata.h"
#include "fileio.h"
#include "libreader.h"
#include "slide.h"

enum class MemberKind { kSlide, kBlock, kUnknown };

// Bytes enough to tell what a member holds: the slide id, or the block prefix.
enum { kMemberHeadSize = kSlideIdSize };
// The largest piece of a member a command holds at once.
enum { kMemberPieceSize = 64 * 1024 };

// A slide when the bytes start with the slide id, a block when they carry the block tag.
MemberKind KindOfMember(const unsigned char* data, size_t size);

// Hands the member's bytes from `from` on to the sink, in pieces of at most kMemberPieceSize.
// False when the file is shorter than the directory says or a read fails (*problem says so),
// or when the sink stopped (*problem is then empty).
bool ReadMemberPieces(int fd, const LibraryMember& member, int64_t from, const ByteSink& sink,
                      std::string* problem);
// The member's first bytes: kMemberHeadSize of them, or the whole member when it is shorter.
bool ReadMemberHead(int fd, const LibraryMember& member, std::vector<unsigned char>* head,
                    std::string* problem);

// Feeds the member to the parser in pieces and finishes it. False when the slide is unsound
// (parser->problem(), or the parser's sink stopped it) with *problem empty, or when the file
// could not be read, with *problem saying why.
bool ParseMemberSlide(int fd, const LibraryMember& member, SlideParser* parser,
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

// Opens the library (a regular file only) and reads its directory; reports a failure and
// returns false.
bool OpenLibrary(const std::string& path, OpenedLibrary* lib);
// The member of that name, or null after reporting that there is none.
const LibraryMember* NamedMember(const std::string& path, const OpenedLibrary& lib,
                                 const std::string& name);

// What a member holds, with the problem that makes it unsound.
struct MemberReport {
  MemberKind kind = MemberKind::kUnknown;
  bool sound = true;
  bool readable = true;         // false: the library file could not be read (problem says why)
  std::string problem;
  SlideHeader header;           // slides
  uint64_t compressed = 0;      // blocks: gzip bytes
  uint64_t uncompressed = 0;    // blocks: drawing bytes
};

// Checks a slide's header and records, or a block's prefix and its gzip data in full, reading
// the member from the library in pieces: the memory it takes does not depend on its size.
MemberReport ExamineMember(int fd, const LibraryMember& member);
// The report as the CONTENT column of list.
std::string Describe(const MemberReport& report);
