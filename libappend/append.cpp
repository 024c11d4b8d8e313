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
#include <string>

#include "files.h"
#include "input_buffer.h"
#include "libreader.h"
#include "ptrlist.h"
#include "runprog.h"
#include "slidedir.h"
#include "tempnames.h"

namespace {

// Prints a progress or failure message and flushes it at once.
void Say(const char* text) {
  printf("%s", text);
  fflush(stdout);
}

void RemoveLastExtension(char* name) {
  char* dot = strrchr(name, '.');
  if (dot) *dot = '\0';
}

// The file the library path names: the target of a symbolic link, so that the link stays
// and the file it points to is updated. A path that cannot be resolved is taken as it is.
std::string ResolveLibrary(const char* path) {
  char* real = realpath(path, nullptr);
  if (real == nullptr) return path;
  std::string result = real;
  free(real);
  return result;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Holds an exclusive advisory lock on the library file from before the backup to after the
// move. The move replaces the file, so a run that waited checks that the path still names
// the file it locked, and locks again if not.
class LibraryLock {
 public:
  explicit LibraryLock(const char* library_path) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
      target_ = ResolveLibrary(library_path);
      fd_ = open(target_.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd_ < 0) return;  // no lock: the run goes on to fail where the library is opened
      int r;
      do {
        r = flock(fd_, LOCK_EX);
      } while (r != 0 && errno == EINTR);
      struct stat held, named;
      if (r == 0 && fstat(fd_, &held) == 0 && stat(target_.c_str(), &named) == 0 &&
          held.st_dev == named.st_dev && held.st_ino == named.st_ino &&
          ResolveLibrary(library_path) == target_)
        return;
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~LibraryLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

  // The file to replace: the resolved library path.
  const std::string& target() const { return target_; }

 private:
  std::string target_;
  int fd_ = -1;
};

// The temporary file beside the library. Unless it was moved into place, it is removed when
// the run ends, so that no run that ends by itself leaves one behind.
class TempFile {
 public:
  ~TempFile() { Discard(); }
  void Set(const char* path) { path_ = path; }
  void Discard() {
    if (stream_) {
      fclose(stream_);
      stream_ = nullptr;
    }
    if (!path_.empty() && !kept_) unlink(path_.c_str());
  }
  void Keep() { kept_ = true; }
  const char* path() const { return path_.c_str(); }
  FILE*& stream() { return stream_; }

 private:
  std::string path_;
  FILE* stream_ = nullptr;
  bool kept_ = false;
};

// Creates the temporary file exclusively, so that nothing planted at its name is written
// through. Returns the descriptor, or -1.
int CreateTempFile(const std::string& dir, char* path_area) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (MakeTempNameInDir(dir.c_str(), "add_to_slb", path_area, kPathAreaSize) != 0) return -1;
    int fd = open(path_area, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool SameNameIgnoringCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

void SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    ::close(fd);
  }
}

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

  // 2. The backup copy.
  const bool backup_made = RunCopyToBackup(library_path) == 0;

  // 3. The temporary file lies beside the library, so that the move is a rename within one
  // file system and the library is replaced whole or not at all.
  char temp_path[kPathAreaSize];
  temp_path[0] = '\0';

  // 4. Lengths.
  [[maybe_unused]] const int old_length = filelength(library_path);
  const int member_length = filelength(member_path);

  // 5. The library.
  Say("\nOpening files ...");
  int lib_fd = open(library_path, O_RDONLY | O_CLOEXEC);
  if (lib_fd < 0) {
    Say("\nCan not open slide library file!");
    return kExitFailed;
  }
  struct LibFd {
    int fd;
    bool closed = false;
    ~LibFd() {
      if (!closed) ::close(fd);
    }
  } lib_guard{lib_fd};

  if (!backup_made) {
    printf("\nCan not back up the library \"%s\", so it was not changed.", library_path);
    fflush(stdout);
    return kExitFailed;
  }
  LibraryDirectory directory;
  std::string problem;
  if (!ReadLibraryDirectory(lib_fd, &directory, &problem)) {
    printf("\nThe library \"%s\" is damaged: %s. It was not changed.", library_path,
           problem.c_str());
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
  struct stat lib_stat;
  if (fstat(lib_fd, &lib_stat) != 0) lib_stat.st_mode = 0600;

  // 6. The temporary file, created exclusively.
  TempFile temp;
  int temp_fd = CreateTempFile(DirectoryOf(target), temp_path);
  if (temp_fd < 0) {
    Say("\nCan not open temp file!");
    return kExitFailed;
  }
  temp.Set(temp_path);
  temp.stream() = fdopen(temp_fd, "w");
  if (temp.stream() == nullptr) {
    ::close(temp_fd);
    Say("\nCan not open temp file!");
    return kExitFailed;
  }
  FILE* out = temp.stream();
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
  if (n != (int)directory.members.size()) {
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
    in.seek(e->Offset());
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
  errno = 0;
  if (fflush(out) != 0 || fsync(fileno(out)) != 0) written = false;
  int saved_errno = errno;
  FILE* closing = temp.stream();
  temp.stream() = nullptr;
  if (fclose(closing) != 0) written = false;
  if (!written) {
    if (saved_errno) errno = saved_errno;
    return write_failed();
  }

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
  chmod(temp.path(), lib_stat.st_mode & 07777);
  if (geteuid() == 0) {
    if (chown(temp.path(), lib_stat.st_uid, lib_stat.st_gid) != 0) { /* keep root's */ }
  }
  if (RunMove(temp.path(), target.c_str()) != 0) {
    printf("\nCan not move the new library into place. The library \"%s\" was not changed.",
           library_path);
    fflush(stdout);
    return kExitFailed;
  }
  temp.Keep();
  unlink(temp.path());  // gone after a successful move; removes nothing
  SyncDirectory(DirectoryOf(target));

  // 24.
  printf(is_block ? "\n.DXL library \"%s\" processed. Ok." : "\n.SLB library \"%s\" processed. Ok.",
         library_path);
  printf("\n  ");
  printf("\n  ");
  fflush(stdout);
  return kExitOk;
}
