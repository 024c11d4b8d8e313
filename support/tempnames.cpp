#include "tempnames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "files.h"

int temp_names_in_tmp = 0;

namespace {

const char* const kTempPrefixes[5] = {"tl2mp~f1.tmp%", "tl2mp~f2.tmp%", "tl2mp~f3.tmp%",
                                      "tl2mp~f4.tmp%", "tl2mp~f5.tmp%"};

char dir_slots[5][200];
char home_name[1024];
char tmp_name[1024];
char cleanup_command[224];

int ClampSlot(int slot) { return slot < 0 ? 0 : (slot > 4 ? 4 : slot); }

// True when something is at the name: a file of any kind, a dangling symbolic link included
// (access() follows links and would take a dangling one for a free name, which an exclusive
// create then refuses).
bool NameTaken(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0 || errno != ENOENT;
}

// Formats candidates from *count on until one names nothing, and leaves its count in *count.
// Returns 0, or -1 when a name does not fit.
int PickName(const char* dir, const char* tag, char* out, unsigned out_size, int* count) {
  char t[32];
  snprintf(t, sizeof t, "%d", (int)time(nullptr));
  for (;; ++*count) {
    int n = snprintf(out, out_size, "%s-%d-%s-%s0%d%%", dir, (int)getpid(), t, tag, *count);
    if (n < 0 || (unsigned)n >= out_size) {
      if (out_size) out[0] = '\0';
      return -1;
    }
    if (!NameTaken(out)) return 0;
  }
}

// The cleanup command for the family of `name`: every file whose name begins with the name
// less its final '%'. Only the trailing wildcard is left for the shell.
void PrepareCleanup(const char* name) {
  size_t keep = strlen(name);
  if (keep && name[keep - 1] == '%') --keep;
  char cmd[sizeof cleanup_command];
  size_t at = (size_t)snprintf(cmd, sizeof cmd, "/bin/rm -f -- '");
  for (size_t i = 0; i < keep; ++i) {
    const char* piece = name[i] == '\'' ? "'\\''" : nullptr;
    size_t plen = piece ? strlen(piece) : 1;
    if (at + plen + 3 >= sizeof cmd) {  // room for "'*" and the NUL
      cleanup_command[0] = '\0';        // a cut command could remove other files
      return;
    }
    if (piece) {
      memcpy(cmd + at, piece, plen);
    } else {
      cmd[at] = name[i];
    }
    at += plen;
  }
  memcpy(cmd + at, "'*", 3);
  memcpy(cleanup_command, cmd, sizeof cmd);
}

char* MakeTempNameFrom(const char* dir_path, const char* tag, char* buffer, unsigned size) {
  char dir[sizeof dir_slots[0]];
  snprintf(dir, sizeof dir, "%s", dir_path);
  int count = 0;
  if (PickName(dir, tag, buffer, size, &count) != 0) {
    // A directory too long for the name buffer: fall back to the current directory.
    count = 0;
    PickName(kTempPrefixes[1], tag, buffer, size, &count);
  }
  PrepareCleanup(buffer);
  return buffer;
}

}  // namespace

void UseTmpForTempNames(int value) { temp_names_in_tmp = value; }

char* TempPathInTmp(int slot) {
  slot = ClampSlot(slot);
  snprintf(dir_slots[slot], sizeof dir_slots[slot], "/tmp/%s", kTempPrefixes[slot]);
  return dir_slots[slot];
}

char* TempPathInHome(int slot) {
  slot = ClampSlot(slot);
  const char* home = getenv("HOME");
  if (home == nullptr) return const_cast<char*>(kTempPrefixes[slot]);
  int n = snprintf(dir_slots[slot], sizeof dir_slots[slot], "%s/%s", home, kTempPrefixes[slot]);
  if (n < 0 || (size_t)n >= sizeof dir_slots[slot]) return const_cast<char*>(kTempPrefixes[slot]);
  return dir_slots[slot];
}

char* MakeTempNameInHome(const char* tag) {
  return MakeTempNameFrom(TempPathInHome(1), tag, home_name, sizeof home_name);
}

char* MakeTempNameInTmp(const char* tag) {
  return MakeTempNameFrom(TempPathInTmp(1), tag, tmp_name, sizeof tmp_name);
}

char* MakeTempName(const char* tag) {
  return temp_names_in_tmp ? MakeTempNameInTmp(tag) : MakeTempNameInHome(tag);
}

int MakeTempNameInDir(const char* dir, const char* tag, char* out, unsigned out_size) {
  int count = 0;
  return MakeTempNameInDir(dir, tag, out, out_size, &count);
}

int MakeTempNameInDir(const char* dir, const char* tag, char* out, unsigned out_size, int* count) {
  size_t dlen = strlen(dir);
  const char* sep = (dlen && dir[dlen - 1] == '/') ? "" : "/";
  char* prefix = static_cast<char*>(malloc(dlen + strlen(kTempPrefixes[1]) + 2));
  if (prefix == nullptr) return -1;
  sprintf(prefix, "%s%s%s", dir, sep, kTempPrefixes[1]);
  int r = PickName(prefix, tag, out, out_size, count);
  free(prefix);
  return r;
}

int CreateTempFileInDir(const char* dir, const char* tag, char* out, unsigned out_size) {
  int count = 0;
  for (int attempt = 0; attempt < 100; ++attempt, ++count) {
    if (MakeTempNameInDir(dir, tag, out, out_size, &count) != 0) {
      errno = ENAMETOOLONG;
      return -1;
    }
    // O_EXCL also refuses a symbolic link at the name, dangling or not, without following it.
    const int fd = open(out, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
    // Made between the name check and the open: the next name.
  }
  errno = EEXIST;
  return -1;
}

char* TempCleanupCommand() { return cleanup_command; }
