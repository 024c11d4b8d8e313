// Rewriting a library with one member removed or replaced, with the append tools' safety.
#pragma once

#include <functional>
#include <string>
#include <vector>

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
