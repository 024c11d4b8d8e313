// The library container written and read for the tests with a few lines of their own: the
// header, the directory entries, the members and the block prefix. It shares no code with the
// product on purpose, so that a fault in the product's format code cannot hide itself in the
// tests that check it.
//
// Layout: a 32-byte header; 36-byte directory entries (a 32-byte name, NUL-padded, and the
// member's offset, 32 bits least significant byte first), ended by an entry whose name is
// empty; then the members in directory order, each running up to the next one or the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace libbuilder {

struct Member {
  std::string name;
  std::string bytes;
};

constexpr size_t kHeaderSize = 32;
constexpr size_t kEntrySize = 36;
constexpr size_t kEmptyLibrarySize = kHeaderSize + kEntrySize;  // 68

// The standard header: the library id, CR LF, Ctrl-Z, and NULs to 32 bytes.
std::string Header();

std::string LE32(uint32_t v);
uint32_t GetLE32(const std::string& bytes, size_t at);

// Where directory entry i starts.
constexpr size_t EntryAt(size_t i) { return kHeaderSize + kEntrySize * i; }
// One directory entry: the name cut or NUL-padded to 32 bytes (a name of 32 bytes or more
// leaves no NUL), then the offset.
std::string Entry(const std::string& name, uint32_t offset);
// The offset field of directory entry i.
uint32_t OffsetOf(const std::string& library, size_t i);
void SetOffset(std::string* library, size_t i, uint32_t offset);

// A library of the members in order, with any 32-byte header.
std::string Library(const std::vector<Member>& members, const std::string& header = Header());
// A block member as the block library stores gzip data: its length, the tag F8 F8 F9 F9, the data.
std::string Block(const std::string& gzip_data);

// Reads a library: false, with the reason in *problem, when the layout does not hold (shorter
// than 68 bytes, no terminating entry, members that are not contiguous from the end of the
// directory to the end of the file). Names are read up to their first NUL, at most 32 bytes.
bool Parse(const std::string& bytes, std::vector<Member>* members, std::string* problem = nullptr);
// The members of a library that our own tools wrote: the test fails when the layout does not
// hold or the terminating entry is not 36 NUL bytes.
std::vector<Member> Members(const std::string& bytes);

}  // namespace libbuilder
