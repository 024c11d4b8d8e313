#include "inputfiles.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "fileio.h"

namespace {

// Descriptors left for everything else the command opens: the library, its lock, the
// temporary file, the backup, the list.
constexpr rlim_t kSpareDescriptors = 64;

int64_t ChangedAt(const struct stat& st) {
  return (int64_t)st.st_mtim.tv_sec * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

InputFiles::InputFiles(size_t count) : buffer_(65536) {
  files_.reserve(count);  // the files stay where they are
  struct rlimit limit;
  max_open_ = 0;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur > kSpareDescriptors)
    max_open_ = limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : (size_t)(limit.rlim_cur - kSpareDescriptors);
}

InputFiles::~InputFiles() {
  for (InputFile& f : files_) Done(f);
}

InputFile* InputFiles::Open(const std::string& path, std::string* problem) {
  if (files_.size() == files_.capacity()) {
    *problem = "cannot be opened: more files than were planned";
    return nullptr;
  }
  // A file that will be opened again to be read is only examined now. The others are opened
  // without waiting (a FIFO would keep a plain open waiting for a writer; O_NONBLOCK does not
  // change how a regular file is read) and stay open.
  const bool keep_open = open_ < max_open_;
  int fd = -1;
  struct stat st;
  if (keep_open) {
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
      *problem = "cannot be opened: " + ErrnoText();
      return nullptr;
    }
    if (fstat(fd, &st) != 0) {
      *problem = "cannot be examined: " + ErrnoText();
      close(fd);
      return nullptr;
    }
  } else if (stat(path.c_str(), &st) != 0) {
    *problem = (errno == ENOENT || errno == EACCES ? "cannot be opened: " : "cannot be examined: ") +
               ErrnoText();
    return nullptr;
  }
  if (!S_ISREG(st.st_mode) || st.st_size > INT32_MAX) {
    *problem = !S_ISREG(st.st_mode)
                   ? std::string("is ") + FileKindText(st.st_mode) + ", not a regular file"
                   : "is larger than a library can hold";
    if (fd >= 0) close(fd);
    return nullptr;
  }
  files_.emplace_back();
  InputFile& f = files_.back();
  f.path = &path;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.size = st.st_size;
  f.mtime_ns = ChangedAt(st);
  if (fd >= 0) {
    f.fd = fd;
    ++open_;
  }
  return &f;
}

void InputFiles::Done(InputFile& f) {
  if (f.fd < 0) return;
  close(f.fd);
  f.fd = -1;
  --open_;
}

bool InputFiles::Reopen(InputFile& f, std::string* problem) {
  const int fd = open(f.path->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *problem = "cannot be opened: " + ErrnoText();
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *problem = "cannot be examined: " + ErrnoText();
    close(fd);
    return false;
  }
  if (st.st_dev != f.dev || st.st_ino != f.ino) {
    close(fd);
    *problem = "was replaced by another file while slbtool was reading it";
    return false;
  }
  f.fd = fd;
  ++open_;
  return Unchanged(f, st, problem);
}

bool InputFiles::Unchanged(const InputFile& f, const struct stat& st, std::string* problem) {
  // What was read once and checked is read again only as it was: same size, same time of
  // change. Before the first read the read itself tells a change of size.
  if (!f.read_before || (st.st_size == f.size && ChangedAt(st) == f.mtime_ns)) return true;
  *problem = "was changed while slbtool was reading it";
  return false;
}

bool InputFiles::Read(InputFile& f, const PieceReader& put, std::string* problem) {
  problem->clear();
  const bool reopened = f.fd < 0;
  if (reopened) {
    if (!Reopen(f, problem)) return false;
  } else if (f.read_before) {
    struct stat st;
    if (fstat(f.fd, &st) != 0) {
      *problem = "cannot be examined: " + ErrnoText();
      return false;
    }
    if (!Unchanged(f, st, problem)) return false;
  }
  f.read_before = true;
  int64_t done = 0;
  for (;;) {
    // One byte more than is left tells a file that grew from one that ended.
    const size_t want = (size_t)std::min<int64_t>((int64_t)buffer_.size(), f.size - done + 1);
    const ssize_t n = pread(f.fd, buffer_.data(), want, done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *problem = "cannot be read: " + ErrnoText();
      return false;
    }
    if (done + n > f.size) {
      *problem = "was changed while slbtool was reading it (it grew)";
      return false;
    }
    if (n > 0 && !put(buffer_.data(), (size_t)n)) return false;
    done += n;
    if ((size_t)n < want) break;
  }
  if (done < f.size) {
    *problem = "was changed while slbtool was reading it (it became shorter)";
    return false;
  }
  // A file opened again stays open only while the limit allows.
  if (reopened && open_ > max_open_) Done(f);
  return true;
}
