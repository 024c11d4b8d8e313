// Files that slbtool writes (extracted members, pictures): written whole or not at all.
#pragma once

#include <sys/stat.h>

#include <string>

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() { Discard(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Without overwrite the file is created exclusively and an existing one is refused; with it,
  // the data goes to a temporary file beside the path that Commit renames onto it. A path that
  // names the library itself (same device and inode as `library`) is always refused.
  bool Open(const std::string& path, bool overwrite, const struct stat& library,
            std::string* problem);
  bool Write(const void* data, size_t size, std::string* problem);
  // Syncs and closes the file and, when overwriting, renames it into place.
  bool Commit(std::string* problem);
  // Removes what was written unless Commit succeeded.
  void Discard();

 private:
  std::string path_;
  std::string temp_;  // when overwriting
  int fd_ = -1;
  bool committed_ = false;
};
