// The pieces that replace a library safely: an exclusive lock that follows the file across
// replacements, a temporary file created exclusively beside the library and removed unless it
// was moved into place, and the checks around the move.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

// The file a library path names: the target of a symbolic link, so that the link stays and the
// file it points to is updated. A path that cannot be resolved is taken as it is.
std::string ResolveLibrary(const char* path);

// An exclusive advisory lock (flock) on the library file, held for the object's life. The move
// replaces the file, so a run that waited checks that the path still names the file it locked,
// and locks again if not. A library that cannot be opened, or is not a regular file, takes no
// lock (and the open never waits, as it would for a FIFO).
class LibraryLock {
 public:
  explicit LibraryLock(const char* library_path);
  ~LibraryLock();
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

  // The file to replace: the resolved library path.
  const std::string& target() const { return target_; }
  bool locked() const { return fd_ >= 0; }

 private:
  std::string target_;
  int fd_ = -1;
};

// The temporary file beside a library. Unless Keep() was called, the destructor closes its
// stream and removes it, so that no run that ends by itself leaves one behind.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() { Discard(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // Creates the file exclusively (O_CREAT|O_EXCL, mode 0600) in dir under a name of the
  // temporary-name generator with the tag, and opens a stdio stream on it. Returns false when
  // it cannot be created (errno tells why). Nothing planted at the name is written through.
  bool Create(const std::string& dir, const char* tag);
  void Discard();
  void Keep() { kept_ = true; }
  const char* path() const { return path_.c_str(); }
  FILE* stream() const { return stream_; }
  // Flushes and closes the stream, with an fsync first unless the caller syncs the file itself
  // later, before it is moved into place. False when any step failed (errno tells why).
  enum class Sync { kNow, kLater };
  bool Close(Sync sync = Sync::kNow);

 private:
  std::string path_;
  FILE* stream_ = nullptr;
  bool kept_ = false;
};

// Gives the temporary file the old library's permission bits (and owner, when we may), then
// moves it onto target with mv. Returns 0 when the move succeeded, -1 otherwise with *problem
// saying how mv failed. After a success the directory is synced.
int MoveIntoPlace(TempFile& temp, const std::string& target, mode_t mode, uid_t uid, gid_t gid,
                  std::string* problem);

// The same move without mv, for the programs that the append tools' procedure does not bind:
// rename() within the library's directory. Returns 0, or -1 with *problem saying why the
// rename failed; after a success the directory is synced.
int RenameIntoPlace(TempFile& temp, const std::string& target, mode_t mode, uid_t uid, gid_t gid,
                    std::string* problem);
