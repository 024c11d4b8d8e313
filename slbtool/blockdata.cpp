#include "blockdata.h"

#include <zlib.h>

#include <climits>
#include <cstring>

namespace {

std::string ZlibProblem(const z_stream& z, int code) {
  if (z.msg != nullptr) return z.msg;
  return zError(code);
}

}  // namespace

bool InflateGzip(const unsigned char* data, size_t size, const ByteSink& sink, uint64_t* total,
                 std::string* problem) {
  *total = 0;
  if (size == 0) {
    *problem = "no gzip data";
    return false;
  }
  if (size > UINT_MAX) {
    *problem = "gzip data larger than zlib can take at once";
    return false;
  }
  z_stream z;
  memset(&z, 0, sizeof z);
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {  // 16: gzip wrapper only
    *problem = "zlib could not start";
    return false;
  }
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = (uInt)size;
  unsigned char out[65536];
  bool ok = true;
  for (;;) {
    z.next_out = out;
    z.avail_out = sizeof out;
    const int code = inflate(&z, Z_NO_FLUSH);
    const size_t produced = sizeof out - z.avail_out;
    *total += produced;
    if (produced > 0 && sink && !sink(out, produced)) {
      ok = false;
      *problem = "";
      break;
    }
    if (code == Z_STREAM_END) {
      if (z.avail_in == 0) break;
      // Another gzip member may follow, as gzip itself writes and reads them.
      const size_t at = size - z.avail_in;
      if (z.avail_in >= 2 && z.next_in[0] == 0x1F && z.next_in[1] == 0x8B) {
        inflateReset(&z);
        continue;
      }
      ok = false;
      *problem = std::to_string(z.avail_in) + " bytes that are not gzip data follow the end of "
                 "the gzip data at byte " + std::to_string(at);
      break;
    }
    if (code == Z_BUF_ERROR && produced == 0) {
      // No progress with room to write: the input ran out before the member's end.
      ok = false;
      *problem = "the gzip data ends early (truncated)";
      break;
    }
    if (code != Z_OK && code != Z_BUF_ERROR) {
      ok = false;
      *problem = "bad gzip data at byte " + std::to_string(size - z.avail_in) + ": " +
                 ZlibProblem(z, code);
      break;
    }
  }
  inflateEnd(&z);
  return ok;
}

bool DeflateGzip(const unsigned char* data, size_t size, const std::string& file_name,
                 std::vector<unsigned char>* out, std::string* problem) {
  out->clear();
  if (size > UINT_MAX) {
    *problem = "the file is larger than zlib can take at once";
    return false;
  }
  z_stream z;
  memset(&z, 0, sizeof z);
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    *problem = "zlib could not start";
    return false;
  }
  std::vector<unsigned char> name(file_name.begin(), file_name.end());
  name.push_back('\0');
  gz_header header;
  memset(&header, 0, sizeof header);
  header.os = 3;  // Unix
  if (!file_name.empty()) header.name = name.data();
  deflateSetHeader(&z, &header);
  out->resize(deflateBound(&z, (uLong)size) + name.size() + 64);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = (uInt)size;
  z.next_out = out->data();
  z.avail_out = (uInt)out->size();
  const int code = deflate(&z, Z_FINISH);
  const bool ok = code == Z_STREAM_END;
  if (ok) out->resize(z.total_out);
  else *problem = "compression failed: " + ZlibProblem(z, code);
  deflateEnd(&z);
  return ok;
}

std::vector<unsigned char> MakeBlockMember(const std::vector<unsigned char>& gzip_data) {
  std::vector<unsigned char> member(kBlockPrefixSize + gzip_data.size());
  EncodeBlockPrefix(member.data(), (uint32_t)gzip_data.size());
  if (!gzip_data.empty()) memcpy(member.data() + kBlockPrefixSize, gzip_data.data(), gzip_data.size());
  return member;
}
