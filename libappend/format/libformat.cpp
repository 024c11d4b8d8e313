/*
 * Turns library headers, directory entries and block prefixes into bytes and back, and derives
 * member names from paths. Writers encode a record in memory and hand it to a single fwrite, while
 * readers decode from a buffer the caller has filled. Names pass through SlideDirEntry in both
 * directions, so the same 31-character limit holds for writing and reading.
 */
#include "libformat.h"

// The id text, CR LF, and the Ctrl-Z byte that other readers of the format look for.
const unsigned char kLibraryHeader[kLibraryHeaderSize] = {
    'A', 'u', 't', 'o', 'C', 'A', 'D', ' ', 'S', 'l', 'i', 'd', 'e', ' ', 'L', 'i',
    'b', 'r', 'a', 'r', 'y', ' ', '1', '.', '0', 0x0D, 0x0A, 0x1A, 0x00, 0x00, 0x00, 0x00};

int WriteLibraryHeader(FILE* stream) {
  return (int)fwrite(kLibraryHeader, sizeof kLibraryHeader, 1, stream);
}

int LibraryHeaderSize() { return kLibraryHeaderSize; }

void EncodeDirEntry(unsigned char* record, const char* name, int32_t offset) {
  SlideDirEntry bounded;
  bounded.SetName(name);
  // Copying all 32 bytes relies on SetName having zeroed the rest of the field; otherwise stray
  // memory would reach the file.
  memcpy(record, bounded.Name(), kDirNameSize);  // the name and its NUL padding
  PutLE32(record + kDirOffsetField, (uint32_t)offset);
}

bool DecodeDirEntry(const unsigned char* record, SlideDirEntry* entry) {
  if (record[0] == 0) return false;
  entry->Assign(reinterpret_cast<const char*>(record), (int32_t)GetLE32(record + kDirOffsetField));
  return true;
}

bool WriteDirEntry(FILE* stream, const char* name, int32_t offset) {
  unsigned char record[kDirEntrySize];
  EncodeDirEntry(record, name, offset);
  return fwrite(record, sizeof record, 1, stream) == 1;
}

bool WriteTerminatingEntry(FILE* stream) {
  static const unsigned char kTerminator[kDirEntrySize] = {0};
  return fwrite(kTerminator, sizeof kTerminator, 1, stream) == 1;
}

void EncodeBlockPrefix(unsigned char* prefix, uint32_t gzip_length) {
  PutLE32(prefix, gzip_length);
  PutLE32(prefix + kBlockTagField, SLIDEB_BLOB_MEMBER_TYPE_TAG);
}

bool HasBlockTag(const unsigned char* member, size_t size) {
  // The size test must come first, because the tag is read from bytes 4 to 7.
  return size >= (size_t)kBlockPrefixSize &&
         GetLE32(member + kBlockTagField) == SLIDEB_BLOB_MEMBER_TYPE_TAG;
}

bool CheckBlockPrefix(const unsigned char* member, size_t size, std::string* problem) {
  if (size < (size_t)kBlockPrefixSize) {
    *problem = "only " + std::to_string(size) + " bytes, too short for the 8-byte block prefix";
    return false;
  }
  if (!HasBlockTag(member, size)) {
    char text[64];
    snprintf(text, sizeof text, "prefix tag is %02X %02X %02X %02X, not F8 F8 F9 F9", member[4],
             member[5], member[6], member[7]);
    *problem = text;
    return false;
  }
  // Both sides are compared as 64-bit values, so a length field above 2147483647 does not turn
  // negative. A 108-byte member must give 100 here.
  const int64_t length = GetLE32(member);
  if (length != (int64_t)size - kBlockPrefixSize) {
    *problem = "prefix gives " + std::to_string(length) + " bytes of gzip data, but the member holds " +
               std::to_string(size - kBlockPrefixSize);
    return false;
  }
  return true;
}

namespace {

void RemoveLastExtension(char* name) {
  char* dot = strrchr(name, '.');
  if (dot) *dot = '\0';
}

}  // namespace

void MemberNameFor(const char* member_path, int is_block, char* out) {
  const char* base = strrchr(member_path, '/');
  base = base ? base + 1 : member_path;
  snprintf(out, kMemberNameArea, "%s", base);
  RemoveLastExtension(out);
  // A block path loses .gz first and .dxs second: "lib/door.dxs.gz" gives "door.dxs", then "door",
  // and finally "DOOR".
  if (is_block) RemoveLastExtension(out);
  for (char* p = out; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
  // The cut comes after the extensions are gone, so they don't use up any of the 31 characters.
  // For a shorter name this writes behind its NUL, still inside the 100-byte area.
  out[kDirNameMax] = '\0';
}
