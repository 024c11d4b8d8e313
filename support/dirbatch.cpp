/*
 * Writes files into one directory so that each appears under its own name only after its data is
 * complete and synced. Begin opens a temporary file beside the target, Write fills it and Finish
 * closes it, one file at a time; the sync happens in Finish or for many files at once in SyncAll.
 * Name then renames the temporary file into place, and SyncDirectory makes the renames themselves
 * durable. A file is known by its index, which is the same in files_ and g_temps, so slots are
 * blanked and not erased. A process has one open batch at a time, because the signal cleanup reads
 * globals.
 */
#include "dirbatch.h"

#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "fileio.h"

namespace {

// The batch whose temporary files an ending signal removes: its directory and the temporary
// names still in use, one for each of its files ("" once named or removed). Every change of
// what the handler reads is made with the ending signals held back.
DirectoryBatch* g_batch = nullptr;
int g_batch_dir = -1;
std::vector<std::string> g_temps;

// Only reads the list and calls unlinkat, allocating nothing, because it runs when a signal ends
// the program.
void RemoveBatchTemps() {
  if (g_batch_dir < 0) return;
  for (const std::string& name : g_temps)
    if (!name.empty()) unlinkat(g_batch_dir, name.c_str(), 0);
}

// A few letters that make a temporary name unlikely to be taken. The name is created
// exclusively, so a guess planted there only costs another try.
std::string Suffix() {
  static uint64_t state = 0;
  if (state == 0) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    state = ((uint64_t)ts.tv_nsec << 20) ^ (uint64_t)ts.tv_sec ^ ((uint64_t)getpid() << 40) ^
            (uint64_t)(uintptr_t)&ts;
    // The xorshift steps below would keep a state of 0 at 0 for good, giving the same suffix each
    // time.
    if (state == 0) state = 1;
  }
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string text(6, 'x');
  for (char& c : text) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    c = kLetters[state % (sizeof kLetters - 1)];
  }
  return text;
}

}  // namespace

DirectoryBatch::~DirectoryBatch() {
  if (open_fd_ >= 0) close(open_fd_);
  open_fd_ = -1;
  for (File& f : files_)
    if (!f.temp.empty()) unlinkat(dir_fd_, f.temp.c_str(), 0);
  // A batch whose Open was refused because of another one is not g_batch, and must leave that
  // one's list and cleanup alone.
  if (g_batch == this) {
    EndingSignalsHeld held;
    SetSignalCleanup(nullptr);
    g_batch = nullptr;
    g_batch_dir = -1;
    g_temps.clear();
  }
  // Closed last: the unlinkat calls above and the signal cleanup both work through this
  // descriptor.
  if (dir_fd_ >= 0) close(dir_fd_);
}

bool DirectoryBatch::Open(const std::string& dir, std::string* problem) {
  if (dir_fd_ >= 0 || g_batch != nullptr) {
    *problem = "cannot be written: another batch of files is open";
    return false;
  }
  dir_fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) {
    *problem = errno == ENOTDIR ? "is not a directory" : "cannot be opened: " + ErrnoText();
    return false;
  }
  EndingSignalsHeld held;
  g_batch = this;
  g_batch_dir = dir_fd_;
  g_temps.clear();
  SetSignalCleanup(RemoveBatchTemps);
  return true;
}

// False with *error 0 means that nothing has this name; false with another value is a real
// failure. A symbolic link is reported as itself, not as its target.
bool DirectoryBatch::Look(const std::string& name, struct stat* st, int* error) const {
  *error = 0;
  if (fstatat(dir_fd_, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno != ENOENT) *error = errno;
  return false;
}

void DirectoryBatch::Forget(int file) {
  EndingSignalsHeld held;
  files_[(size_t)file].temp.clear();
  g_temps[(size_t)file].clear();
}

int DirectoryBatch::Begin(const std::string& name, const struct stat* replaced,
                          std::string* problem) {
  if (dir_fd_ < 0 || open_fd_ >= 0) {
    *problem = "cannot be written: the directory is not open, or another file is being written";
    return -1;
  }
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    *problem = "is not a name of a file inside the directory";
    return -1;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For "a.txt" this gives ".a.txt.tmp-" and six letters or digits. Being in the target's own
    // directory, it can be renamed without copying data.
    const std::string temp = "." + name + ".tmp-" + Suffix();
    int fd;
    {
      // The file is entered in the handler's list in the same breath as it is made.
      EndingSignalsHeld held;
      fd = openat(dir_fd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  0666);
      if (fd >= 0) {
        files_.push_back(File{name, temp, false});
        g_temps.push_back(temp);
      }
    }
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      *problem = "cannot be written (no temporary file beside it: " + ErrnoText() + ")";
      return -1;
    }
    // A replaced file keeps its permission bits; a new one has 0666 less the umask.
    if (replaced != nullptr && S_ISREG(replaced->st_mode)) fchmod(fd, replaced->st_mode & 07777);
    open_fd_ = fd;
    open_file_ = (int)files_.size() - 1;
    return open_file_;
  }
  *problem = "cannot be written: no free temporary name beside it";
  return -1;
}

// A failed write drops the file, so its index takes no more data and Name refuses it.
bool DirectoryBatch::Write(int file, const void* data, size_t size, std::string* problem) {
  if (file != open_file_ || open_fd_ < 0) {
    *problem = "cannot be written: it is not open";
    return false;
  }
  if (size > 0 && WriteFully(open_fd_, data, size) != 0) {
    *problem = "cannot be written: " + ErrnoText();
    Drop(file);
    return false;
  }
  return true;
}

bool DirectoryBatch::Finish(int file, bool sync_now, std::string* problem) {
  if (file != open_file_ || open_fd_ < 0) {
    *problem = "cannot be written: it is not open";
    return false;
  }
  const int fd = open_fd_;
  // Cleared before the close, so that Drop on the failure path does not close the same descriptor
  // again.
  open_fd_ = -1;
  open_file_ = -1;
  errno = 0;
  const bool synced = !sync_now || fdatasync(fd) == 0;
  // Kept because close can overwrite errno, and the sync error is the one to report.
  const int sync_errno = errno;
  const bool closed = close(fd) == 0;
  if (!synced || !closed) {
    *problem = "cannot be written: " + ErrnoText(synced ? errno : sync_errno);
    Drop(file);
    return false;
  }
  // With sync_now false the file stays unsynced, and Name refuses it until SyncAll has run.
  files_[(size_t)file].synced = sync_now;
  return true;
}

void DirectoryBatch::Drop(int file) {
  if (file < 0 || (size_t)file >= files_.size()) return;
  if (file == open_file_ && open_fd_ >= 0) {
    close(open_fd_);
    open_fd_ = -1;
    open_file_ = -1;
  }
  const File& f = files_[(size_t)file];
  // Removed before Forget blanks the name, so a signal between the two still finds it in the list.
  if (!f.temp.empty()) unlinkat(dir_fd_, f.temp.c_str(), 0);
  Forget(file);
}

bool DirectoryBatch::SyncAll(std::string* problem) {
  // One call flushes the whole file system that holds the directory, in place of an fdatasync for
  // each file.
  if (syncfs(dir_fd_) != 0) {
    *problem = "cannot be written: the files could not be synced: " + ErrnoText();
    // Files already named have an empty temp, so this leaves them in place.
    for (size_t i = 0; i < files_.size(); ++i) Drop((int)i);
    return false;
  }
  for (size_t i = 0; i < files_.size(); ++i)
    if (!files_[i].temp.empty() && (int)i != open_file_) files_[i].synced = true;
  return true;
}

// The index must come from Begin, as it is not range-checked here. An empty temp means the file
// was already named or dropped. Whichever way this fails, the temporary file is dropped too.
bool DirectoryBatch::Name(int file, bool replace, std::string* problem) {
  File& f = files_[(size_t)file];
  if (f.temp.empty() || !f.synced) {
    *problem = "cannot be written: it was not synced";
    Drop(file);
    return false;
  }
  int moved, error;
  {
    // The temporary name leaves the handler's list as it is renamed.
    EndingSignalsHeld held;
    if (replace) {
      moved = renameat(dir_fd_, f.temp.c_str(), dir_fd_, f.name.c_str());
    } else {
      // Fails with EEXIST if the name is taken, with no gap between check and rename in which
      // another process could create it.
      moved = renameat2(dir_fd_, f.temp.c_str(), dir_fd_, f.name.c_str(), RENAME_NOREPLACE);
      if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without RENAME_NOREPLACE: a hard link fails on an existing name too.
        moved = linkat(dir_fd_, f.temp.c_str(), dir_fd_, f.name.c_str(), 0);
        if (moved == 0) unlinkat(dir_fd_, f.temp.c_str(), 0);
      }
    }
    // Saved before the signals are released and Drop makes further calls, either of which may
    // change errno.
    error = errno;
    if (moved == 0) {
      f.temp.clear();
      g_temps[(size_t)file].clear();
    }
  }
  if (moved == 0) return true;
  if (error == EISDIR || (replace && (error == EEXIST || error == ENOTEMPTY)))
    *problem = "is a directory";
  else if (error == EEXIST)
    *problem = "exists already";
  else
    *problem = "cannot be replaced: " + ErrnoText(error);
  Drop(file);
  return false;
}

// Call it after the last Name: syncing a file's data does not by itself make its new directory
// entry durable.
void DirectoryBatch::SyncDirectory() {
  if (dir_fd_ >= 0) fsync(dir_fd_);
}
