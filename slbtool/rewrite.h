// Writing a library from a list of members: anew (create), or in place of an old one with the
// append tools' safety (add, delete, replace, rename, order).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "inputfiles.h"
#include "libreader.h"

// One member of the library being written, in directory order: a member of the old library
// copied as it is, new bytes, or a file copied as it is when the library is written.
struct NewMember {
  std::string name;
  int old_index = -1;               // >= 0: the old library's member of that index
  std::vector<unsigned char> bytes;  // old_index < 0 and no file: the member's bytes
  InputFile* file = nullptr;         // a file of the InputFiles given to the writing
};

// Makes the new member list from the old library's checked directory; the old members' bytes
// can be read from fd. Returning false stops the rewrite before anything is written, with
// *problem (a phrase after the library's name) as the reason.
using MemberPlan = std::function<bool(int fd, const LibraryDirectory& old,
                                      std::vector<NewMember>* members, std::string* problem)>;

struct RewriteResult {
  bool ok = false;
  std::string problem;  // when !ok: one sentence without the library's name
  std::string backup_path;
};

// Under an exclusive lock on the library: reads and checks its directory, asks plan for the new
// member list, backs the library up with cp, writes the new library into a temporary file
// beside it (flushed and synced, then read back and checked), gives it the old permission bits
// and renames it into place. On any failure the library is left as it was and no
// temporary file remains.
// The members the plan makes of files are read from inputs.
RewriteResult RewriteLibrary(const char* library_path, const MemberPlan& plan,
                             InputFiles* inputs = nullptr);

// Receives the bytes of a library in order; false stops the writing (errno tells why).
using ByteWriter = std::function<bool(const void* data, size_t size)>;

// The length of the library that holds these members (old members as old lists them), or -1
// when it would pass 2^31 - 1 bytes, the most its offsets can address.
int64_t LibraryLength(const LibraryDirectory* old, const std::vector<NewMember>& members);
// Writes that library: the header, the directory and the members, old ones read from old_fd,
// those of files from inputs. False when put failed (*problem is empty then) or a member could
// not be read (or its file changed since it was examined).
bool WriteLibrary(int old_fd, const LibraryDirectory* old, const std::vector<NewMember>& members,
                  InputFiles* inputs, const ByteWriter& put, std::string* problem);
// Checks that the library at path has these members' names and lengths, in this order, and
// nothing else.
bool ReadsBackAs(const char* path, const LibraryDirectory* old,
                 const std::vector<NewMember>& members);
