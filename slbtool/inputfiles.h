// The files that become new members (create, add): each opened once and examined with fstat
// before anything is read from it, read when it is checked, and read again when the library is
// written unless its bytes were kept, each time from the same open file where the descriptor
// limit allows.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One of them, as small as it can be: a command may take a hundred thousand.
struct InputFile {
  const std::string* path = nullptr;  // as the user gave it; it outlives the file
  int64_t size = 0;
  int64_t mtime_ns = 0;               // the time of its last change
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;                        // open since it was examined, or -1: opened again
  bool read_before = false;
};

// Hands the bytes on in pieces; false stops the reading.
using PieceReader = std::function<bool(const unsigned char* data, size_t size)>;

// The input files of one command, which closes them when it goes.
class InputFiles {
 public:
  explicit InputFiles(size_t count);
  ~InputFiles();
  InputFiles(const InputFiles&) = delete;
  InputFiles& operator=(const InputFiles&) = delete;

  // Opens path (without waiting, as for a FIFO) and examines it: a regular file of at most
  // 2^31 - 1 bytes. Returns the file, which stays where it is, or null with *problem set (a
  // phrase for after the path: "cannot be opened: ...", "is a named pipe (FIFO), not a regular
  // file", "is larger than a library can hold").
  InputFile* Open(const std::string& path, std::string* problem);
  // Reads the whole file in pieces (one piece for a small one), from its start: exactly the
  // size it had when it was examined, from the same file with the same time of change. False
  // with *problem set when it cannot be read or has changed since, or when put stopped
  // (*problem is empty then).
  bool Read(InputFile& file, const PieceReader& put, std::string* problem);
  // The file will not be read again: its descriptor is given back.
  void Done(InputFile& file);

 private:
  bool Reopen(InputFile& file, std::string* problem);
  static bool Unchanged(const InputFile& file, const struct stat& st, std::string* problem);

  std::vector<InputFile> files_;
  size_t open_ = 0;
  size_t max_open_;
  std::vector<unsigned char> buffer_;
};
