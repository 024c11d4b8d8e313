// Many new files in one directory, each whole or absent, with the cost of making them durable
// paid once for all of them rather than once a file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

// The files a command makes together in one directory (extract --all):
//   1. each is written to a temporary file of its own in the directory (".NAME.tmp-XXXXXX",
//      created with O_EXCL | O_NOFOLLOW, so nothing planted at that name is followed);
//   2. SyncAll syncs the data of all of them at once (syncfs of the directory's file system,
//      which also reports a failed writeback of any of them);
//   3. Name renames each synced one onto its name inside the directory, replacing what is there
//      only when asked: a symbolic link at the name is then itself replaced, never followed;
//   4. SyncDirectory syncs the directory once, so that the names last.
// Every name is taken inside the directory opened at the start, whatever happens to the path
// meanwhile, and a name with a '/' is refused. A temporary file is removed when its file is
// dropped, when the object goes, and when an ending signal ends the program (the signal
// handler of support/fileio.h's OutputFile); a file that was named stays.
class DirectoryBatch {
 public:
  DirectoryBatch() = default;
  ~DirectoryBatch();
  DirectoryBatch(const DirectoryBatch&) = delete;
  DirectoryBatch& operator=(const DirectoryBatch&) = delete;

  // Opens the directory (a symbolic link at dir itself is followed: the caller named it). On
  // failure *problem is a phrase for after the path ("is not a directory", "cannot be opened:
  // ..."). One directory an object.
  bool Open(const std::string& dir, std::string* problem);
  // What is at name in the directory, the link itself for a symbolic link; false when nothing
  // is (or it cannot be examined: then *error is its errno, else 0).
  bool Look(const std::string& name, struct stat* st, int* error) const;

  // Starts the file that will get name, as a new temporary file, and returns its index; -1 with
  // *problem set (a phrase for after the name). One file is written at a time: Begin, Write
  // as often as needed, then Finish or Drop. replaced, when given, is the regular file that the
  // name will replace, whose permission bits the new file takes.
  int Begin(const std::string& name, const struct stat* replaced, std::string* problem);
  bool Write(int file, const void* data, size_t size, std::string* problem);
  // Closes the file written, to be synced with the others; sync_now syncs its data first (for a
  // file that comes after SyncAll). False (the file dropped) when closing failed.
  bool Finish(int file, bool sync_now, std::string* problem);
  // Removes the file's temporary file; it will have no name.
  void Drop(int file);

  // Syncs the data of every finished file. On failure every file not yet named is dropped.
  bool SyncAll(std::string* problem);
  // Gives a finished and synced file its name. Without replace an existing name is refused
  // (renameat2 with RENAME_NOREPLACE, atomic); with it, whatever is there but a directory is
  // replaced. False with *problem set (a phrase for after the name) and the file dropped.
  bool Name(int file, bool replace, std::string* problem);
  // Syncs the directory; a file system that cannot sync a directory is not a failure.
  void SyncDirectory();

  // The temporary name of a file, for messages and tests.
  const std::string& temp_name(int file) const { return files_[(size_t)file].temp; }

 private:
  struct File {
    std::string name;
    std::string temp;  // empty once named or dropped
    bool synced = false;
  };
  void Forget(int file);

  int dir_fd_ = -1;
  int open_fd_ = -1;   // the file being written
  int open_file_ = -1;
  std::vector<File> files_;
};
