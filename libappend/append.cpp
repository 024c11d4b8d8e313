#include "append.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "fileio.h"
#include "files.h"
#include "input_buffer.h"
#include "libformat.h"
#include "libreader.h"
#include "ptrlist.h"
#include "runprog.h"
#include "safereplace.h"
#include "textescape.h"

using appendtools::kExitFailed;
using appendtools::kExitOk;

namespace {

enum { kTempStreamBuffer = 256 * 1024, kLibraryReadBuffer = 30000 };

// Prints a progress message and flushes it at once.
void Say(const char* text) {
  printf("%s", text);
  fflush(stdout);
}

// Prints why the run stops, flushes it, and returns false, which ends the run with kExitFailed.
__attribute__((format(printf, 1, 2))) bool Refuse(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vprintf(format, args);
  va_end(args);
  fflush(stdout);
  return false;
}

// What the file at path is when it is there and not a regular file ("a named pipe (FIFO)"),
// else null. stat() follows links: a link to a regular file is one.
const char* NonRegularKind(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
  return FileKindText(st.st_mode);
}

// True when every byte is printable ASCII, so that the text needs no escapes.
bool IsPlainAscii(const char* text) {
  for (; *text != '\0'; ++text)
    if ((unsigned char)*text < 0x20 || (unsigned char)*text >= 0x7F) return false;
  return true;
}

// One run of AppendToLibrary, with everything it owns: the lock, the library's descriptor and
// reader, the list of directory entries and the temporary file. Each phase returns false once
// it has refused to go on; the destructors then close and remove what was made.
class AppendRun {
 public:
  AppendRun(const char* library_path, const char* member_path, int is_block)
      : library_path_(library_path), member_path_(member_path), is_block_(is_block) {}
  ~AppendRun() {
    if (lib_fd_ >= 0 && !in_closed_) close(lib_fd_);
  }

  bool NameTheMember();
  bool CheckTheOldLibrary();
  void BackUpTheLibrary();
  bool CheckThatTheMemberFits();
  bool CreateTheTemporaryFile();
  bool ReadTheOldDirectory();
  void WriteTheNewDirectory();
  bool CopyTheOldMembers();
  bool AppendTheNewMember();
  bool MoveTheNewLibraryIntoPlace();
  void ReportSuccess();

 private:
  bool RefuseIfTooLarge(long long member_bytes);
  bool WriteFailed();
  void Put(const void* data, size_t n) {
    if (n > 0 && fwrite(data, 1, n, temp_.stream()) != n) written_ = false;
  }

  const char* const library_path_;
  const char* const member_path_;
  const int is_block_;

  char member_name_[kMemberNameArea];
  std::optional<LibraryLock> lock_;
  int lib_fd_ = -1;
  LibraryDirectoryScan directory_;  // as checked before anything is written
  std::optional<std::string> clash_;  // an old member of the new one's name
  bool backup_made_ = false;
  int member_length_ = 0;       // as measured before the copy
  struct stat lib_stat_;

  // The temporary stream's buffer is larger than stdio's 4 KiB, so the members go to the file
  // in few large writes, which the file system takes several times faster than many small ones.
  // It outlives the stream.
  std::unique_ptr<char[]> stream_buffer_;
  TempFile temp_;
  bool written_ = true;

  std::optional<input_buffer> in_;
  bool in_closed_ = false;
  // The entries live in one block of the size the check counted, rather than in an allocation
  // each: at 100,000 members the allocations cost more than reading the directory. The list
  // holds them in file order; the block goes with the run.
  std::unique_ptr<SlideDirEntry[]> entry_store_;
  PtrList entries_{6, 2, nullptr};
};

bool AppendRun::NameTheMember() {
  MemberNameFor(member_path_, is_block_, member_name_);
  if (is_block_) printf("\nNew member name = %s ", EscapeControlBytes(member_name_).c_str());
  if (member_name_[0] == '\0')
    return Refuse("\nThe member file \"%s\" gives an empty member name, which would end the "
                  "library's directory. Nothing was changed.", member_path_);
  return true;
}

// A damaged library is refused before anything is written, its backup included: the backup of
// an earlier run may be the last sound copy. One that cannot be opened fails later, after the
// messages that have always led up to that failure.
//
// A library or member that is there but is no regular file (a FIFO, a device, a directory) is
// refused first, before the lock, the backup and the temporary file exist: reading a FIFO would
// wait for a writer for ever.
bool AppendRun::CheckTheOldLibrary() {
  const char* kind = NonRegularKind(member_path_);
  if (kind != nullptr)
    return Refuse("\nCan not read the member file \"%s\": it is %s, not a regular file. The "
                  "library \"%s\" was not changed.", member_path_, kind, library_path_);
  auto refuse_library = [&](const char* what) {
    return Refuse("\nThe library \"%s\" is %s, not a regular file. It was not changed.",
                  library_path_, what);
  };
  if ((kind = NonRegularKind(library_path_)) != nullptr) return refuse_library(kind);
  lock_.emplace(library_path_);
  std::string problem;
  lib_fd_ = OpenRegularFile(library_path_, &problem);
  // Put there since the check above: still refused, before the backup.
  if (lib_fd_ < 0 && (kind = NonRegularKind(library_path_)) != nullptr) return refuse_library(kind);
  // The check keeps no list of the members: only a name that clashes with the new one's.
  const auto look = [this](const SlideDirEntry& e) {
    if (!clash_ && strcasecmp(e.Name(), member_name_) == 0) clash_ = e.Name();
  };
  if (lib_fd_ >= 0 && !ScanLibraryDirectory(lib_fd_, &directory_, look, &problem))
    return Refuse("\nThe library \"%s\" is damaged: %s. It was not changed.", library_path_,
                  EscapeControlBytes(problem).c_str());
  return true;
}

void AppendRun::BackUpTheLibrary() {
  backup_made_ = RunCopyToBackup(library_path_) == 0;
  filelength(library_path_);  // for its message when the library cannot be examined
  member_length_ = filelength(member_path_);
}

// Appending must not make the library larger than its signed 32-bit offsets can address.
bool AppendRun::RefuseIfTooLarge(long long member_bytes) {
  if ((long long)directory_.file_length + kDirEntrySize + member_bytes +
          (is_block_ ? kBlockPrefixSize : 0) <= INT_MAX)
    return true;
  return Refuse("\nAppending \"%s\" would make the library \"%s\" larger than 2147483647 bytes, "
                "the most its offsets can address. The library was not changed.", member_path_,
                library_path_);
}

bool AppendRun::CheckThatTheMemberFits() {
  Say("\nOpening files ...");
  if (lib_fd_ < 0) return Refuse("\nCan not open slide library file!");
  if (!backup_made_)
    return Refuse("\nCan not back up the library \"%s\", so it was not changed.", library_path_);
  if (clash_)
    return Refuse("\nThe library \"%s\" already holds a member named %s; the new one would be "
                  "hidden behind it. The library was not changed.", library_path_,
                  EscapeControlBytes(*clash_).c_str());
  if (!RefuseIfTooLarge(member_length_ > 0 ? member_length_ : 0)) return false;
  if (fstat(lib_fd_, &lib_stat_) != 0) {
    lib_stat_.st_mode = 0600;
    lib_stat_.st_uid = geteuid();
    lib_stat_.st_gid = getegid();
  }
  return true;
}

// The temporary file lies beside the library, so that the move is a rename within one file
// system and the library is replaced whole or not at all. It is created exclusively.
bool AppendRun::CreateTheTemporaryFile() {
  stream_buffer_.reset(new char[kTempStreamBuffer]);
  if (!temp_.Create(DirectoryPart(lock_->target()), "add_to_slb"))
    return Refuse("\nCan not open temp file!");
  setvbuf(temp_.stream(), stream_buffer_.get(), _IOFBF, kTempStreamBuffer);
  // Only this thread writes the stream: its calls (two a member) need not take its lock.
  __fsetlocking(temp_.stream(), FSETLOCKING_BYCALLER);
  Say("\nWriting header ...");
  if (WriteLibraryHeader(temp_.stream()) != 1) written_ = false;
  return true;
}

// The old directory, entry by entry up to the terminating entry, through the reader that then
// copies the members.
bool AppendRun::ReadTheOldDirectory() {
  in_.emplace(kLibraryReadBuffer, lib_fd_);
  Say("\nReading library directory ...");
  in_->seek(LibraryHeaderSize());
  const int counted = directory_.members;
  entry_store_.reset(new SlideDirEntry[counted > 0 ? counted : 1]);
  bool more = false;  // more entries than the check counted
  for (;;) {
    unsigned char record[kDirEntrySize];
    int got_name = 0, got_offset = 0;
    in_->BlockRead(record, kDirNameSize, &got_name);
    in_->BlockRead(record + kDirOffsetField, kDirEntrySize - kDirOffsetField, &got_offset);
    // The directory was checked above; a short read here means the file changed under us.
    if (got_name < kDirNameSize || got_offset < kDirEntrySize - kDirOffsetField) break;
    if (record[0] == 0) break;  // the terminating entry
    if (entries_.Count() == counted) {
      more = true;
      break;
    }
    SlideDirEntry* entry = &entry_store_[entries_.Count()];
    DecodeDirEntry(record, entry);
    entries_.Append(entry);
  }
  if (more || entries_.Count() != counted)
    return Refuse("\nThe library \"%s\" changed while it was read. It was not changed.",
                  library_path_);
  return true;
}

// Every old entry 36 bytes further on, then the new member at the old length plus 36, then the
// terminating entry.
void AppendRun::WriteTheNewDirectory() {
  FILE* out = temp_.stream();
  Say("\nWriting new directory ...");
  // The records go to the stream a block at a time rather than one call each.
  unsigned char block[kDirEntrySize * 1024];
  size_t used = 0;
  for (int i = 0; i < entries_.Count(); ++i) {
    const SlideDirEntry* e = static_cast<const SlideDirEntry*>(entries_.Get(i));
    EncodeDirEntry(block + used, e->Name(), e->Offset() + kDirEntrySize);
    used += kDirEntrySize;
    if (used == sizeof block || i + 1 == entries_.Count()) {
      Put(block, used);
      used = 0;
    }
  }
  Say("\nWriting new slide directory record ... ");
  if (!WriteDirEntry(out, member_name_, directory_.file_length + kDirEntrySize) ||
      !WriteTerminatingEntry(out))
    written_ = false;
  Say("\nWriting end of catalog ... ");
}

bool AppendRun::WriteFailed() {
  return Refuse("\nCan not write the temporary file \"%s\" (%s). The library \"%s\" was not "
                "changed.", temp_.path(), strerror(errno ? errno : EIO), library_path_);
}

// The old members in directory order. The stream is then closed without a sync: the last append
// of the new member syncs the whole file.
bool AppendRun::CopyTheOldMembers() {
  const int n = entries_.Count();
  for (int i = 0; i < n && written_; ++i) {
    const SlideDirEntry* e = static_cast<const SlideDirEntry*>(entries_.Get(i));
    // Members are contiguous, so after the first one the reader already stands at the next;
    // seeking there anyway would throw away the buffered bytes and read them again.
    if (in_->tell() != e->Offset()) in_->seek(e->Offset());
    const int length = (i + 1 < n ? static_cast<const SlideDirEntry*>(entries_.Get(i + 1))->Offset()
                                  : directory_.file_length) - e->Offset();
    // The two messages of a member are not flushed one by one: with many members the flushes
    // would cost more than the copy. Their bytes and order stay, and stdout is flushed before
    // the next step, before a refusal and before any child program runs.
    static const char kWriting[] = "\nWriting ", kSlide[] = " slide ", kDots[] = " ...";
    fwrite_unlocked(kWriting, 1, sizeof kWriting - 1, stdout);
    unsigned char* block = nullptr;
    int got = 0;
    in_->ReadAlloc(length, &block, &got);
    // Names come from the library: their control bytes are shown, not sent to the terminal.
    // A plain name's message goes out in one call.
    const char* name = e->Name();
    if (IsPlainAscii(name)) {
      char text[sizeof kSlide + kDirNameSize + sizeof kDots];
      const size_t n = strlen(name);
      char* at = text;
      at = static_cast<char*>(mempcpy(at, kSlide, sizeof kSlide - 1));
      at = static_cast<char*>(mempcpy(at, name, n));
      at = static_cast<char*>(mempcpy(at, kDots, sizeof kDots - 1));
      fwrite_unlocked(text, 1, (size_t)(at - text), stdout);
    } else {
      fputs_unlocked(kSlide, stdout);
      fputs_unlocked(EscapeControlBytes(name).c_str(), stdout);
      fputs_unlocked(kDots, stdout);
    }
    if (got > 0) Put(block, (size_t)got);
    free(block);
    if (got != length)
      return Refuse("\nCan not read member %s of the library \"%s\" whole. It was not changed.",
                    EscapeControlBytes(e->Name()).c_str(), library_path_);
  }
  if (!written_ || !temp_.Close(TempFile::Sync::kLater)) return WriteFailed();
  return true;
}

// The member, behind its prefix for a block, each appended with its own open, fsync and close.
bool AppendRun::AppendTheNewMember() {
  printf(is_block_ ? "\nAppending new block: \"%s\" ... " : "\nAppending new slide: \"%s\" ... ",
         member_path_);
  fflush(stdout);
  int member_size = 0;
  errno = 0;
  std::unique_ptr<unsigned char, decltype(&free)> member(ReadWholeFile(&member_size, member_path_),
                                                         &free);
  if (member == nullptr)
    return Refuse("\nCan not read the member file \"%s\" whole%s. The library \"%s\" was not "
                  "changed.", member_path_, errno == ENOMEM ? " (not enough memory)" : "",
                  library_path_);
  // The file may have grown since it was measured.
  if (!RefuseIfTooLarge(member_size)) return false;
  if (is_block_) {
    // The prefix carries the size of the compressed data that was actually read.
    unsigned char prefix[kBlockPrefixSize];
    EncodeBlockPrefix(prefix, (uint32_t)member_size);
    printf("\n SLIDEB_BLOB_MEMBER_TYPE_TAG = %x ", SLIDEB_BLOB_MEMBER_TYPE_TAG);
    errno = 0;
    if (AppendBytesToFile(temp_.path(), prefix, kBlockPrefixSize) != 0) return WriteFailed();
  }
  errno = 0;
  if (AppendBytesToFile(temp_.path(), member.get(), member_size) != 0) return WriteFailed();
  return true;
}

// The complete new library, on the disk, replaces the old one. It keeps the old one's
// permission bits (and owner, where we may set it).
bool AppendRun::MoveTheNewLibraryIntoPlace() {
  in_closed_ = true;
  in_->close();
  Say("\nRemoving temporary files...");
  std::string problem;
  if (MoveIntoPlace(temp_, lock_->target(), lib_stat_.st_mode, lib_stat_.st_uid,
                    lib_stat_.st_gid, &problem) != 0) {
    printf("\n%s", problem.c_str());
    return Refuse("\nCan not move the new library into place. The library \"%s\" was not "
                  "changed.", library_path_);
  }
  return true;
}

void AppendRun::ReportSuccess() {
  printf(is_block_ ? "\n.DXL library \"%s\" processed. Ok." : "\n.SLB library \"%s\" processed. Ok.",
         library_path_);
  printf("\n  ");
  printf("\n  ");
  fflush(stdout);
}

int RunTheAppend(const char* library_path, const char* member_path, int is_block) {
  AppendRun run(library_path, member_path, is_block);
  if (!run.NameTheMember() || !run.CheckTheOldLibrary()) return kExitFailed;
  run.BackUpTheLibrary();
  if (!run.CheckThatTheMemberFits() || !run.CreateTheTemporaryFile() ||
      !run.ReadTheOldDirectory())
    return kExitFailed;
  run.WriteTheNewDirectory();
  if (!run.CopyTheOldMembers() || !run.AppendTheNewMember() ||
      !run.MoveTheNewLibraryIntoPlace())
    return kExitFailed;
  run.ReportSuccess();
  return kExitOk;
}

}  // namespace

int AppendToLibrary(const char* library_path, const char* member_path, int is_block) {
  // Memory can run out in the library's directory (some 56 bytes a member) or a buffer. The run
  // then stops like on any other failure: on the way out its parts close and remove what they
  // made, and nothing that allocates follows the move into place.
  const char* what = nullptr;
  try {
    return RunTheAppend(library_path, member_path, is_block);
  } catch (const std::bad_alloc&) {
    what = "not enough memory";
  } catch (const std::exception& e) {
    what = e.what();
  }
  Refuse("\nCan not go on (%s). The library \"%s\" was not changed.", what, library_path);
  return kExitFailed;
}
