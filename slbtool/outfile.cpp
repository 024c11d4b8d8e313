/*
 * Writes one output file so that an error leaves no partial file under the wanted name. Open comes
 * first, then any number of Write calls, then Commit; Discard, which the destructor also runs,
 * clears up when Commit did not succeed. An empty temp_ means that the data goes straight to
 * path_.
 */
#include "outfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// errno can be 0 here, as when write returns 0; EIO then keeps the message from reporting success.
std::string Errno() { return strerror(errno ? errno : EIO); }

}  // namespace

bool OutputFile::Open(const std::string& path, bool overwrite, const struct stat& library,
                      std::string* problem) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && st.st_dev == library.st_dev && st.st_ino == library.st_ino) {
    *problem = "is the library itself; nothing was written";
    return false;
  }
  // path_ is set only once the file is ours, so that Discard never removes a file it did not make.
  if (!overwrite) {
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      *problem = errno == EEXIST ? std::string("exists already; give --force to overwrite it")
                                 : "cannot be created: " + Errno();
      return false;
    }
    path_ = path;
    return true;
  }
  std::string templ = path + ".slbtool-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  fd_ = mkstemp(buf.data());
  if (fd_ < 0) {
    *problem = "cannot be written (no temporary file beside it: " + Errno() + ")";
    return false;
  }
  temp_ = buf.data();
  path_ = path;
  // The mask can only be read by setting it, so it is put back at once. mkstemp creates the file
  // with mode 0600; under a mask of 022 this makes it 0644, as a plain open would.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd_, 0666 & ~mask);
  return true;
}

bool OutputFile::Write(const void* data, size_t size, std::string* problem) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *problem = "cannot be written: " + Errno();
      return false;
    }
    // A short write is no error: the loop goes on with the rest.
    p += n;
    size -= (size_t)n;
  }
  return true;
}

bool OutputFile::Commit(std::string* problem) {
  errno = 0;
  const bool synced = fsync(fd_) == 0;
  // Closed even when fsync failed; fd_ = -1 then keeps Discard from closing it again.
  const int closed = close(fd_);
  fd_ = -1;
  if (!synced || closed != 0) {
    *problem = "cannot be written: " + Errno();
    return false;
  }
  if (!temp_.empty() && rename(temp_.c_str(), path_.c_str()) != 0) {
    *problem = "cannot be replaced: " + Errno();
    return false;
  }
  committed_ = true;
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (committed_) return;
  // With a temporary file, path_ may name an older file that must survive, so only the temporary
  // one is removed.
  if (!temp_.empty()) unlink(temp_.c_str());
  else if (!path_.empty()) unlink(path_.c_str());
  path_.clear();
  temp_.clear();
}
