/*
 * Builds slide libraries in memory and takes them apart again. Library() lays out header,
 * directory, terminating entry and data, working out each offset as it goes; Parse() walks the
 * directory first and then checks that the members fill the rest without gaps. Members() wraps
 * Parse() and turns a broken layout into a test failure.
 */
#include "libbuilder.h"

#include <cstring>

#include <gtest/gtest.h>

namespace libbuilder {

// The explicit length keeps the NULs: 25 characters of text, CR LF, Ctrl-Z and 4 NULs make 32.
std::string Header() { return std::string("AutoCAD Slide Library 1.0\r\n\x1a\0\0\0\0", kHeaderSize); }

// Shifting instead of copying memory gives the same order on every machine: 0x01020304 becomes 04
// 03 02 01.
std::string LE32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = (char)((v >> (8 * i)) & 0xFF);
  return s;
}

uint32_t GetLE32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  // The cast stops bytes of 0x80 and above from being sign-extended into the higher bits; at()
  // throws when the field runs past the end.
  for (int i = 3; i >= 0; --i) v = (v << 8) | (unsigned char)bytes.at(at + i);
  return v;
}

std::string Entry(const std::string& name, uint32_t offset) {
  std::string entry = name.substr(0, 32);
  entry.resize(32, '\0');
  return entry + LE32(offset);
}

uint32_t OffsetOf(const std::string& library, size_t i) { return GetLE32(library, EntryAt(i) + 32); }

void SetOffset(std::string* library, size_t i, uint32_t offset) {
  library->replace(EntryAt(i) + 32, 4, LE32(offset));
}

std::string Library(const std::vector<Member>& members, const std::string& header) {
  std::string directory, data;
  // Data starts behind the header, all entries and the terminator: for two members 32 + 3 * 36 =
  // 140.
  uint32_t offset = (uint32_t)EntryAt(members.size() + 1);
  for (const Member& m : members) {
    directory += Entry(m.name, offset);
    data += m.bytes;
    offset += (uint32_t)m.bytes.size();
  }
  return header + directory + std::string(kEntrySize, '\0') + data;
}

std::string Block(const std::string& gzip_data) {
  return LE32((uint32_t)gzip_data.size()) + std::string("\xF8\xF8\xF9\xF9", 4) + gzip_data;
}

bool Parse(const std::string& bytes, std::vector<Member>* members, std::string* problem) {
  std::string ignored;
  if (problem == nullptr) problem = &ignored;
  members->clear();
  if (bytes.size() < kEmptyLibrarySize) {
    *problem = std::to_string(bytes.size()) + " bytes, shorter than an empty library";
    return false;
  }
  std::vector<uint32_t> offsets;
  size_t at = kHeaderSize;
  for (;; at += kEntrySize) {
    // Checked before the entry is touched, so the name and offset reads below stay inside the
    // file.
    if (at + kEntrySize > bytes.size()) {
      *problem = "the directory runs to the end of the file without a terminating entry";
      return false;
    }
    // Only the first name byte decides; the rest of the terminator is not looked at here.
    if (bytes[at] == '\0') break;
    members->push_back({std::string(bytes.data() + at, strnlen(bytes.data() + at, 32)), ""});
    offsets.push_back(GetLE32(bytes, at + 32));
  }
  uint64_t expect = at + kEntrySize;
  for (size_t i = 0; i < members->size(); ++i) {
    const uint64_t start = offsets[i];
    const uint64_t end = i + 1 < offsets.size() ? offsets[i + 1] : bytes.size();
    // Requiring start to equal the previous end rules out gaps and overlaps, and the limits on end
    // keep the substr length valid. An empty member, with end equal to start, passes.
    if (start != expect || end < start || end > bytes.size()) {
      *problem = "member " + std::to_string(i) + " (" + (*members)[i].name + ") starts at " +
                 std::to_string(start) + " and ends at " + std::to_string(end) +
                 "; it should start at " + std::to_string(expect);
      return false;
    }
    (*members)[i].bytes = bytes.substr(start, end - start);
    expect = end;
  }
  // Reached with a mismatch only when the directory is empty, since the last member otherwise ends
  // at the file size.
  if (expect != bytes.size()) {
    *problem = "bytes " + std::to_string(expect) + " to the end belong to no member";
    return false;
  }
  return true;
}

std::vector<Member> Members(const std::string& bytes) {
  std::vector<Member> members;
  std::string problem;
  if (!Parse(bytes, &members, &problem)) {
    ADD_FAILURE() << "not a sound library: " << problem;
    return {};
  }
  // Parse() accepts any terminator with an empty name, so all 36 bytes are compared here.
  const size_t terminator = EntryAt(members.size());
  EXPECT_EQ(bytes.substr(terminator, kEntrySize), std::string(kEntrySize, '\0'))
      << "the terminating entry is not 36 NUL bytes";
  return members;
}

}  // namespace libbuilder
