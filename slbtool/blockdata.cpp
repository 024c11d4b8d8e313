/*
 * Inflates gzip data that arrives in pieces, compresses bytes into a gzip file, and puts the block
 * prefix in front of gzip data. Feed moves between three states: inside a member, between members,
 * and counting trailing bytes. The first failure is kept in failed_, which turns later calls away.
 * Finish has to follow the last Feed, because truncation and trailing bytes are reported only
 * there.
 */
#include "blockdata.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// zlib sets msg for some errors only; the others get the general text of their code.
std::string ZlibProblem(const z_stream& z, int code) {
  if (z.msg != nullptr) return z.msg;
  return zError(code);
}

}  // namespace

struct GzipInflater::Stream {
  z_stream z;
};

GzipInflater::GzipInflater(ByteSink sink) : sink_(std::move(sink)), out_(64 * 1024) {
  z_ = new Stream;
  memset(&z_->z, 0, sizeof z_->z);
  if (inflateInit2(&z_->z, 16 + MAX_WBITS) != Z_OK) {  // 16: gzip wrapper only
    delete z_;
    z_ = nullptr;
    // failed_ keeps Feed and Finish away from the null z_ from here on.
    Fail("zlib could not start");
  }
}

GzipInflater::~GzipInflater() {
  if (z_ != nullptr) {
    inflateEnd(&z_->z);
    delete z_;
  }
}

bool GzipInflater::Fail(const std::string& what) {
  failed_ = true;
  problem_ = what;
  return false;
}

// Runs zlib over the bytes until they are used up or a member ends (*used tells how many it
// took).
bool GzipInflater::Inflate(const unsigned char* data, size_t size, size_t* used) {
  z_stream& z = z_->z;
  // zlib counts in unsigned int; a larger piece goes in several turns.
  const size_t turn = std::min<size_t>(size, 1u << 30);
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = (uInt)turn;
  for (;;) {
    z.next_out = out_.data();
    z.avail_out = (uInt)out_.size();
    const int code = inflate(&z, Z_NO_FLUSH);
    const size_t produced = out_.size() - z.avail_out;
    *used = turn - z.avail_in;
    // Counted before the sink is asked, so total() includes a piece that the sink refuses.
    total_ += produced;
    if (produced > 0 && sink_ && !sink_(out_.data(), produced)) {
      consumed_ += *used;
      sink_stopped_ = true;
      return Fail("");
    }
    if (code == Z_STREAM_END) {
      between_ = true;
      break;
    }
    if (code != Z_OK && code != Z_BUF_ERROR) {
      return Fail("bad gzip data at byte " + std::to_string(consumed_ + *used) + ": " +
                  ZlibProblem(z, code));
    }
    // More output may be waiting while the room was full; otherwise the input is used up.
    if (z.avail_out != 0 && z.avail_in == 0) break;
    if (code == Z_BUF_ERROR && produced == 0) break;
  }
  // Added up across members, so byte positions in messages count from the start of the whole
  // input.
  consumed_ += *used;
  return true;
}

bool GzipInflater::Feed(const unsigned char* data, size_t size) {
  while (size > 0 && !failed_) {
    if (garbage_ > 0) {
      // Once trailing bytes have begun, zlib gets nothing more. The result stays true so that
      // Finish can give the full count.
      garbage_ += size;
      return true;
    }
    if (between_) {
      // Another gzip member may follow, as gzip itself writes and reads them: its first two
      // bytes tell, and they may come in two pieces.
      if (!magic_held_ && size == 1) {
        magic_ = data[0];
        magic_held_ = true;
        return true;
      }
      const unsigned char first = magic_held_ ? magic_ : data[0];
      // With no byte held, size is at least 2 here, so data[1] exists.
      const unsigned char second = magic_held_ ? data[0] : data[1];
      if (first != 0x1F || second != 0x8B) {
        // A held byte belongs to the tail too: one held and a piece of 5 make 6.
        garbage_ = size + (magic_held_ ? 1 : 0);
        magic_held_ = false;
        return true;
      }
      inflateReset(&z_->z);
      between_ = false;
      if (magic_held_) {
        magic_held_ = false;
        size_t used = 0;
        // The held 0x1F goes to zlib first; the piece, which starts with 0x8B, follows on the next
        // turn of the loop.
        if (!Inflate(&magic_, 1, &used)) return false;
      }
      continue;
    }
    size_t used = 0;
    if (!Inflate(data, size, &used)) return false;
    data += used;
    size -= used;
  }
  return !failed_;
}

bool GzipInflater::Finish() {
  if (failed_) return false;
  if (consumed_ == 0 && garbage_ == 0 && !magic_held_) return Fail("no gzip data");
  // A byte still held never got its second one, so it counts as one trailing byte.
  const uint64_t after = garbage_ + (magic_held_ ? 1 : 0);
  if (after > 0)
    return Fail(std::to_string(after) + " bytes that are not gzip data follow the end of the "
                "gzip data at byte " + std::to_string(consumed_));
  if (!between_) return Fail("the gzip data ends early (truncated)");
  return true;
}

bool InflateGzip(const unsigned char* data, size_t size, const ByteSink& sink, uint64_t* total,
                 std::string* problem) {
  GzipInflater inflater(sink);
  const bool ok = inflater.Feed(data, size) && inflater.Finish();
  *total = inflater.total();
  if (!ok) *problem = inflater.problem();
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
  // zlib keeps pointers to the header and its name, so both must live until deflate has written
  // them. It reads the name up to a zero byte.
  std::vector<unsigned char> name(file_name.begin(), file_name.end());
  name.push_back('\0');
  gz_header header;
  memset(&header, 0, sizeof header);
  header.os = 3;  // Unix
  if (!file_name.empty()) header.name = name.data();
  deflateSetHeader(&z, &header);
  // deflate is called just once, so the whole result needs room here; anything but Z_STREAM_END
  // below counts as failure.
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
  // data() of an empty vector may be null, which memcpy must not be given.
  if (!gzip_data.empty()) memcpy(member.data() + kBlockPrefixSize, gzip_data.data(), gzip_data.size());
  return member;
}
