// Reading and checking a library's directory. The append tools refuse a library that fails
// these checks, and the other programs use the same reader to list and look up members.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LibraryMember {
  std::string name;     // as SlideDirEntry keeps it: at most 31 characters
  int32_t offset = 0;   // file offset of the member's first byte
  int32_t length = 0;   // up to the next member's offset, or to the end of the file
};

class SlideDirEntry;

struct LibraryDirectory {
  int32_t file_length = 0;
  int32_t data_start = 0;  // 32 + 36 * (members + 1), where the first member must start
  std::vector<LibraryMember> members;
};

// Reads the directory of the library open on fd, through a buffered reader positioned by
// itself, and checks that the file can be rewritten safely:
//   - it is at least 68 bytes long (the header and a terminating entry);
//   - the directory ends with a terminating entry before the end of the file;
//   - the first member starts right after the directory (nothing points into the header or
//     the directory, and no unnamed bytes lie before the members);
//   - offsets never go down, and none lies beyond the end of the file.
// Returns true when the library is sound; otherwise false, with one sentence (no leading
// newline, no final period) in *problem that says what is wrong.
bool ReadLibraryDirectory(int fd, LibraryDirectory* dir, std::string* problem);

// The same for a path; a file that cannot be opened is a problem too.
bool ReadLibraryDirectoryFile(const char* path, LibraryDirectory* dir, std::string* problem);

// What a scan of the directory tells besides the members.
struct LibraryDirectoryScan {
  int32_t file_length = 0;
  int32_t data_start = 0;
  int32_t members = 0;
};

// The checks of ReadLibraryDirectory without holding the members: each entry goes to `each`
// as it is read, before the checks (which need every offset) have run. For a caller that needs
// one look at each name, so that a library of many members costs no list of names.
bool ScanLibraryDirectory(int fd, LibraryDirectoryScan* scan,
                          const std::function<void(const SlideDirEntry&)>& each,
                          std::string* problem);
