#include "append.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files.h"
#include "input_buffer.h"
#include "libreader.h"
#include "ptrlist.h"
#include "runprog.h"
#include "safereplace.h"
#include "slidedir.h"
#include "tempnames.h"

namespace {

enum { kTempStreamBuffer = 256 * 1024 };

// Prints a progress or failure message and flushes it at once.
void Say(const char* text) {
  printf("%s", text);
  fflush(stdout);
}

void RemoveLastExtension(char* name) {
  char* dot = strrchr(name, '.');
  if (dot) *dot = '\0';
}

bool SameNameIgnoringCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

}  // namespace

void MemberNameFor(const char* member_path, int is_block, char* out) {
  const char* base = strrchr(member_path, '/');
  base = base ? base + 1 : member_path;
  snprintf(out, 100, "%s", base);  // intermediate texts are cut to 99 characters
  RemoveLastExtension(out);
  if (is_block) RemoveLastExtension(out);
  for (char* p = out; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
  out[kDirNameMax] = '\0';
}

int AppendToLibrary(const char* library_path, const char* member_path, int is_block) {
  // A parent that ignores SIGCHLD would make the children's statuses unobtainable.
  signal(SIGCHLD, SIG_DFL);

  // 1. The member name.
  char member_name[100];
  MemberNameFor(member_path, is_block, member_name);
  if (is_block) printf("\nNew member name = %s ", member_name);
  if (member_name[0] == '\0') {
    printf("\nThe member file \"%s\" gives an empty member name, which would end the "
           "library's directory. Nothing was changed.", member_path);
    fflush(stdout);
    return kExitFailed;
  }

  LibraryLock lock(library_path);
  const std::string target = lock.target();

  // A damaged library is refused before anything is written, its backup included: the backup
  // of an earlier run may be the last sound copy. One that cannot be opened fails below, after
  // the messages that have always led up to that failure.
  int lib_fd = open(library_path, O_RDONLY | O_CLOEXEC);
  struct LibFd {
    int fd;
    bool closed = false;
    ~LibFd() {
      if (fd >= 0 && !closed) ::close(fd);
    }
  } lib_guard{lib_fd};
  LibraryDirectory directory;
  std::string problem;
  if (lib_fd >= 0 && !ReadLibraryDirectory(lib_fd, &directory, &problem)) {
    printf("\nThe library \"%s\" is damaged: %s. It was not changed.", library_path,
           problem.c_str());
    fflush(stdout);
    return kExitFailed;
  }

  // 2. The backup copy.
  const bool backup_made = RunCopyToBackup(library_path) == 0;

  // 3. The temporary file lies beside the library, so that the move is a rename within one
  // file system and the library is replaced whole or not at all.

  // 4. Lengths.
  [[maybe_unused]] const int old_length = filelength(library_path);
  const int member_length = filelength(member_path);

  // 5. The library, opened above.
  Say("\nOpening files ...");
  if (lib_fd < 0) {
    Say("\nCan not open slide library file!");
    return kExitFailed;
  }
  if (!backup_made) {
    printf("\nCan not back up the library \"%s\", so it was not changed.", library_path);
    fflush(stdout);
    return kExitFailed;
  }
  for (const LibraryMember& m : directory.members) {
    if (SameNameIgnoringCase(m.name.c_str(), member_name)) {
      printf("\nThe library \"%s\" already holds a member named %s; the new one would be hidden "
             "behind it. The library was not changed.", library_path, m.name.c_str());
      fflush(stdout);
      return kExitFailed;
    }
  }
  if ((long long)directory.file_length + kDirEntrySize + (member_length > 0 ? member_length : 0) +
          (is_block ? kBlockPrefixSize : 0) > INT_MAX) {
    printf("\nAppending \"%s\" would make the library \"%s\" larger than 2147483647 bytes, the "
           "most its offsets can address. The library was not changed.", member_path,
           library_path);
    fflush(stdout);
    return kExitFailed;
  }
  // Only the member count is needed from here on. The checked copy of the directory is released
  // before the entry list is built, so that the two are never held at once.
  const int expected_members = (int)directory.members.size();
  std::vector<LibraryMember>().swap(directory.members);
  struct stat lib_stat;
  if (fstat(lib_fd, &lib_stat) != 0) {
    lib_stat.st_mode = 0600;
    lib_stat.st_uid = geteuid();
    lib_stat.st_gid = getegid();
  }

  // 6. The temporary file, created exclusively beside the library. Its stream gets a larger
  // buffer than stdio's 4 KiB, so the members go to the file in few large writes, which the file
  // system takes several times faster than many small ones. The buffer outlives the stream.
  std::unique_ptr<char[]> stream_buffer(new char[kTempStreamBuffer]);
  TempFile temp;
  if (!temp.Create(DirectoryOf(target), "add_to_slb")) {
    Say("\nCan not open temp file!");
    return kExitFailed;
  }
  FILE* out = temp.stream();
  setvbuf(out, stream_buffer.get(), _IOFBF, kTempStreamBuffer);
  bool written = true;
  auto put = [&](const void* data, size_t n) {
    if (n > 0 && fwrite(data, 1, n, out) != n) written = false;
  };
  auto write_failed = [&]() {
    printf("\nCan not write the temporary file \"%s\" (%s). The library \"%s\" was not changed.",
           temp.path(), strerror(errno ? errno : EIO), library_path);
    fflush(stdout);
    return kExitFailed;
  };

  // 7. Header.
  Say("\nWriting header ...");
  if (WriteLibraryHeader(out) != 1) written = false;

  // 8-11. The old directory, read entry by entry up to the terminating entry.
  input_buffer in(30000, lib_fd);
  PtrList entries(6, 2);
  Say("\nReading library directory ...");
  in.seek(LibraryHeaderSize());
  for (;;) {
    unsigned char name_area[kDirNameSize];
    unsigned char offset_area[4];
    int got_name = 0, got_offset = 0;
    in.BlockRead(name_area, kDirNameSize, &got_name);
    in.BlockRead(offset_area, 4, &got_offset);
    // The directory was checked above; a short read here means the file changed under us.
    if (got_name < kDirNameSize || got_offset < 4 || name_area[0] == 0) break;
    SlideDirEntry* entry = new SlideDirEntry;
    entry->Assign(reinterpret_cast<const char*>(name_area), GetLE32(offset_area));
    entries.Append(entry);
  }
  const int n = entries.Count();
  if (n != expected_members) {
    printf("\nThe library \"%s\" changed while it was read. It was not changed.", library_path);
    fflush(stdout);
    return kExitFailed;
  }

  // 12-15. The new directory: every old entry 36 bytes further on, then the new member at the
  // old length plus 36, then the terminating entry.
  Say("\nWriting new directory ...");
  for (int i = 0; i < n; ++i) {
    const SlideDirEntry* e = static_cast<const SlideDirEntry*>(entries.Get(i));
    unsigned char record[kDirEntrySize] = {0};
    memcpy(record, e->Name(), strlen(e->Name()));
    PutLE32(record + kDirOffsetField, (uint32_t)(e->Offset() + kDirEntrySize));
    put(record, sizeof record);
  }
  Say("\nWriting new slide directory record ... ");
  {
    unsigned char record[kDirEntrySize] = {0};
    memcpy(record, member_name, strlen(member_name));
    PutLE32(record + kDirOffsetField, (uint32_t)(directory.file_length + kDirEntrySize));
    put(record, sizeof record);
    unsigned char terminator[kDirEntrySize] = {0};
    put(terminator, sizeof terminator);
  }
  Say("\nWriting end of catalog ... ");

  // 16. The old members, in directory order.
  for (int i = 0; i < n && written; ++i) {
    const SlideDirEntry* e = static_cast<const SlideDirEntry*>(entries.Get(i));
    // Members are contiguous, so after the first one the reader already stands at the next;
    // seeking there anyway would throw away the buffered bytes and read them again.
    if (in.tell() != e->Offset()) in.seek(e->Offset());
    int length = (i + 1 < n ? static_cast<const SlideDirEntry*>(entries.Get(i + 1))->Offset()
                            : directory.file_length) - e->Offset();
    Say("\nWriting ");
    unsigned char* block = nullptr;
    int got = 0;
    in.ReadAlloc(length, &block, &got);
    printf(" slide %s ...", e->Name());
    fflush(stdout);
    if (got > 0) put(block, (size_t)got);
    free(block);
    if (got != length) {
      printf("\nCan not read member %s of the library \"%s\" whole. It was not changed.",
             e->Name(), library_path);
      fflush(stdout);
      return kExitFailed;
    }
  }

  // 17. Close the temporary stream; everything so far must be on the disk.
  if (!written || !temp.Close()) return write_failed();

  // 18-21. The member, behind its prefix for a block.
  printf(is_block ? "\nAppending new block: \"%s\" ... " : "\nAppending new slide: \"%s\" ... ",
         member_path);
  fflush(stdout);
  int member_size = 0;
  unsigned char* member = ReadWholeFile(&member_size, member_path);
  if (member == nullptr) {
    printf("\nCan not read the member file \"%s\" whole. The library \"%s\" was not changed.",
           member_path, library_path);
    fflush(stdout);
    return kExitFailed;
  }
  if ((long long)directory.file_length + kDirEntrySize + member_size +
          (is_block ? kBlockPrefixSize : 0) > INT_MAX) {
    free(member);
    printf("\nAppending \"%s\" would make the library \"%s\" larger than 2147483647 bytes, the "
           "most its offsets can address. The library was not changed.", member_path,
           library_path);
    fflush(stdout);
    return kExitFailed;
  }
  if (is_block) {
    // The prefix carries the size of the compressed data that was actually read.
    unsigned char prefix[kBlockPrefixSize];
    PutLE32(prefix, (uint32_t)member_size);
    PutLE32(prefix + 4, SLIDEB_BLOB_MEMBER_TYPE_TAG);
    printf("\n SLIDEB_BLOB_MEMBER_TYPE_TAG = %x ", SLIDEB_BLOB_MEMBER_TYPE_TAG);
    errno = 0;
    if (AppendBytesToFile(temp.path(), prefix, kBlockPrefixSize) != 0) {
      free(member);
      return write_failed();
    }
  }
  errno = 0;
  int appended = AppendBytesToFile(temp.path(), member, member_size);
  free(member);
  if (appended != 0) return write_failed();

  // 22. Done with the old library.
  lib_guard.closed = true;
  in.close();

  // 23. Move the complete new library onto the old one. The new file keeps the old one's
  // permission bits (and owner, where we may set it).
  Say("\nRemoving temporary files...");
  if (MoveIntoPlace(temp, target, lib_stat.st_mode, lib_stat.st_uid, lib_stat.st_gid) != 0) {
    printf("\nCan not move the new library into place. The library \"%s\" was not changed.",
           library_path);
    fflush(stdout);
    return kExitFailed;
  }

  // 24.
  printf(is_block ? "\n.DXL library \"%s\" processed. Ok." : "\n.SLB library \"%s\" processed. Ok.",
         library_path);
  printf("\n  ");
  printf("\n  ");
  fflush(stdout);
  return kExitOk;
}
