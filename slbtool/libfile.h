// Members of a library whose directory ReadLibraryDirectory has read and checked: finding
// them by name, reading their bytes, telling what they hold, and rewriting the library with
// one member removed or replaced, with the append tools' safety.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libreader.h"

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

// What a rewrite does to the member it found: nothing more for a delete, or fill *replacement
// from the old member's bytes. Returning false stops the rewrite with *problem as the reason.
using ReplacementMaker = std::function<bool(const std::vector<unsigned char>& old_member,
                                            std::vector<unsigned char>* replacement,
                                            std::string* problem)>;

struct RewriteResult {
  bool ok = false;
  std::string problem;      // when !ok: one sentence without the library's name
  std::string member_name;  // the member found
  std::string backup_path;
};

// Under an exclusive lock on the library: reads and checks its directory, finds the member,
// backs the library up with cp, writes the new library into a temporary file beside it
// (flushed and synced, then read back and checked), gives it the old permission bits and moves
// it into place with mv. With make_replacement empty the member is removed; otherwise it is
// replaced in its place in the directory. On any failure the library is left as it was and no
// temporary file remains.
RewriteResult RewriteLibrary(const char* library_path, const std::string& name,
                             const ReplacementMaker& make_replacement);
