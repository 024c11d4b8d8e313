// Fuzz target: input_buffer driven by a script of operations over a memory file of arbitrary
// bytes. Every delivered byte, count and offset is checked against the file itself, so a
// buffer whose state drifts from the file shows as a failed check, not only as a crash.
//
// Input: byte 0 chooses the buffer size (1 + bits 0..5) and caller storage (bit 6); bytes 1
// and 2 give the file length (mod 1024, at most what follows), then the file's bytes, then
// the operations, each an opcode byte and two argument bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "input_buffer.h"

namespace {

std::string copy_path;  // the file CopyToFile writes

std::string ReadBack(const std::string& path) {
  std::string out;
  FILE* f = fopen(path.c_str(), "rb");
  FUZZ_CHECK(f != nullptr);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  fclose(f);
  return out;
}

// Destroyed as itself, so the class's non-virtual destructor is the one that runs.
struct Buffer final : input_buffer {
  using input_buffer::input_buffer;
};

// The count a read of n bytes at `at` must deliver: n cut to what is left, and 0 for a negative n
// or a position past the end. With length 10, n = 5 gives 2 at 8 and 0 at 12.
int64_t Expected(int64_t n, int64_t at, int64_t length) {
  int64_t left = length - at;
  int64_t k = n < left ? n : left;
  return k > 0 ? k : 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QuietStandardStreams();
  char templ[] = "/tmp/fuzz-input-buffer-XXXXXX";
  int fd = mkstemp(templ);
  FUZZ_CHECK(fd >= 0);
  close(fd);
  copy_path = templ;
  // Registered after copy_path was constructed, so at exit it runs before that string is
  // destroyed.
  atexit([] { unlink(copy_path.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const unsigned buffer_size = 1 + (data[0] & 63);
  const bool caller_storage = (data[0] & 64) != 0;
  size_t at = 3;
  size_t file_length = ((size_t)data[1] | ((size_t)data[2] << 8)) % 1024;
  if (file_length > size - at) file_length = size - at;
  std::string file(reinterpret_cast<const char*>(data + at), file_length);
  at += file_length;

  std::vector<int> fds = {ReusedMemoryFile(0, file)};
  // Declared before `in`, so the caller's storage outlives the buffer that uses it.
  std::vector<unsigned char> storage(buffer_size);
  std::optional<Buffer> in;
  if (caller_storage) {
    in.emplace((int)buffer_size, fds[0], storage.data());
  } else {
    in.emplace((int)buffer_size, fds[0]);
  }
  // Both lambdas look at the current state on each call, so length() follows `file` when case 11
  // replaces it.
  auto length = [&] { return (int64_t)file.size(); };
  auto tell = [&] { return (int64_t)in->tell(); };

  while (at < size) {
    const unsigned op = data[at] % 14;
    // An operation cut short by the end of the input takes its missing arguments as 0.
    const unsigned a = at + 1 < size ? data[at + 1] : 0;
    const unsigned b = at + 2 < size ? data[at + 2] : 0;
    at += 3;
    // Position and length before the operation, from which the cases predict the outcome. After a
    // seek or skip, t may lie beyond L.
    const int64_t t = tell();
    const int64_t L = length();
    switch (op) {
      case 0: {
        int c = in->GetByte();
        if (t < L) {
          // The cast makes a 0xFF byte count as 255, distinct from the -1 expected at the end.
          FUZZ_CHECK(c == (unsigned char)file[t] && tell() == t + 1);
        } else {
          FUZZ_CHECK(c == -1 && tell() == t);
        }
        break;
      }
      case 1: {
        int n = (int)a - 16;
        std::vector<unsigned char> dst(a + 1);
        int count = -1;
        in->BlockRead(dst.data(), n, &count);
        FUZZ_CHECK(count == Expected(n, t, L) && tell() == t + count);
        // With count 0 the comparison is skipped, as t may then point past the file's bytes.
        FUZZ_CHECK(count == 0 || memcmp(dst.data(), file.data() + t, (size_t)count) == 0);
        break;
      }
      case 2: {
        int n = (int)b - 8;
        std::vector<unsigned char> dst(b + 1);
        int r = in->MemBlockRead(dst.data(), a, n);
        // The request must fit in the buffer counted from offset a. With a 64-byte buffer and a =
        // 60, n = 4 returns 4 and n = 5 returns 1; the position stays put either way.
        FUZZ_CHECK(r == ((n >= 0 && a + (unsigned)n <= buffer_size) ? n : 1) && tell() == t);
        break;
      }
      case 3: {
        const char* prefixes[] = {nullptr, "", "A", "AB"};
        const char* prefix = prefixes[b % 4];
        int n = 1 + (int)(a % 80);
        // One byte beyond n leaves room for the terminator, and the 0x55 fill exposes one that was
        // not written.
        std::vector<char> dst((size_t)n + 1, '\x55');
        char* r = in->ReadLine(dst.data(), n, prefix);
        const int64_t k = tell() - t;
        // The line the file holds at t: up to n characters, or to a newline, or to the end.
        int64_t want = 0;
        while (t + want < L && want < n) {
          ++want;
          if (file[t + want - 1] == '\n') break;
        }
        // A line cut off by the end of the file is not whole: its bytes are consumed and copied,
        // yet the result is null. With n = 5, a final "AB" gives want 2 and null, while "AB" and a
        // newline give want 3 and a whole line.
        const bool whole = want == n || (want > 0 && file[t + want - 1] == '\n');
        FUZZ_CHECK(k == want);
        FUZZ_CHECK(k == 0 || memcmp(dst.data(), file.data() + t, (size_t)k) == 0);
        if (!whole) {
          FUZZ_CHECK(r == nullptr);
        } else {
          FUZZ_CHECK(dst[k] == '\0');
          const size_t m = prefix ? strlen(prefix) : 0;
          // A whole line that starts with the prefix is consumed but also returns null. An empty
          // prefix matches every whole line, a null one matches none.
          const bool match = prefix && (size_t)k >= m && memcmp(dst.data(), prefix, m) == 0;
          FUZZ_CHECK(r == (match ? nullptr : dst.data()));
        }
        break;
      }
      case 4: {
        unsigned n = a % (buffer_size + 2);
        unsigned char* p = in->fast_BlockRead(n);
        // All or nothing: a request larger than the buffer or the remaining data returns null and
        // moves nothing. Even n = 0 needs a byte left.
        const bool fits = n <= buffer_size && (n == 0 ? t < L : t + (int64_t)n <= L);
        if (fits) {
          FUZZ_CHECK(p != nullptr && tell() == t + n);
          FUZZ_CHECK(n == 0 || memcmp(p, file.data() + t, n) == 0);
          const unsigned char* base = caller_storage ? storage.data() : nullptr;
          if (base) FUZZ_CHECK(p >= base && p + n <= base + buffer_size);
        } else {
          FUZZ_CHECK(p == nullptr && tell() == t);
        }
        break;
      }
      case 5: {
        unsigned n = a % (buffer_size + 2);
        in->skip(n);
        // Skipping may run past the end of the file; only a count above the buffer size is
        // refused.
        FUZZ_CHECK(tell() == (n <= buffer_size ? t + n : t));
        break;
      }
      case 6:
        in->unget();
        FUZZ_CHECK(tell() == (t > 0 ? t - 1 : 0));
        break;
      case 7: {
        // Targets run from 0 to L + 15, so some lie past the end; the added 16 also keeps the
        // divisor above zero for an empty file.
        int o = (int)((a | (b << 8)) % (unsigned)(L + 16));
        in->seek(o);
        FUZZ_CHECK(tell() == o);
        break;
      }
      case 8: {
        int last = in->fill();
        const int64_t start = tell();
        FUZZ_CHECK(start <= t && start >= 0);
        // The result is 1 when less than a full buffer remains from the new position. With L = 100
        // and a 64-byte buffer, start 36 gives 0 and start 37 gives 1.
        FUZZ_CHECK(last == (L - start < (int64_t)buffer_size ? 1 : 0));
        break;
      }
      case 9:
        FUZZ_CHECK(in->eof() == (t >= L ? 1 : 0));
        break;
      case 10:
        FUZZ_CHECK(in->update_length() == L);
        break;
      case 11: {
        file = file.substr(a % (file.size() + 1));
        // Slots rotate by four, so the new contents never overwrite the file the buffer is still
        // attached to.
        fds.push_back(ReusedMemoryFile((unsigned)fds.size(), file));
        FUZZ_CHECK(in->attach(fds.back()) == (int)file.size() && tell() == 0);
        break;
      }
      case 12: {
        int n = (int)((a | (b << 8)) % 700) - 50;
        unsigned char* block = nullptr;
        int got = -1;
        FUZZ_CHECK(in->ReadAlloc(n, &block, &got) == 0);
        FUZZ_CHECK(got == Expected(n, t, L) && tell() == t + got);
        if (got > 0) {
          FUZZ_CHECK(memcmp(block, file.data() + t, (size_t)got) == 0);
          // A block that was delivered belongs to the caller and is released with free.
          free(block);
        } else {
          FUZZ_CHECK(block == nullptr);
        }
        break;
      }
      case 13: {
        int n = (int)((a | (b << 8)) % 700) - 50;
        FUZZ_CHECK(in->CopyToFile(n, copy_path.c_str()) == 0);
        const int64_t k = Expected(n, t, L);
        FUZZ_CHECK(tell() == t + k);
        // The start is clamped because substr throws beyond the end. The same path is used each
        // time, so an empty copy must still replace the previous contents.
        FUZZ_CHECK(ReadBack(copy_path) == file.substr((size_t)t < file.size() ? t : file.size(), k));
        break;
      }
    }
  }
  in->close();  // the descriptor in use
  // Already closed through the buffer, so it is dropped here to avoid a second close; the loop
  // closes the descriptors that attach replaced.
  fds.pop_back();
  for (int fd : fds) close(fd);
  return 0;
}
