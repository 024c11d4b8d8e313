// File primitives: whole reads and writes over descriptors, a descriptor guard, and an output
// file that is written whole or not at all.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

// Reads until n bytes are in or the data ends, going on after short reads and interrupted
// calls. Returns the count read (less than n only at the end of the data), or -1 when read()
// fails. PreadFully does the same from a file offset without moving the file position.
ssize_t ReadFully(int fd, void* data, size_t n);
ssize_t PreadFully(int fd, void* data, size_t n, off_t offset);

// Writes n bytes to fd, going on after short writes and interrupted calls. Returns 0, or -1
// when write() fails (what was written stays); a write that takes nothing counts as ENOSPC.
int WriteFully(int fd, const void* data, size_t n);

// "strerror(errno)", or the text of EIO when errno is 0 (a failure that set no errno).
std::string ErrnoText();
std::string ErrnoText(int error);

// The directory part of a path ("." when it has no slash, "/" for a file in the root) and its
// last component.
std::string DirectoryPart(const std::string& path);
std::string BasePart(const std::string& path);
// fsync of a directory (of the directory a file is in), so that a rename in it lasts; a
// failure is ignored, as some file systems cannot sync a directory.
void SyncDirectory(const std::string& dir);
void SyncDirectoryOf(const std::string& path);

// Opens /dev/null on whichever of descriptors 0, 1 and 2 the program was started without, so
// that no file the program opens later takes their place (its messages would be written into
// it). Call it first thing in main. A standard output that was closed is then remembered as
// lost output by CloseStandardOutput.
void KeepStandardDescriptorsOpen();

// Flushes and closes standard output, and tells whether everything the program wrote there
// arrived: false, with *problem set to the reason, when a write failed at any time (a full
// disk, a pipe without a reader, /dev/full, a descriptor the program was started without), when
// the flush failed or when the close did. Call it once, last thing before exit.
bool CloseStandardOutput(std::string* problem);

// Owns one descriptor and closes it when it goes; -1 holds nothing.
class FdGuard {
 public:
  explicit FdGuard(int fd = -1) : fd_(fd) {}
  ~FdGuard() { Reset(); }
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release();
  // Closes what it holds (if anything) and takes fd.
  void Reset(int fd = -1);
  // Closes now; false when close() failed (errno tells why).
  bool Close();

 private:
  int fd_;
};

// What a file of this mode is, for messages: "a directory", "a named pipe (FIFO)", "a device",
// "a socket", "a symbolic link", "a regular file".
const char* FileKindText(mode_t mode);

// Opens a file for reading only when it is a regular file: the open does not wait (a FIFO
// without a writer would block it), and the descriptor is checked with fstat before anything
// reads from it. Returns the descriptor, or -1 with *problem set ("is a named pipe (FIFO), not
// a regular file", "cannot be opened: ...").
int OpenRegularFile(const std::string& path, std::string* problem);
// The whole regular file; false with *problem set when it cannot be read whole.
bool ReadRegularFile(const std::string& path, std::string* data, std::string* problem);

// The handler of the ending signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGPIPE, where
// they are not ignored), which removes OutputFile's temporary files, also calls cleanup before
// the program dies; cleanup must be async-signal-safe. Null takes it away; one at a time.
void SetSignalCleanup(void (*cleanup)());
// Holds the ending signals back for its life, so that the cleanup never sees what it reads half
// changed; a signal that came meanwhile arrives when it goes.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// A file that the programs write for the user: complete or absent, never cut short.
//   - A regular file (or a new name) is written to a temporary file created exclusively beside
//     it, synced, and renamed onto the name; a replaced file keeps its permission bits.
//   - A symbolic link is followed, and the file it leads to is written that way; the link
//     stays. A dangling link creates the file it names.
//   - A device or a FIFO is written straight, and "-" is standard output.
//   - A directory, or the one file the caller names as never to be written, is refused.
// A failed write, a failed commit, a Discard, the destructor and the signals that end a
// program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ, SIGPIPE, where they are not ignored)
// all remove the temporary file, so nothing of a failed run is left under either name.
class OutputFile {
 public:
  enum Refusal {
    kNone,
    kExists,       // replace_existing was false and the file exists
    kIsInput,      // the file named in Options::not_this_file
    kIsDirectory,
    kOther,        // cannot be created, written, synced or renamed
  };
  struct Options {
    bool replace_existing = true;
    // A file that must never be the output (such as the input being read): same device and
    // inode, through any path or link.
    const struct stat* not_this_file = nullptr;
    mode_t new_file_mode = 0666;  // before the umask, for a file that did not exist
    // The file is made in the working directory itself, under this very name: a name with a
    // slash, and a symbolic link (dangling or not), a device, a FIFO or a socket at the name
    // are refused, so that nothing is written anywhere else. A link put there meanwhile is
    // replaced by the rename, never followed.
    bool only_here = false;
  };

  OutputFile() = default;
  ~OutputFile() { Discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // On failure *problem is a phrase to put after the path ("exists already", "is a directory",
  // "cannot be written: No space left on device").
  bool Open(const std::string& path, const Options& options, std::string* problem);
  bool Open(const std::string& path, std::string* problem) { return Open(path, Options(), problem); }
  bool Write(const void* data, size_t size, std::string* problem);
  bool Write(const std::string& data, std::string* problem) {
    return Write(data.data(), data.size(), problem);
  }
  // Syncs and closes the file; for a regular file renames it into place and syncs its
  // directory. After a failure nothing is left under either name.
  bool Commit(std::string* problem);
  // Throws away what was written (a straight output keeps what it has already taken).
  void Discard();

  Refusal refusal() const { return refusal_; }
  bool is_open() const { return fd_ >= 0; }
  // The file that Commit replaces (the link's target for a link), or the device written.
  const std::string& target() const { return target_; }
  // True for standard output, a device or a FIFO.
  bool straight() const { return straight_; }
  // The descriptor written, -1 when none is open: for a crash handler that must write with
  // write(2) alone.
  int descriptor() const { return fd_; }

 private:
  bool Fail(Refusal why, const std::string& text, std::string* problem);

  std::string target_;
  std::string temp_;  // empty for a straight output
  int fd_ = -1;
  bool straight_ = false;
  bool is_stdout_ = false;
  bool replace_existing_ = true;
  int temp_slot_ = -1;
  Refusal refusal_ = kNone;
};

// Writes data to path as one OutputFile.
bool WriteOutputFile(const std::string& path, const std::string& data,
                     const OutputFile::Options& options, std::string* problem);
inline bool WriteOutputFile(const std::string& path, const std::string& data, std::string* problem) {
  return WriteOutputFile(path, data, OutputFile::Options(), problem);
}
