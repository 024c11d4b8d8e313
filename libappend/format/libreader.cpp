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

}  // namespace

bool ReadLibraryDirectory(int fd, LibraryDirectory* dir, std::string* problem) {
  dir->members.clear();
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *problem = std::string("it cannot be examined: ") + strerror(errno);
    return false;
  }
  if (st.st_size > INT32_MAX) {
    *problem = "it is larger than 2147483647 bytes, the most a library can hold";
    return false;
  }
  const int32_t file_length = (int32_t)st.st_size;
  dir->file_length = file_length;
  if (file_length < kEmptyLibrarySize) {
    *problem = "it is " + Num(file_length) +
               " bytes long, shorter than the 68 bytes of an empty library";
    return false;
  }

  input_buffer in(30000, fd);
  in.seek(kLibraryHeaderSize);
  unsigned char entry[kDirEntrySize];
  for (;;) {
    int got = 0;
    in.BlockRead(entry, kDirEntrySize, &got);
    if (got < kDirEntrySize) {
      *problem = "its directory reaches the end of the file without a terminating entry";
      return false;
    }
    SlideDirEntry e;
    if (!DecodeDirEntry(entry, &e)) break;
    LibraryMember m;
    m.name = e.Name();
    m.offset = e.Offset();
    dir->members.push_back(m);
  }
  const long long data_start =
      kLibraryHeaderSize + (long long)kDirEntrySize * ((long long)dir->members.size() + 1);
  dir->data_start = (int32_t)data_start;

  for (size_t i = 0; i < dir->members.size(); ++i) {
    const LibraryMember& m = dir->members[i];
    // Named only for a refusal: a sound directory of many members builds no text.
    const auto who = [&] { return "member " + std::to_string(i + 1) + " (\"" + m.name + "\")"; };
    if (m.offset < data_start) {
      *problem = who() + " starts at offset " + Num(m.offset) +
                 ", inside the header or the directory, which end at " + Num(data_start);
      return false;
    }
    if (i == 0 && m.offset != data_start) {
      *problem = Num(m.offset - data_start) +
                 " bytes that belong to no member lie between the directory and " + who();
      return false;
    }
    if (m.offset > file_length) {
      *problem = who() + " starts at offset " + Num(m.offset) + ", beyond the end of the file at " +
                 Num(file_length);
      return false;
    }
    if (i > 0 && m.offset < dir->members[i - 1].offset) {
      *problem = who() + " starts at offset " + Num(m.offset) + ", before the member ahead of it at " +
                 Num(dir->members[i - 1].offset);
      return false;
    }
  }
  if (dir->members.empty() && file_length != data_start) {
    *problem = Num(file_length - data_start) +
               " bytes follow the empty directory, but no member names them";
    return false;
  }
  for (size_t i = 0; i < dir->members.size(); ++i) {
    int32_t end = i + 1 < dir->members.size() ? dir->members[i + 1].offset : file_length;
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
