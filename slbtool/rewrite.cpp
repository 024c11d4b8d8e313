#include "rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "fileio.h"
#include "libfile.h"
#include "libformat.h"
#include "runprog.h"
#include "safereplace.h"

namespace {

int64_t LengthOf(const LibraryDirectory* old, const NewMember& m) {
  if (m.old_index >= 0) return old->members[(size_t)m.old_index].length;
  return m.file != nullptr ? m.file->size : (int64_t)m.bytes.size();
}

}  // namespace

int64_t LibraryLength(const LibraryDirectory* old, const std::vector<NewMember>& members) {
  // The directory has one entry more than there are members, the terminating one, so an empty
  // library is still a header and one entry.
  int64_t length = kLibraryHeaderSize + (int64_t)kDirEntrySize * ((int64_t)members.size() + 1);
  for (const NewMember& m : members) {
    length += LengthOf(old, m);
    // Checked after each addition, so the sum cannot overflow. No member starts beyond the total,
    // so a length accepted here also means that every offset fits 32 bits.
    if (length > INT32_MAX) return -1;
  }
  return length;
}

bool WriteLibrary(int old_fd, const LibraryDirectory* old, const std::vector<NewMember>& members,
                  InputFiles* inputs, const ByteWriter& put, std::string* problem) {
  problem->clear();
  if (!put(kLibraryHeader, kLibraryHeaderSize)) return false;
  // The directory, in pieces of a few hundred entries: one write each, not one per entry.
  std::vector<unsigned char> dir;
  int64_t offset = kLibraryHeaderSize + (int64_t)kDirEntrySize * ((int64_t)members.size() + 1);
  for (size_t i = 0; i <= members.size(); ++i) {
    const size_t at = dir.size();
    dir.resize(at + kDirEntrySize, 0);  // the terminating entry stays 36 zero bytes
    if (i < members.size()) {
      EncodeDirEntry(dir.data() + at, members[i].name.c_str(), (int32_t)offset);
      offset += LengthOf(old, members[i]);
    }
    if (dir.size() >= 256 * kDirEntrySize || i == members.size()) {
      if (!put(dir.data(), dir.size())) return false;
      dir.clear();
    }
  }
  for (const NewMember& m : members) {
    if (m.file != nullptr) {
      // Streamed from its file, which must be as it was when it was checked.
      bool put_failed = false;
      if (!inputs->Read(*m.file, [&](const unsigned char* data, size_t size) {
            put_failed = !put(data, size);
            return !put_failed;
          }, problem)) {
        if (!put_failed) *problem = *m.file->path + " " + *problem;
        return false;
      }
      inputs->Done(*m.file);
      continue;
    }
    if (m.old_index < 0) {
      if (!m.bytes.empty() && !put(m.bytes.data(), m.bytes.size())) return false;
      continue;
    }
    // An old member is copied in pieces: a large one needs no more memory than a small one.
    if (!ReadMemberPieces(old_fd, old->members[(size_t)m.old_index], 0,
                          [&](const unsigned char* data, size_t size) { return put(data, size); },
                          problem))
      return false;
  }
  return true;
}

bool ReadsBackAs(const char* path, const LibraryDirectory* old,
                 const std::vector<NewMember>& members) {
  LibraryDirectory check;
  std::string problem;
  if (!ReadLibraryDirectoryFile(path, &check, &problem) ||
      check.file_length != LibraryLength(old, members) || check.members.size() != members.size())
    return false;
  for (size_t i = 0; i < members.size(); ++i) {
    SlideDirEntry written;
    // The expected name goes through SetName and Name, so it is compared in the form that a
    // directory entry gives it.
    written.SetName(members[i].name.c_str());
    if (check.members[i].length != LengthOf(old, members[i]) ||
        check.members[i].name != written.Name())
      return false;
  }
  return true;
}

RewriteResult RewriteLibrary(const char* library_path, const MemberPlan& plan,
                             InputFiles* inputs) {
  RewriteResult result;
  std::string problem;
  // A FIFO or a device is refused before the lock, the backup and the temporary file exist.
  if (!FdGuard(OpenRegularFile(library_path, &problem)).valid()) {
    result.problem = problem;
    return result;
  }
  LibraryLock lock(library_path);
  const std::string target = lock.target();
  FdGuard lib(OpenRegularFile(target, &problem));
  if (!lib.valid()) {
    result.problem = problem;
    return result;
  }
  if (!lock.locked()) {
    result.problem = "cannot be locked against other writers; it was not changed";
    return result;
  }
  LibraryDirectory dir;
  if (!ReadLibraryDirectory(lib.get(), &dir, &problem)) {
    result.problem = "is damaged: " + problem + "; it was not changed";
    return result;
  }
  std::vector<NewMember> members;
  if (!plan(lib.get(), dir, &members, &problem)) {
    result.problem = problem;
    return result;
  }
  const int64_t new_length = LibraryLength(&dir, members);
  if (new_length < 0) {
    result.problem = "would grow beyond 2147483647 bytes, the most its offsets can address; it "
                     "was not changed";
    return result;
  }
  struct stat st;
  if (fstat(lib.get(), &st) != 0) {
    result.problem = "cannot be examined: " + ErrnoText() + "; it was not changed";
    return result;
  }

  char backup[4096];
  BackupPathFor(library_path, backup, sizeof backup);
  result.backup_path = backup;
  // In-process: the library is copied from the descriptor already open, and renamed with
  // rename(), with the checks and the promise of the append tools' cp and mv.
  if (MakeBackupFrom(lib.get(), library_path, &problem) != 0) {
    result.problem = "cannot be backed up to " + result.backup_path + " (" + problem +
                     "); it was not changed";
    return result;
  }

  // Large pieces: a library of many small members is written in a few hundred calls. The
  // buffer outlives the stream, which the temporary file closes when it goes.
  std::vector<char> out_buffer(256 * 1024);
  TempFile temp;
  if (!temp.Create(DirectoryPart(target), "slbtool")) {
    result.problem = "cannot have a temporary file beside it in " + DirectoryPart(target) + ": " +
                     ErrnoText() + "; it was not changed";
    return result;
  }
  FILE* out = temp.stream();
  setvbuf(out, out_buffer.data(), _IOFBF, out_buffer.size());
  const bool written = WriteLibrary(lib.get(), &dir, members, inputs,
                                    [out](const void* data, size_t size) {
                                      return fwrite(data, size, 1, out) == 1;
                                    },
                                    &problem);
  if (!written && !problem.empty()) {
    result.problem = problem + "; the library was not changed";
    return result;
  }
  if (!written || !temp.Close()) {
    result.problem = std::string("cannot write the temporary file ") + temp.path() + ": " +
                     ErrnoText() + "; the library was not changed";
    return result;
  }

  // Read the new file back before it replaces the library.
  if (!ReadsBackAs(temp.path(), &dir, members)) {
    result.problem = std::string("the new library written to ") + temp.path() +
                     " did not read back as written; the library was not changed";
    return result;
  }

  std::string moved;
  if (RenameIntoPlace(temp, target, st.st_mode, st.st_uid, st.st_gid, &moved) != 0) {
    result.problem = "cannot have the new library moved into place (" + moved +
                     "); it was not changed";
    return result;
  }
  result.ok = true;
  return result;
}
