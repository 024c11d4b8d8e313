/*
 * Checks the directory of a slide or block library against the size of its file and turns it into
 * member offsets and lengths. One scan over an open descriptor does all the checking and hands
 * over each entry as soon as it is decoded, before any offset has been judged. The list reader
 * wraps that scan and derives the lengths, and the reader by path adds the open and close.
 * Collected entries can therefore be relied on only when the result is true.
 */
#include "libreader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "input_buffer.h"
#include "libformat.h"

namespace {

std::string Num(long long v) { return std::to_string(v); }

// The name of entry `index` read again, for a refusal that names it: a scan keeps no names.
std::string NameAt(int fd, size_t index) {
  unsigned char record[kDirNameSize];
  // Entry 2, the third, lies at 32 + 36 * 2 = 104. pread takes this position itself and leaves the
  // descriptor's own file position alone.
  const off_t at = kLibraryHeaderSize + (off_t)kDirEntrySize * (off_t)index;
  if (pread(fd, record, sizeof record, at) != (ssize_t)sizeof record) return "?";
  SlideDirEntry e;
  e.SetName(reinterpret_cast<const char*>(record));
  return e.Name();
}

}  // namespace

bool ScanLibraryDirectory(int fd, LibraryDirectoryScan* scan,
                          const std::function<void(const SlideDirEntry&)>& each,
                          std::string* problem) {
  *scan = LibraryDirectoryScan();
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *problem = std::string("it cannot be examined: ") + strerror(errno);
    return false;
  }
  // Tested before the size is narrowed to 32 bits, since a larger value would not survive the
  // cast.
  if (st.st_size > INT32_MAX) {
    *problem = "it is larger than 2147483647 bytes, the most a library can hold";
    return false;
  }
  const int32_t file_length = (int32_t)st.st_size;
  scan->file_length = file_length;
  if (file_length < kEmptyLibrarySize) {
    *problem = "it is " + Num(file_length) +
               " bytes long, shorter than the 68 bytes of an empty library";
    return false;
  }

  // Only the offsets are kept: the checks below need them all, and the directory's end
  // (where the first member must start) is known only once it has been read.
  std::vector<int32_t> offsets;
  input_buffer in(30000, fd);
  in.seek(kLibraryHeaderSize);
  unsigned char entry[kDirEntrySize];
  for (;;) {
    int got = 0;
    in.BlockRead(entry, kDirEntrySize, &got);
    // Also catches a last record that is cut short, so a partial entry is never decoded.
    if (got < kDirEntrySize) {
      *problem = "its directory reaches the end of the file without a terminating entry";
      return false;
    }
    SlideDirEntry e;
    if (!DecodeDirEntry(entry, &e)) break;
    offsets.push_back(e.Offset());
    each(e);
  }
  // The extra one is the terminating entry: two members give 32 + 36 * 3 = 140.
  const long long data_start =
      kLibraryHeaderSize + (long long)kDirEntrySize * ((long long)offsets.size() + 1);
  scan->data_start = (int32_t)data_start;
  scan->members = (int32_t)offsets.size();

  for (size_t i = 0; i < offsets.size(); ++i) {
    const int32_t offset = offsets[i];
    // Named only for a refusal: a sound directory of many members builds no text.
    const auto who = [&] { return "member " + std::to_string(i + 1) + " (\"" + NameAt(fd, i) + "\")"; };
    // Offsets are signed, so a negative one is refused here too.
    if (offset < data_start) {
      *problem = who() + " starts at offset " + Num(offset) +
                 ", inside the header or the directory, which end at " + Num(data_start);
      return false;
    }
    if (i == 0 && offset != data_start) {
      *problem = Num(offset - data_start) +
                 " bytes that belong to no member lie between the directory and " + who();
      return false;
    }
    // An offset equal to the file length passes: it is a last member of zero bytes.
    if (offset > file_length) {
      *problem = who() + " starts at offset " + Num(offset) + ", beyond the end of the file at " +
                 Num(file_length);
      return false;
    }
    // Equal offsets pass and mean an empty member. Rising order is what keeps every length
    // computed from neighbouring offsets from being negative.
    if (i > 0 && offset < offsets[i - 1]) {
      *problem = who() + " starts at offset " + Num(offset) + ", before the member ahead of it at " +
                 Num(offsets[i - 1]);
      return false;
    }
  }
  // With no members the loop above checks nothing, so the file must be exactly 68 bytes long.
  if (offsets.empty() && file_length != data_start) {
    *problem = Num(file_length - data_start) +
               " bytes follow the empty directory, but no member names them";
    return false;
  }
  return true;
}

bool ReadLibraryDirectory(int fd, LibraryDirectory* dir, std::string* problem) {
  dir->members.clear();
  LibraryDirectoryScan scan;
  const bool sound = ScanLibraryDirectory(fd, &scan, [dir](const SlideDirEntry& e) {
    LibraryMember m;
    m.name = e.Name();
    m.offset = e.Offset();
    dir->members.push_back(std::move(m));
  }, problem);
  // Set even when the scan failed; the member lengths below are filled in only for a sound
  // directory.
  dir->file_length = scan.file_length;
  dir->data_start = scan.data_start;
  if (!sound) return false;
  for (size_t i = 0; i < dir->members.size(); ++i) {
    // A member ends where the next begins, the last at the end of the file: offsets 140 and 200 in
    // a 260-byte file give 60 bytes each.
    int32_t end = i + 1 < dir->members.size() ? dir->members[i + 1].offset : scan.file_length;
    dir->members[i].length = end - dir->members[i].offset;
  }
  return true;
}

bool ReadLibraryDirectoryFile(const char* path, LibraryDirectory* dir, std::string* problem) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *problem = std::string("it cannot be opened: ") + strerror(errno);
    return false;
  }
  bool ok = ReadLibraryDirectory(fd, dir, problem);
  close(fd);
  return ok;
}
