// The gzip data of block library members, read and written with zlib. The 8-byte prefix in
// front of it (HasBlockTag, CheckBlockPrefix, EncodeBlockPrefix) is the library format's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "libformat.h"

// Receives decompressed bytes; returns false to stop (the reason is then the sink's own).
using ByteSink = std::function<bool(const unsigned char* data, size_t size)>;

// Decompresses gzip data of one or more gzip members as it arrives, in pieces of any size,
// checking each member's CRC and length, and hands the result to the sink (which may be empty:
// then the data is only checked) in pieces of at most 64 KiB. Bytes after the last member are a
// problem. Its memory does not depend on the size of the data.
class GzipInflater {
 public:
  explicit GzipInflater(ByteSink sink = nullptr);
  ~GzipInflater();
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  // False once the data is known to be bad or the sink stopped; later calls do nothing.
  bool Feed(const unsigned char* data, size_t size);
  // The end of the data: true when every member was whole and sound.
  bool Finish();

  // Decompressed bytes so far.
  uint64_t total() const { return total_; }
  // What is wrong; empty when the sink stopped the decompression.
  const std::string& problem() const { return problem_; }
  bool sink_stopped() const { return sink_stopped_; }

 private:
  bool Inflate(const unsigned char* data, size_t size, size_t* used);
  bool Fail(const std::string& what);

  ByteSink sink_;
  struct Stream;
  Stream* z_ = nullptr;
  std::vector<unsigned char> out_;
  bool failed_ = false;
  bool sink_stopped_ = false;
  bool between_ = false;     // a member has ended; another may start
  unsigned char magic_ = 0;  // the first byte of what follows a member, while the second is due
  bool magic_held_ = false;
  uint64_t consumed_ = 0;    // input bytes given to zlib
  uint64_t garbage_ = 0;     // bytes after the last member that start no gzip member
  uint64_t total_ = 0;
  std::string problem_;
};

// The whole gzip data in memory, through a GzipInflater. *total receives the decompressed size.
bool InflateGzip(const unsigned char* data, size_t size, const ByteSink& sink, uint64_t* total,
                 std::string* problem);

// A complete gzip file of the bytes, with file_name in its header (may be empty).
bool DeflateGzip(const unsigned char* data, size_t size, const std::string& file_name,
                 std::vector<unsigned char>* out, std::string* problem);

// A block member: the prefix followed by the gzip data.
std::vector<unsigned char> MakeBlockMember(const std::vector<unsigned char>& gzip_data);
