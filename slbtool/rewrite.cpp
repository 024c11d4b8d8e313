#include "rewrite.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>

#include "fileio.h"
#include "libfile.h"
#include "libformat.h"
#include "runprog.h"
#include "safereplace.h"

RewriteResult RewriteLibrary(const char* library_path, const std::string& name,
                             const ReplacementMaker& make_replacement) {
  RewriteResult result;
  LibraryLock lock(library_path);
  const std::string target = lock.target();
  FdGuard lib(open(target.c_str(), O_RDONLY | O_CLOEXEC));
  if (!lib.valid()) {
    result.problem = "cannot be opened: " + ErrnoText();
    return result;
  }
  if (!lock.locked()) {
    result.problem = "cannot be locked against other writers; it was not changed";
    return result;
  }
  LibraryDirectory dir;
  std::string problem;
  if (!ReadLibraryDirectory(lib.get(), &dir, &problem)) {
    result.problem = "is damaged: " + problem + "; it was not changed";
    return result;
  }
  const int index = FindMember(dir, name);
  if (index < 0) {
    result.problem = NoMemberProblem(index, name);
    return result;
  }
  const LibraryMember& chosen = dir.members[(size_t)index];
  result.member_name = chosen.name;

  std::vector<unsigned char> replacement;
  if (make_replacement) {
    std::vector<unsigned char> old_member;
    if (!ReadMemberBytes(lib.get(), chosen, &old_member, &problem)) {
      result.problem = problem + "; the library was not changed";
      return result;
    }
    if (!make_replacement(old_member, &replacement, &problem)) {
      result.problem = problem + "; the library was not changed";
      return result;
    }
  }
  const bool removing = !make_replacement;
  const long long new_length = (long long)dir.file_length - chosen.length -
                               (removing ? kDirEntrySize : 0) +
                               (removing ? 0 : (long long)replacement.size());
  if (new_length > INT32_MAX) {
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
  if (RunCopyToBackup(library_path) != 0) {
    result.problem = "cannot be backed up to " + result.backup_path + "; it was not changed";
    return result;
  }

  TempFile temp;
  if (!temp.Create(DirectoryOf(target), "slbtool")) {
    result.problem = "cannot have a temporary file beside it in " + DirectoryOf(target) + ": " +
                     ErrnoText() + "; it was not changed";
    return result;
  }
  FILE* out = temp.stream();
  bool written = WriteLibraryHeader(out) == 1;

  // The new directory: one entry fewer for a delete. Offsets move by the change of the
  // directory's size, and past the chosen member also by the change of its length.
  const size_t kept = dir.members.size() - (removing ? 1 : 0);
  const int32_t data_start = (int32_t)(kLibraryHeaderSize + kDirEntrySize * (kept + 1));
  int32_t offset = data_start;
  std::vector<int32_t> new_lengths;
  for (size_t i = 0; i < dir.members.size(); ++i) {
    if (removing && (int)i == index) continue;
    const int32_t length = (int)i == index ? (int32_t)replacement.size() : dir.members[i].length;
    written = written && WriteDirEntry(out, dir.members[i].name.c_str(), offset);
    offset += length;
    new_lengths.push_back(length);
  }
  written = written && WriteTerminatingEntry(out);

  for (size_t i = 0; i < dir.members.size() && written; ++i) {
    if ((int)i == index) {
      if (!removing && !replacement.empty())
        written = fwrite(replacement.data(), replacement.size(), 1, out) == 1;
      continue;
    }
    std::vector<unsigned char> bytes;
    if (!ReadMemberBytes(lib.get(), dir.members[i], &bytes, &problem)) {
      result.problem = problem + "; the library was not changed";
      return result;
    }
    if (!bytes.empty()) written = fwrite(bytes.data(), bytes.size(), 1, out) == 1;
  }
  if (!written || !temp.Close()) {
    result.problem = std::string("cannot write the temporary file ") + temp.path() + ": " +
                     ErrnoText() + "; the library was not changed";
    return result;
  }

  // Read the new file back before it replaces the library.
  LibraryDirectory check;
  bool sound = ReadLibraryDirectoryFile(temp.path(), &check, &problem) &&
               check.file_length == new_length && check.members.size() == new_lengths.size();
  for (size_t i = 0; sound && i < new_lengths.size(); ++i)
    sound = check.members[i].length == new_lengths[i];
  if (!sound) {
    result.problem = std::string("the new library written to ") + temp.path() +
                     " did not read back as written; the library was not changed";
    return result;
  }

  if (MoveIntoPlace(temp, target, st.st_mode, st.st_uid, st.st_gid) != 0) {
    result.problem = "cannot have the new library moved into place; it was not changed";
    return result;
  }
  result.ok = true;
  return result;
}
