#include "fileio.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

ssize_t ReadFully(int fd, void* data, size_t n) {
  unsigned char* p = static_cast<unsigned char*>(data);
  size_t done = 0;
  while (done < n) {
    const ssize_t r = read(fd, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += (size_t)r;
  }
  return (ssize_t)done;
}

ssize_t PreadFully(int fd, void* data, size_t n, off_t offset) {
  unsigned char* p = static_cast<unsigned char*>(data);
  size_t done = 0;
  while (done < n) {
    const ssize_t r = pread(fd, p + done, n - done, offset + (off_t)done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += (size_t)r;
  }
  return (ssize_t)done;
}

int WriteFully(int fd, const void* data, size_t n) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = ENOSPC;
      return -1;
    }
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

std::string ErrnoText(int error) { return strerror(error != 0 ? error : EIO); }
std::string ErrnoText() { return ErrnoText(errno); }

namespace {
bool g_stdout_was_closed = false;
}  // namespace

void KeepStandardDescriptorsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free descriptor: this one, as the lower ones are open by now.
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != fd) close(opened);
    if (fd == STDOUT_FILENO) g_stdout_was_closed = true;
  }
}

bool CloseStandardOutput(std::string* problem) {
  if (g_stdout_was_closed) {
    fclose(stdout);
    *problem = "it was closed when the program started";
    return false;
  }
  errno = 0;
  // ferror() remembers a write that failed earlier, even when the data went out later.
  bool ok = fflush(stdout) == 0 && !ferror(stdout);
  int error = errno;
  if (fclose(stdout) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) *problem = ErrnoText(error);
  return ok;
}

int FdGuard::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void FdGuard::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

bool FdGuard::Close() {
  if (fd_ < 0) return true;
  const int fd = Release();
  return close(fd) == 0;
}

const char* FileKindText(mode_t mode) {
  if (S_ISREG(mode)) return "a regular file";
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a symbolic link";
  return "a special file";
}

int OpenRegularFile(const std::string& path, std::string* problem) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *problem = "cannot be opened: " + ErrnoText();
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *problem = "cannot be examined: " + ErrnoText();
    close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    *problem = std::string("is ") + FileKindText(st.st_mode) + ", not a regular file";
    return -1;
  }
  // Reads of a regular file never wait; the flag goes so that nothing that inherits or reuses
  // the descriptor sees EAGAIN.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool ReadRegularFile(const std::string& path, std::string* data, std::string* problem) {
  FdGuard fd(OpenRegularFile(path, problem));
  if (!fd.valid()) return false;
  data->clear();
  char block[65536];
  for (;;) {
    const ssize_t n = ReadFully(fd.get(), block, sizeof block);
    if (n < 0) {
      *problem = "cannot be read: " + ErrnoText();
      return false;
    }
    data->append(block, (size_t)n);
    if ((size_t)n < sizeof block) return true;
  }
}

// ---- removal of temporary files when a signal ends the program

std::string DirectoryPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BasePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SyncDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

void SyncDirectoryOf(const std::string& path) { SyncDirectory(DirectoryPart(path)); }

namespace {

enum { kTempSlots = 32 };
// Paths of the live temporary files, each from strdup. A slot is filled before its file is
// created and emptied after the file is renamed or removed, so the handler may remove a name
// that does not exist yet, never one that belongs to a finished file.
char* volatile g_temp_paths[kTempSlots];
volatile sig_atomic_t g_handlers_installed = 0;
void (*volatile g_extra_cleanup)() = nullptr;

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGPIPE};

void RemoveTempsAndDie(int sig) {
  for (int i = 0; i < kTempSlots; ++i) {
    char* p = g_temp_paths[i];
    if (p != nullptr) unlink(p);
  }
  void (*extra)() = g_extra_cleanup;
  if (extra != nullptr) extra();
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallHandlers() {
  if (g_handlers_installed) return;
  g_handlers_installed = 1;
  for (int sig : kEndingSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0) continue;
    // A signal the program ignores, or handles itself, is left as it is.
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = RemoveTempsAndDie;
    sigemptyset(&sa.sa_mask);
    for (int other : kEndingSignals) sigaddset(&sa.sa_mask, other);
    sigaction(sig, &sa, nullptr);
  }
}

// Creates the temporary file from the template (its last six characters XXXXXX) and enters its
// name in a slot, with the ending signals held back meanwhile so that no signal can fall
// between the two. Returns the descriptor, or -1 (errno tells why); *slot is -1 when all slots
// were taken (the file is then still removed on every path but a signal).
int CreateTempFile(std::string* name, int* slot) {
  InstallHandlers();
  sigset_t block, old;
  sigemptyset(&block);
  for (int sig : kEndingSignals) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &old);
  std::vector<char> buf(name->begin(), name->end());
  buf.push_back('\0');
  const int fd = mkostemp(buf.data(), O_CLOEXEC);
  const int saved = errno;
  *slot = -1;
  if (fd >= 0) {
    *name = buf.data();
    char* copy = strdup(buf.data());
    for (int i = 0; copy != nullptr && i < kTempSlots; ++i) {
      if (g_temp_paths[i] == nullptr) {
        g_temp_paths[i] = copy;
        *slot = i;
        break;
      }
    }
    if (*slot < 0) free(copy);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return fd;
}

}  // namespace

void SetSignalCleanup(void (*cleanup)()) {
  InstallHandlers();
  g_extra_cleanup = cleanup;
}

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t block;
  sigemptyset(&block);
  for (int sig : kEndingSignals) sigaddset(&block, sig);
  sigprocmask(SIG_BLOCK, &block, &old_);
}

EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

namespace {

void ReleaseTempSlot(int slot) {
  if (slot < 0) return;
  char* p = g_temp_paths[slot];
  g_temp_paths[slot] = nullptr;
  free(p);
}

// The path a chain of symbolic links ends at, whether or not a file is there. False when the
// chain is too long or a link cannot be read.
bool FollowLinks(const std::string& path, std::string* end) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *end = at;
      return true;
    }
    std::vector<char> buf((size_t)(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = readlink(at.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) return false;
    const std::string link(buf.data(), (size_t)n);
    at = link[0] == '/' ? link : DirectoryPart(at) + "/" + link;
  }
  errno = ELOOP;
  return false;
}

// rename() that never replaces an existing file: renameat2 where the file system takes it,
// else link() and unlink(), which fail on an existing name as well.
int RenameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  if (link(from, to) != 0) return -1;
  unlink(from);
  return 0;
}

}  // namespace

bool OutputFile::Fail(Refusal why, const std::string& text, std::string* problem) {
  refusal_ = why;
  *problem = text;
  Discard();
  return false;
}

bool OutputFile::Open(const std::string& path, const Options& options, std::string* problem) {
  Discard();
  refusal_ = kNone;
  replace_existing_ = options.replace_existing;
  if (path.empty()) return Fail(kOther, "is an empty file name", problem);
  if (path == "-") {
    fflush(stdout);  // what the program printed before comes first
    fd_ = STDOUT_FILENO;
    straight_ = true;
    is_stdout_ = true;
    target_ = "-";
    return true;
  }

  if (options.only_here && (path.find('/') != std::string::npos || path == "." || path == ".."))
    return Fail(kOther, "is not a plain file name in the working directory; nothing was written", problem);
  // stat() follows links the way the kernel does, /proc's links to pipes included.
  struct stat st;
  const bool exists = (options.only_here ? lstat(path.c_str(), &st) : stat(path.c_str(), &st)) == 0;
  if (!exists && errno != ENOENT) return Fail(kOther, "cannot be examined: " + ErrnoText(), problem);
  if (exists && options.not_this_file != nullptr && st.st_dev == options.not_this_file->st_dev &&
      st.st_ino == options.not_this_file->st_ino)
    return Fail(kIsInput, "is the file being read; nothing was written", problem);
  if (exists && S_ISDIR(st.st_mode)) return Fail(kIsDirectory, "is a directory", problem);

  if (exists && options.only_here && !S_ISREG(st.st_mode))
    return Fail(kOther, std::string("is ") + FileKindText(st.st_mode) + ", not a regular file; nothing was written through it",
                problem);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, a FIFO or a socket takes the data as it comes; opening it through the path the
    // user gave keeps /dev/stdout and its kin working.
    fd_ = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return Fail(kOther, "cannot be opened for writing: " + ErrnoText(), problem);
    straight_ = true;
    target_ = path;
    return true;
  }

  if (exists && !options.replace_existing) return Fail(kExists, "exists already", problem);
  std::string target;
  if (options.only_here) {
    target = path;
  } else if (exists) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return Fail(kOther, "cannot be followed: " + ErrnoText(), problem);
    target = real;
    free(real);
  } else if (!FollowLinks(path, &target)) {
    return Fail(kOther, "cannot be followed: " + ErrnoText(), problem);
  }
  target_ = target;
  std::string name = DirectoryPart(target) + "/." + BasePart(target) + ".tmp-XXXXXX";
  fd_ = CreateTempFile(&name, &temp_slot_);
  if (fd_ < 0) {
    const std::string why = ErrnoText();
    return Fail(kOther, "cannot be written (no temporary file beside it: " + why + ")", problem);
  }
  temp_ = name;
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = options.new_file_mode & ~mask & 07777;
  }
  if (fchmod(fd_, mode) != 0) {
    // The file stays 0600: stricter than asked, never looser.
  }
  return true;
}

bool OutputFile::Write(const void* data, size_t size, std::string* problem) {
  if (fd_ < 0) return Fail(kOther, "cannot be written: it is not open", problem);
  if (size > 0 && WriteFully(fd_, data, size) != 0) {
    const std::string why = ErrnoText();
    return Fail(kOther, "cannot be written: " + why, problem);
  }
  return true;
}

bool OutputFile::Commit(std::string* problem) {
  if (fd_ < 0) return Fail(kOther, "cannot be written: it is not open", problem);
  if (straight_) {
    const int fd = fd_;
    fd_ = -1;
    // Standard output stays open for the program's own messages; a failed write to it shows
    // when the program closes it.
    if (is_stdout_) {
      straight_ = is_stdout_ = false;
      return true;
    }
    straight_ = false;
    if (close(fd) != 0) return Fail(kOther, "cannot be written: " + ErrnoText(), problem);
    return true;
  }
  errno = 0;
  const bool synced = fsync(fd_) == 0;
  const int sync_errno = errno;
  const bool closed = close(fd_) == 0;
  fd_ = -1;
  if (!synced || !closed) return Fail(kOther, "cannot be written: " + ErrnoText(synced ? errno : sync_errno), problem);
  const int moved = replace_existing_ ? rename(temp_.c_str(), target_.c_str())
                                      : RenameNoReplace(temp_.c_str(), target_.c_str());
  if (moved != 0) {
    if (errno == EEXIST) return Fail(kExists, "exists already", problem);
    return Fail(kOther, "cannot be replaced: " + ErrnoText(), problem);
  }
  temp_.clear();
  ReleaseTempSlot(temp_slot_);
  temp_slot_ = -1;
  SyncDirectoryOf(target_);
  return true;
}

void OutputFile::Discard() {
  if (fd_ >= 0 && !is_stdout_) close(fd_);
  fd_ = -1;
  straight_ = is_stdout_ = false;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  ReleaseTempSlot(temp_slot_);
  temp_slot_ = -1;
}

bool WriteOutputFile(const std::string& path, const std::string& data,
                     const OutputFile::Options& options, std::string* problem) {
  OutputFile out;
  return out.Open(path, options, problem) && out.Write(data, problem) && out.Commit(problem);
}
