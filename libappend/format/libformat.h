// The container format shared by slide libraries (.slb) and block libraries (.dxl), and the
// in-memory directory entry. All numbers in the file are 32-bit, least significant byte first.
//
//   offset 0                  32 bytes   header: "AutoCAD Slide Library 1.0" CR LF 1A 00 00 00 00
//   offset 32                 36 * n     directory entries: 32-byte name, 4-byte member offset
//   offset 32 + 36 * n        36         terminating entry (first name byte 0)
//   offset 32 + 36 * (n + 1)  ...        member data, contiguous, in directory order
//
// A block library member is an 8-byte prefix (the gzip data's length, then the tag
// F8 F8 F9 F9) followed by a complete gzip file.
//
// Every program that writes or reads these bytes does it through the functions below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "lebytes.h"

enum : int {
  kLibraryHeaderSize = 32,
  kDirNameSize = 32,        // name field of a directory entry
  kDirNameMax = 31,         // characters a name may hold beside its NUL
  kDirEntrySize = 36,       // name field + 4-byte offset
  kDirOffsetField = 32,     // position of the offset inside an entry
  kEmptyLibrarySize = kLibraryHeaderSize + kDirEntrySize,  // 68
  kBlockPrefixSize = 8,     // length + tag in front of a block member
  kBlockTagField = 4,       // position of the tag inside the prefix
};

#define SLIDEB_BLOB_MEMBER_TYPE_TAG 0xF9F9F8F8u

// The 32 header bytes that every library written by these tools starts with.
extern const unsigned char kLibraryHeader[kLibraryHeaderSize];

class SlideDirEntry {
 public:
  SlideDirEntry() : offset(0) { memset(name, 0, sizeof name); }

  // Copies text up to its first NUL, or the first 32 bytes when it holds none, and keeps at
  // most 31 characters so that the name always ends inside the field.
  void SetName(const char* text) {
    size_t n = 0;
    while (n < kDirNameSize && text[n] != '\0') ++n;
    if (n > kDirNameMax) n = kDirNameMax;
    memcpy(name, text, n);
    memset(name + n, 0, sizeof name - n);
  }
  void Assign(const char* text, int32_t offset_) {
    SetName(text);
    offset = offset_;
  }
  const char* Name() const { return name; }
  int32_t Offset() const { return offset; }
  void Show() const { printf("\n %s %d ", name, (int)offset); }

 private:
  char name[kDirNameSize];
  int32_t offset;
};

// Writes the 32 header bytes with one fwrite; returns fwrite's item count (1 on success).
int WriteLibraryHeader(FILE* stream);
// The header size, which is also the file offset of the directory: 32.
int LibraryHeaderSize();

// The 36 bytes of a directory entry: the name (at most 31 characters are kept) padded with NUL
// bytes to 32, then the offset.
void EncodeDirEntry(unsigned char* record, const char* name, int32_t offset);
// The entry in the 36 bytes at record. Returns false, leaving *entry as it was, for the
// terminating entry (first name byte 0).
bool DecodeDirEntry(const unsigned char* record, SlideDirEntry* entry);
// One entry, or the terminating entry (36 zero bytes), with one fwrite; false when it failed.
bool WriteDirEntry(FILE* stream, const char* name, int32_t offset);
bool WriteTerminatingEntry(FILE* stream);

// The member name for a member path: its base name without its last extension (without two
// for a block, whose path ends in .dxs.gz), upper-cased (ASCII letters only), at most 31
// characters. Every program that names a member after its file goes through it. `out` must
// hold kMemberNameArea bytes.
enum : int { kMemberNameArea = 100 };  // intermediate texts are cut to 99 characters
void MemberNameFor(const char* member_path, int is_block, char* out);

// The 8-byte prefix of a block member that holds gzip_length bytes of gzip data.
void EncodeBlockPrefix(unsigned char* prefix, uint32_t gzip_length);
// True when the member carries the block tag in bytes 4 to 7.
bool HasBlockTag(const unsigned char* member, size_t size);
// Checks the prefix: room for it, the tag, and a length field equal to the member length - 8.
// On failure *problem says what is wrong in one phrase.
bool CheckBlockPrefix(const unsigned char* member, size_t size, std::string* problem);
