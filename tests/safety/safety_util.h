// Shared pieces of the safety tests: scenes (a scratch directory with a library and a member),
// and the checks that every run must pass: the library is the old one or the new one byte for
// byte, and a run that reported failure left the old one and no temporary file. Libraries are
// made and read with the tests' own libbuilder.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "libbuilder.h"
#include "testutil.h"

namespace safety {

using Member = libbuilder::Member;

// The programs under test.
std::string Sldlibadd();
std::string Blklibadd();

// Files in dir whose names the temporary-name generator makes.
std::vector<std::string> TempFilesIn(const std::string& dir);

// A scratch directory holding a library and a member to append to it. For a block scene the
// member is a drawing (.dxs) with a fixed modification time, so that gzip's output, and thus
// the new library, is the same on every run.
struct Scene {
  explicit Scene(bool block_, const std::string& library_bytes, const std::string& member_bytes_,
                 const std::string& member_base = "member");
  bool block;
  testutil::TempDir dir;
  std::string library;  // path
  std::string member;   // path (.sld or .dxs)
  std::string old_bytes;
  std::string member_bytes;
  std::string backup;   // path of the .bak, which holds a sentinel before the run
  std::vector<std::string> Argv() const;
  testutil::RunResult Run(const testutil::RunOptions& options = {}) const;
};

// Why a run broke the promise, or "" when it kept it. new_bytes is the library a clean run
// makes. A run that was killed may leave a temporary file; one that ended by itself may not.
// Exit status 3 (messages lost) must come with the new library; a block run that failed after
// compressing the drawing must have put it back.
std::string CheckOutcome(const Scene& scene, const testutil::RunResult& run,
                         const std::string& new_bytes);

extern const char kBackupSentinel[];

}  // namespace safety
