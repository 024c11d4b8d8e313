// Google Benchmark cases for the buffered reader against read() and stdio on the same file, and
// for the buffered writer's puts against stdio's. Every read iteration reads the whole file
// once, from the page cache; every write iteration writes a quarter of that size over the same
// scratch file from its start (into the page cache: no fsync on either side).
//
// Environment: BENCH_FILE_BYTES sets the size of the data file (default 32 MiB), BENCH_TMP the
// directory of the scratch files (default $TMPDIR or /tmp). The files are removed at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input_buffer.h"
#include "output_buffer.h"

namespace {

// The buffer size the append tools give their input_buffer, also used for the read() loops.
constexpr int kToolBuffer = 30000;
constexpr int kRecord = 36;  // one library directory entry

std::string g_data_path;   // pseudo-random bytes
std::string g_lines_path;  // text lines of 1 to 79 characters
std::string g_out_path;    // written by the put cases
long g_data_bytes = 0;
long g_lines_bytes = 0;

int OpenOrDie(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    perror(path.c_str());
    exit(2);
  }
  return fd;
}

FILE* FopenOrDie(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) {
    perror(path.c_str());
    exit(2);
  }
  return f;
}

void WriteScratch(const std::string& path, const std::string& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr || fwrite(data.data(), 1, data.size(), f) != data.size() || fclose(f) != 0) {
    perror(path.c_str());
    exit(2);
  }
}

void MakeFiles() {
  const char* dir = getenv("BENCH_TMP");
  if (dir == nullptr || *dir == '\0') dir = getenv("TMPDIR");
  if (dir == nullptr || *dir == '\0') dir = "/tmp";
  long bytes = 32L << 20;
  if (const char* s = getenv("BENCH_FILE_BYTES")) bytes = atol(s);
  if (bytes < kRecord) bytes = kRecord;
  const std::string stem = std::string(dir) + "/bufio_bench." + std::to_string(getpid());
  g_data_path = stem + ".bin";
  g_lines_path = stem + ".txt";
  g_out_path = stem + ".out";

  std::string data((size_t)bytes, '\0');
  uint64_t s = 0x2545F4914F6CDD1Dull;
  for (char& c : data) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    c = (char)(s >> 24);
  }
  WriteScratch(g_data_path, data);
  g_data_bytes = bytes;

  std::string lines;
  lines.reserve((size_t)bytes + 80);
  while ((long)lines.size() < bytes) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    lines.append(1 + s % 79, (char)('a' + s % 26));
    lines += '\n';
  }
  WriteScratch(g_lines_path, lines);
  g_lines_bytes = (long)lines.size();
}

void SetBytes(benchmark::State& state, long per_iteration) {
  state.SetBytesProcessed((int64_t)state.iterations() * per_iteration);
}

// Ends a read case: the last pass must have read the whole file.
void ReadDone(benchmark::State& state, long got, long want) {
  if (got != want) state.SkipWithError("did not read the whole file");
  SetBytes(state, want);
}

// ---- GetByte: one byte at a time ----

void BM_GetByte_input_buffer(benchmark::State& state) {
  int fd = OpenOrDie(g_data_path);
  input_buffer in(kToolBuffer, fd);
  long n = 0;
  for (auto _ : state) {
    in.seek(0);
    unsigned sum = 0;
    n = 0;
    for (int c; (c = in.GetByte()) >= 0; ++n) sum += (unsigned)c;
    benchmark::DoNotOptimize(sum);
  }
  ReadDone(state, n, g_data_bytes);
  in.close();
}

void BM_GetByte_getc_unlocked(benchmark::State& state) {
  FILE* f = FopenOrDie(g_data_path);
  long n = 0;
  for (auto _ : state) {
    rewind(f);
    unsigned sum = 0;
    n = 0;
    for (int c; (c = getc_unlocked(f)) != EOF; ++n) sum += (unsigned)c;
    benchmark::DoNotOptimize(sum);
  }
  ReadDone(state, n, g_data_bytes);
  fclose(f);
}

void BM_GetByte_read(benchmark::State& state) {
  int fd = OpenOrDie(g_data_path);
  std::vector<unsigned char> buf(kToolBuffer);
  long n = 0;
  for (auto _ : state) {
    lseek(fd, 0, SEEK_SET);
    unsigned sum = 0;
    n = 0;
    for (ssize_t got; (got = read(fd, buf.data(), buf.size())) > 0;) {
      for (ssize_t i = 0; i < got; ++i) sum += buf[(size_t)i];
      n += got;
    }
    benchmark::DoNotOptimize(sum);
  }
  ReadDone(state, n, g_data_bytes);
  close(fd);
}

// ---- BlockRead of 36-byte records, as the directory is read ----

void BM_BlockRead36_input_buffer(benchmark::State& state) {
  int fd = OpenOrDie(g_data_path);
  input_buffer in(kToolBuffer, fd);
  unsigned char rec[kRecord];
  long n = 0;
  for (auto _ : state) {
    in.seek(0);
    n = 0;
    for (int got = kRecord; got == kRecord; n += got) {
      in.BlockRead(rec, kRecord, &got);
      benchmark::DoNotOptimize(rec);
    }
  }
  ReadDone(state, n, g_data_bytes);
  in.close();
}

void BM_BlockRead36_fread(benchmark::State& state) {
  FILE* f = FopenOrDie(g_data_path);
  unsigned char rec[kRecord];
  long n = 0;
  for (auto _ : state) {
    rewind(f);
    n = 0;
    for (size_t got = kRecord; got == kRecord; n += (long)got) {
      got = fread(rec, 1, kRecord, f);
      benchmark::DoNotOptimize(rec);
    }
  }
  ReadDone(state, n, g_data_bytes);
  fclose(f);
}

void BM_BlockRead36_read(benchmark::State& state) {
  int fd = OpenOrDie(g_data_path);
  std::vector<unsigned char> buf(kToolBuffer + kRecord);
  unsigned char rec[kRecord];
  long n = 0;
  for (auto _ : state) {
    lseek(fd, 0, SEEK_SET);
    n = 0;
    size_t have = 0;  // bytes left over from the previous read, at buf[0..have)
    for (ssize_t got; (got = read(fd, buf.data() + have, kToolBuffer)) > 0;) {
      size_t end = have + (size_t)got, at = 0;
      for (; at + kRecord <= end; at += kRecord) {
        memcpy(rec, buf.data() + at, kRecord);
        benchmark::DoNotOptimize(rec);
      }
      n += (long)at;
      have = end - at;
      memmove(buf.data(), buf.data() + at, have);
    }
    n += (long)have;
  }
  ReadDone(state, n, g_data_bytes);
  close(fd);
}

// ---- ReadLine against fgets ----

void BM_ReadLine_input_buffer(benchmark::State& state) {
  int fd = OpenOrDie(g_lines_path);
  input_buffer in(kToolBuffer, fd);
  char line[257];
  long n = 0;
  for (auto _ : state) {
    in.seek(0);
    n = 0;
    while (in.ReadLine(line, 256, nullptr) != nullptr) n += (long)strlen(line);
  }
  ReadDone(state, n, g_lines_bytes);
  in.close();
}

void BM_ReadLine_fgets(benchmark::State& state) {
  FILE* f = FopenOrDie(g_lines_path);
  char line[257];
  long n = 0;
  for (auto _ : state) {
    rewind(f);
    n = 0;
    while (fgets(line, sizeof line, f) != nullptr) n += (long)strlen(line);
  }
  ReadDone(state, n, g_lines_bytes);
  fclose(f);
}

// ---- Whole members into fresh memory, member after member (argument: member size) ----

long MemberSize(benchmark::State& state) {
  long m = (long)state.range(0);
  return m < g_data_bytes ? m : g_data_bytes;
}

void BM_ReadAlloc_input_buffer(benchmark::State& state) {
  const long m = MemberSize(state);
  int fd = OpenOrDie(g_data_path);
  input_buffer in(kToolBuffer, fd);
  long n = 0;
  for (auto _ : state) {
    in.seek(0);
    n = 0;
    for (int got = (int)m; got == (int)m; n += got) {
      unsigned char* block = nullptr;
      got = 0;
      in.ReadAlloc((int)m, &block, &got);
      benchmark::DoNotOptimize(block);
      if (got > 0) free(block);
    }
  }
  ReadDone(state, n, g_data_bytes);
  in.close();
}

void BM_ReadAlloc_fread(benchmark::State& state) {
  const long m = MemberSize(state);
  FILE* f = FopenOrDie(g_data_path);
  long n = 0;
  for (auto _ : state) {
    rewind(f);
    n = 0;
    for (size_t got = (size_t)m; got == (size_t)m; n += (long)got) {
      unsigned char* block = static_cast<unsigned char*>(malloc((size_t)m));
      got = fread(block, 1, (size_t)m, f);
      benchmark::DoNotOptimize(block);
      free(block);
    }
  }
  ReadDone(state, n, g_data_bytes);
  fclose(f);
}

void BM_ReadAlloc_read(benchmark::State& state) {
  const long m = MemberSize(state);
  int fd = OpenOrDie(g_data_path);
  long n = 0;
  for (auto _ : state) {
    lseek(fd, 0, SEEK_SET);
    n = 0;
    for (ssize_t got = m; got == m; n += (long)got) {
      unsigned char* block = static_cast<unsigned char*>(malloc((size_t)m));
      got = read(fd, block, (size_t)m);
      benchmark::DoNotOptimize(block);
      free(block);
      if (got < 0) got = 0;
    }
  }
  ReadDone(state, n, g_data_bytes);
  close(fd);
}

// ---- Puts: output_buffer against stdio, the same bytes in pieces of the argument's size ----

long WriteBytes() { return g_data_bytes / 4 > 0 ? g_data_bytes / 4 : 1; }

int OpenOutOrDie() {
  int fd = open(g_out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    perror(g_out_path.c_str());
    exit(2);
  }
  return fd;
}

// Puts one piece of `k` bytes the way a caller of output_buffer would.
void PutPiece(output_buffer& out, const unsigned char* p, long k) {
  switch (k) {
    case 1:
      out.PutByte(p[0]);
      break;
    case 4: {
      int32_t v;
      memcpy(&v, p, 4);
      out.Put32(v);
      break;
    }
    default:
      out.BlockWrite(p, (unsigned)k);
  }
}

void BM_Put_output_buffer(benchmark::State& state) {
  const long k = (long)state.range(0), total = WriteBytes() / k * k;
  const unsigned char piece[64] = {1, 2, 3, 4, 5, 6, 7, 8};
  int fd = OpenOutOrDie();
  output_buffer out(kToolBuffer, fd);
  for (auto _ : state) {
    for (long n = 0; n < total; n += k) PutPiece(out, piece, k);
    // Back to the start without flush(), which would fsync: the last pending bytes (fewer than
    // the buffer's size) are dropped, which the stdio side writes.
    out.attach(fd);
    lseek(fd, 0, SEEK_SET);
  }
  SetBytes(state, total);
  close(fd);
}

void BM_Put_fwrite(benchmark::State& state) {
  const long k = (long)state.range(0), total = WriteBytes() / k * k;
  const unsigned char piece[64] = {1, 2, 3, 4, 5, 6, 7, 8};
  FILE* f = fdopen(OpenOutOrDie(), "wb");
  for (auto _ : state) {
    for (long n = 0; n < total; n += k) fwrite(piece, 1, (size_t)k, f);
    rewind(f);
  }
  SetBytes(state, total);
  fclose(f);
}

void BM_Put_putc_unlocked(benchmark::State& state) {
  const long total = WriteBytes();
  FILE* f = fdopen(OpenOutOrDie(), "wb");
  for (auto _ : state) {
    for (long n = 0; n < total; ++n) putc_unlocked((int)(n & 0x7F), f);
    rewind(f);
  }
  SetBytes(state, total);
  fclose(f);
}

BENCHMARK(BM_GetByte_input_buffer);
BENCHMARK(BM_GetByte_getc_unlocked);
BENCHMARK(BM_GetByte_read);
BENCHMARK(BM_BlockRead36_input_buffer);
BENCHMARK(BM_BlockRead36_fread);
BENCHMARK(BM_BlockRead36_read);
BENCHMARK(BM_ReadLine_input_buffer);
BENCHMARK(BM_ReadLine_fgets);
// 16 KiB members as in the benchmark library, 1 MiB and 8 MiB ones for large drawings.
#define MEMBER_SIZES Arg(16 << 10)->Arg(1 << 20)->Arg(8 << 20)
BENCHMARK(BM_ReadAlloc_input_buffer)->MEMBER_SIZES;
BENCHMARK(BM_ReadAlloc_fread)->MEMBER_SIZES;
BENCHMARK(BM_ReadAlloc_read)->MEMBER_SIZES;
// PutByte, Put32 and BlockWrite of a directory entry.
BENCHMARK(BM_Put_output_buffer)->Arg(1)->Arg(4)->Arg(36);
BENCHMARK(BM_Put_fwrite)->Arg(1)->Arg(4)->Arg(36);
BENCHMARK(BM_Put_putc_unlocked);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MakeFiles();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  unlink(g_data_path.c_str());
  unlink(g_lines_path.c_str());
  unlink(g_out_path.c_str());
  return 0;
}
