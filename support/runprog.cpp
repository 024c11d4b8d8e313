#include "runprog.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fileio.h"
#include "files.h"
#include "tempnames.h"

extern char** environ;

RunOutcome RunProgram(const char* const argv[]) {
  fflush(stdout);  // the child's output must follow ours, not overtake it
  // The child starts with SIGPIPE at its default, whatever this program does with it (an
  // ignored signal would otherwise stay ignored across exec).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  pid_t pid;
  int err = posix_spawnp(&pid, argv[0], nullptr, &attr, const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attr);
  if (err != 0) return {kRunCouldNotStart, err};
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return {kRunCouldNotStart, errno};
  if (WIFEXITED(status)) {
    int code = WEXITSTATUS(status);
    return {code == 0 ? kRunOk : kRunNonZero, code};
  }
  return {kRunAbnormal, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
}

std::string DescribeRunFailure(const char* program, const RunOutcome& outcome) {
  char text[512];
  switch (outcome.status) {
    case kRunOk:
      return "";
    case kRunCouldNotStart:
      snprintf(text, sizeof text, "Can not run \"%s\": %s", program, strerror(outcome.code));
      return text;
    case kRunAbnormal:
      snprintf(text, sizeof text, "\"%s\" ended abnormally (signal %d)", program, outcome.code);
      return text;
    case kRunNonZero:
      snprintf(text, sizeof text, "\"%s\" failed with exit status %d", program, outcome.code);
      return text;
  }
  return "";
}

void ReportRunFailure(const char* program, const RunOutcome& outcome) {
  if (outcome.status != kRunOk) printf("\n%s", DescribeRunFailure(program, outcome).c_str());
}

void BackupPathFor(const char* path, char* out, unsigned out_size) {
  const char* base = strrchr(path, '/');
  base = base ? base + 1 : path;
  const char* dot = strrchr(base, '.');
  size_t keep = dot ? (size_t)(dot - path) + 1 : strlen(path);
  if (out_size == 0) return;
  if (dot)
    snprintf(out, out_size, "%.*sbak", (int)keep, path);
  else
    snprintf(out, out_size, "%s.bak", path);
}

namespace {

// The directory entry a path names, with the links of its directories resolved but not a link
// at its last part; "" when its directory cannot be resolved.
std::string EntryPath(const char* path) {
  char* dir = realpath(DirectoryPart(path).c_str(), nullptr);
  if (dir == nullptr) return "";
  const char* slash = strrchr(path, '/');
  std::string entry = std::string(dir) + "/" + (slash ? slash + 1 : path);
  free(dir);
  return entry;
}

// True when the backup path names the library's own directory entry: the library's name ends
// in .bak, or the library is a link to the backup path. Replacing that entry would leave no
// backup. A hard link of the library at the backup path is another entry and may be replaced.
bool BackupIsTheLibrary(const char* path, const char* backup) {
  if (strcmp(path, backup) == 0) return true;
  char* library = realpath(path, nullptr);
  if (library == nullptr) return false;
  const bool same = EntryPath(backup) == library;
  free(library);
  return same;
}

}  // namespace

namespace {

// What MakeBackup and MakeBackupFrom share: the checks of what is at the backup path, and the
// new file beside it, created exclusively, into which the copy goes. Returns its descriptor
// (its name in temp, the backup path in backup), or -1 with *problem set.
int BeginBackup(const char* path, char* backup, size_t backup_size, char* temp, size_t temp_size,
                std::string* problem) {
  BackupPathFor(path, backup, (unsigned)backup_size);
  const std::string quoted = std::string("\"") + backup + "\"";
  if (BackupIsTheLibrary(path, backup)) {
    *problem = "the backup path " + quoted + " is the library itself";
    return -1;
  }
  // What is there decides: a regular file or a symbolic link is replaced by the rename below;
  // anything else is refused before a byte is written.
  struct stat st;
  if (lstat(backup, &st) == 0) {
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      *problem = "the backup path " + quoted + " is " + FileKindText(st.st_mode) +
                 ", not a regular file; nothing was written there";
      return -1;
    }
  } else if (errno != ENOENT) {
    *problem = "the backup path " + quoted + " cannot be examined: " + strerror(errno);
    return -1;
  }
  const int fd = CreateTempFileInDir(DirectoryPart(backup).c_str(), "backup", temp, (unsigned)temp_size);
  if (fd < 0)
    *problem = "no temporary file can be made beside the backup path " + quoted + ": " +
               strerror(errno);
  return fd;
}

// rename() replaces the directory entry: a link there is replaced, not followed, and another
// name of the old backup's file keeps that file's bytes.
int FinishBackup(const char* temp, const char* backup, std::string* problem) {
  if (rename(temp, backup) == 0) return 0;
  const int error = errno;
  unlink(temp);
  *problem = std::string("the copy cannot be renamed onto the backup path \"") + backup + "\": " +
             strerror(error);
  return -1;
}

}  // namespace

int MakeBackup(const char* path, std::string* problem) {
  char backup[4200];
  // The copy goes to a name of our own beside the backup, created exclusively. cp removes that
  // placeholder and creates the file again with O_EXCL, so a link planted at the name
  // meanwhile makes cp fail instead of being written through.
  char temp[sizeof backup + 64];
  const int fd = BeginBackup(path, backup, sizeof backup, temp, sizeof temp, problem);
  if (fd < 0) return -1;
  close(fd);
  const char* argv[] = {"cp", "--remove-destination", "--no-target-directory", "--", path, temp,
                        nullptr};
  const RunOutcome outcome = RunProgram(argv);
  if (outcome.status != kRunOk) {
    unlink(temp);
    *problem = DescribeRunFailure("cp", outcome);
    // The sentence goes on in lower case after the caller's words.
    if (!problem->empty() && problem->compare(0, 7, "Can not") == 0) (*problem)[0] = 'c';
    return -1;
  }
  return FinishBackup(temp, backup, problem);
}

int MakeBackupFrom(int library_fd, const char* path, std::string* problem) {
  char backup[4200];
  char temp[sizeof backup + 64];
  const int fd = BeginBackup(path, backup, sizeof backup, temp, sizeof temp, problem);
  if (fd < 0) return -1;
  // The permission bits cp would give a new copy: the library's, less the umask.
  struct stat st;
  bool ok = fstat(library_fd, &st) == 0;
  if (ok) {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, st.st_mode & 0777 & ~mask);
  }
  // Inside the kernel where the file systems allow it, else through a buffer.
  off_t in = 0;
  bool kernel_copy = true;
  while (ok && in < st.st_size) {
    ssize_t n = -1;
    if (kernel_copy) {
      n = copy_file_range(library_fd, &in, fd, nullptr, (size_t)(st.st_size - in), 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        kernel_copy = false;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
    } else {
      char block[65536];
      n = pread(library_fd, block, sizeof block, in);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0 && WriteFully(fd, block, (size_t)n) == 0;
      if (ok) in += n;
    }
  }
  const int error = ok ? 0 : errno;
  if (close(fd) != 0 && ok) ok = false;
  if (!ok) {
    unlink(temp);
    *problem = std::string("the library cannot be copied to \"") + temp + "\": " +
               strerror(error != 0 ? error : EIO);
    return -1;
  }
  return FinishBackup(temp, backup, problem);
}

void PrepareProcess() {
  KeepStandardDescriptorsOpen();
  signal(SIGCHLD, SIG_DFL);
  signal(SIGPIPE, SIG_IGN);
}

int RunCopyToBackup(const char* path) {
  std::string problem;
  if (MakeBackup(path, &problem) == 0) return 0;
  problem[0] = (char)toupper((unsigned char)problem[0]);
  printf("\n%s.", problem.c_str());
  return -1;
}

int MoveWithMv(const char* source, const char* destination, std::string* problem) {
  const char* argv[] = {"mv", "-f", "--", source, destination, nullptr};
  const RunOutcome outcome = RunProgram(argv);
  if (outcome.status == kRunOk) return 0;
  *problem = DescribeRunFailure("mv", outcome);
  return -1;
}

int RunMove(const char* source, const char* destination) {
  std::string problem;
  if (MoveWithMv(source, destination, &problem) == 0) return 0;
  printf("\n%s", problem.c_str());
  return -1;
}

int RunGzip(const char* path) {
  const char* argv[] = {"gzip", "--", path, nullptr};
  RunOutcome outcome = RunProgram(argv);
  if (outcome.status == kRunOk) return 0;
  ReportRunFailure("gzip", outcome);
  return -1;
}
