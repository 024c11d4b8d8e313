#include "safereplace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileio.h"
#include "files.h"
#include "runprog.h"
#include "tempnames.h"

std::string ResolveLibrary(const char* path) {
  char* real = realpath(path, nullptr);
  if (real == nullptr) return path;
  std::string result = real;
  free(real);
  return result;
}

LibraryLock::LibraryLock(const char* library_path) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    target_ = ResolveLibrary(library_path);
    // Opened without waiting, so that a FIFO in the library's place cannot hang the run; what is
    // not a regular file takes no lock.
    fd_ = open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return;
    struct stat opened;
    if (fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      close(fd_);
      fd_ = -1;
      return;
    }
    int r;
    do {
      r = flock(fd_, LOCK_EX);
    } while (r != 0 && errno == EINTR);
    struct stat held, named;
    if (r == 0 && fstat(fd_, &held) == 0 && stat(target_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino &&
        ResolveLibrary(library_path) == target_)
      return;
    close(fd_);
    fd_ = -1;
  }
}

LibraryLock::~LibraryLock() {
  if (fd_ >= 0) close(fd_);
}

bool TempFile::Create(const std::string& dir, const char* tag) {
  char area[kPathAreaSize];
  const int fd = CreateTempFileInDir(dir.c_str(), tag, area, sizeof area);
  if (fd < 0) return false;
  path_ = area;
  stream_ = fdopen(fd, "w");
  if (stream_ == nullptr) {
    int e = errno;
    close(fd);
    errno = e;
    return false;
  }
  return true;
}

void TempFile::Discard() {
  if (stream_) {
    fclose(stream_);
    stream_ = nullptr;
  }
  if (!path_.empty() && !kept_) unlink(path_.c_str());
}

bool TempFile::Close(Sync sync) {
  if (stream_ == nullptr) return true;
  errno = 0;
  bool ok = fflush(stream_) == 0 && (sync == Sync::kLater || fsync(fileno(stream_)) == 0);
  int saved = errno;
  FILE* closing = stream_;
  stream_ = nullptr;
  if (fclose(closing) != 0) {
    if (ok) saved = errno;
    ok = false;
  }
  errno = saved;
  return ok;
}

int MoveIntoPlace(TempFile& temp, const std::string& target, mode_t mode, uid_t uid, gid_t gid,
                  std::string* problem) {
  chmod(temp.path(), mode & 07777);
  if (geteuid() == 0 && chown(temp.path(), uid, gid) != 0) {
    // The new file stays root's; the move still replaces the library.
  }
  struct stat made;
  const bool known = lstat(temp.path(), &made) == 0;
  // Everything that allocates comes before the move, so that nothing can fail between the
  // replacement and the report of it.
  const std::string directory = DirectoryPart(target);
  if (MoveWithMv(temp.path(), target.c_str(), problem) != 0) {
    // mv can fail after the rename itself, when closing its standard streams for one. The
    // library was replaced exactly when the target is now the file we wrote.
    struct stat now;
    if (!known || stat(target.c_str(), &now) != 0 || now.st_dev != made.st_dev ||
        now.st_ino != made.st_ino)
      return -1;
    printf("\n\"mv\" reported a failure after the new library was in place.");
  }
  temp.Keep();
  SyncDirectory(directory);
  return 0;
}

int RenameIntoPlace(TempFile& temp, const std::string& target, mode_t mode, uid_t uid, gid_t gid,
                    std::string* problem) {
  chmod(temp.path(), mode & 07777);
  if (geteuid() == 0 && chown(temp.path(), uid, gid) != 0) {
    // The new file stays root's; the rename still replaces the library.
  }
  const std::string directory = DirectoryPart(target);
  // Beside the library, so on its file system: one rename replaces it whole.
  if (rename(temp.path(), target.c_str()) != 0) {
    *problem = std::string("the rename failed: ") + strerror(errno);
    return -1;
  }
  temp.Keep();
  SyncDirectory(directory);
  return 0;
}
