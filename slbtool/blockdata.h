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

// Decompresses gzip data of one or more gzip members, checking each member's CRC and length,
// and hands the result to sink (which may be empty: then the data is only checked). Bytes after
// the last member are a problem. *total receives the decompressed size.
bool InflateGzip(const unsigned char* data, size_t size, const ByteSink& sink, uint64_t* total,
                 std::string* problem);

// A complete gzip file of the bytes, with file_name in its header (may be empty).
bool DeflateGzip(const unsigned char* data, size_t size, const std::string& file_name,
                 std::vector<unsigned char>* out, std::string* problem);

// A block member: the prefix followed by the gzip data.
std::vector<unsigned char> MakeBlockMember(const std::vector<unsigned char>& gzip_data);
