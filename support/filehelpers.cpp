/*
 * Small file helpers: unpacking with gzip, whole-file locks, reading, writing and copying files,
 * and a few string and descriptor utilities. The lock functions share locking_disabled, which
 * starts set, so they do nothing until EnableLocking is called. Text returned by ReadTextFile and
 * CollectLinesUntil belongs to the caller, who frees it. CopyFileByBlocks ends the process when
 * either file cannot be opened.
 */
#include "filehelpers.h"

#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fileio.h"
#include "files.h"
#include "runprog.h"
#include "strutil.h"

int locking_disabled = 1;

int RunGunzip(const char* path) {
  // The "--" keeps a path that begins with a dash from being read as an option.
  const char* argv[] = {"gzip", "-d", "--", path, nullptr};
  RunOutcome outcome = RunProgram(argv);
  switch (outcome.status) {
    case kRunOk:
      return 0;
    case kRunNonZero:
      // Results are laid out like a wait status: exit code 2 gives 512, and an abnormal end with
      // code 9 gives 9.
      return (outcome.code & 0xFF) << 8;
    case kRunAbnormal:
      return outcome.code & 0x7F;
    case kRunCouldNotStart:
      break;
  }
  return -1;
}

void DisableLocking() { locking_disabled = 1; }
void EnableLocking() { locking_disabled = 0; }

int LockDescriptor(int fd) {
  if (locking_disabled) return 0;
  struct flock lock;
  memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end, however long the file grows
  // F_SETLK does not wait, so a lock held by another process fails at once. POSIX drops the lock
  // when this process closes any descriptor of the file.
  return fcntl(fd, F_SETLK, &lock) == -1 ? 1 : 0;
}

int OpenLocked(const char* path) {
  // This 0 is a placeholder, not a descriptor. CloseLocked closes nothing while locking is
  // disabled, which spares standard input, so the setting must not change between the two calls.
  if (locking_disabled) return 0;
  int fd = open(path, O_RDWR);
  if (fd < 0) return -1;
  if (LockDescriptor(fd) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void CloseLocked(int fd) {
  if (locking_disabled == 0 && fd >= 0) close(fd);
}

int IsWritable(const char* path) {
  // Mode "r+" neither creates nor truncates, so the test leaves the file as it is and a missing
  // file counts as not writable.
  FILE* f = fopen(path, "r+");
  if (f == nullptr) return 0;
  fclose(f);
  return 1;
}

int IsDirectory(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) return 0;
  // The mask selects the file type bits, and 0x4000 is the directory type.
  return (st.st_mode & 0xF000) == 0x4000 ? 1 : 0;
}

int WriteStringToFile(const char* path, const char* text) {
  FILE* f = fopen(path, "w");
  if (f == nullptr) return -1;
  setvbuf(f, nullptr, _IONBF, 0);
  fwrite(text, 1, strlen(text), f);
  fflush(f);
  fsync(fileno(f));
  fclose(f);
  return 0;
}

char* ReadTextFile(const char* path) {
  if (!IsReadable(path)) return nullptr;
  int s = filelength(path);
  if (s < 0) return nullptr;
  FILE* f = fopen(path, "r");
  if (f == nullptr) return nullptr;
  char* text = static_cast<char*>(malloc((size_t)s + 2));
  if (text == nullptr) {
    fclose(f);
    return nullptr;
  }
  size_t got = fread(text, 1, (size_t)s, f);
  bool failed = ferror(f) != 0;
  fclose(f);
  if (failed) {  // a directory, or an I/O error
    free(text);
    return nullptr;
  }
  // At most s bytes were read into s + 2, so the terminator fits; got is smaller if the file has
  // shrunk since it was measured.
  text[got] = '\0';
  return text;
}

char* CollectLinesUntil(FILE* stream, const char* key) {
  enum { kLineArea = 2000 };
  char* result = NewEmptyString();
  const size_t key_length = strlen(key);
  char line[kLineArea];
  char copy[kLineArea];
  while (fgets(line, kLineArea - 1, stream) != nullptr) {
    // The comparison uses the upper-cased line, so key must be in upper case, while the copy keeps
    // the original spelling for the result. Only the start is compared: "END" also stops at
    // "ending".
    memcpy(copy, line, strlen(line) + 1);
    UpperCase(TrimCRLF(line));
    if (strncmp(line, key, key_length) == 0) return result;
    AppendAlloc(&result, TrimCRLF(copy));
    AppendAlloc(&result, "\n");
  }
  // Without the key line the text counts as incomplete and is discarded.
  free(result);
  return nullptr;
}

int AppendInt32ToFile(const char* path, const void* p) {
  return AppendBytesToFile(path, static_cast<const unsigned char*>(p), 4);
}

void CopyFileByBlocks(const char* source, const char* destination) {
  enum { kBlock = 45000 };
  // The source is opened first: a failing source must not cost the destination, and copying a
  // file onto itself still reads the old contents through this descriptor.
  int in = open(source, O_RDONLY);
  if (in < 0) {
    printf("Can not open input file !");
    exit(4000);
  }
  if (IsWritable(destination)) unlink(destination);
  int out = open(destination, O_CREAT | O_RDWR, 0600);
  if (out < 0) {
    printf("Can not open output file !");
    exit(4000);
  }
  unsigned char block[kBlock];
  off_t copied = 0;
  for (;;) {
    ssize_t r;
    do {
      r = read(in, block, kBlock);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) break;
    if (WriteFully(out, block, (size_t)r) != 0) break;
    copied += r;
    // A short block is taken as the end of the file: 100000 bytes arrive as 45000, 45000 and
    // 10000.
    if (r != kBlock) break;
  }
  // A destination that could not be removed was opened as it stood: cut off its old tail.
  struct stat st;
  if (fstat(out, &st) == 0 && st.st_size > copied && ftruncate(out, copied) != 0)
    printf("Can not truncate output file !");
  close(out);
  close(in);
}

void StripLineEnd(char* text) {
  // Counting i down from the length keeps an empty string from being read before its start.
  for (size_t i = strlen(text); i > 0 && (text[i - 1] == '\r' || text[i - 1] == '\n'); --i)
    text[i - 1] = '\0';
}

int WaitReadable(int fd) {
  // FD_SET on a descriptor outside this range would write beyond the set.
  if (fd < 0 || fd >= FD_SETSIZE) return 0;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  // The second member is in microseconds, so the wait lasts about 0.4 ms; a timeout or an error
  // gives 0.
  struct timeval timeout = {0, 400};
  return select(fd + 1, &readable, nullptr, nullptr, &timeout) > 0 ? 1 : 0;
}

char* PadString(char* text, const char* fill, int width) {
  if (width < 0) return text;
  size_t length = strlen(text);
  if (length > (size_t)width) return text;
  // The caller's buffer needs width + 1 bytes. Only the first character of fill is used: "ab" with
  // "." and width 5 becomes "ab...".
  for (size_t i = length; i < (size_t)width; ++i) text[i] = *fill;
  text[width] = '\0';
  return text;
}
