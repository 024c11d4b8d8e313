/*
 * Converts stored numbers to and from the host's byte order, steered by two process-wide settings.
 * The double routines reverse unless ProbeDoubleOrder has found a most-significant-first host,
 * while the integer swaps leave values alone until a probe has found a big-endian one. The
 * settings are plain ints without locking, so probe before other threads use them.
 */
#include "byteorder.h"

#include <cstdint>
#include <cstring>

int double_order = 0;
int int_order = 0;

namespace {

// Both tables are the IEEE 754 image of kProbeValue and must change together with it, since the
// probe compares all 8 bytes.
const unsigned char kPiBigEndian[8] = {0x40, 0x09, 0x21, 0xFB, 0x4D, 0x12, 0xD8, 0x4A};
const unsigned char kPiLittleEndian[8] = {0x4A, 0xD8, 0x12, 0x4D, 0xFB, 0x21, 0x09, 0x40};
const double kProbeValue = 3.1415926;

// The stored 8 bytes in the host's order.
void HostDoubleBytes(unsigned char* dst, const unsigned char* src) {
  if (double_order == 1)
    memcpy(dst, src, 8);
  else
    ReverseCopy(dst, src, 8);
}

void ReverseInPlace(unsigned char* p, int n) {
  for (int i = 0, j = n - 1; i < j; ++i, --j) {
    unsigned char t = p[i];
    p[i] = p[j];
    p[j] = t;
  }
}

}  // namespace

int ReverseCopy(unsigned char* dst, const unsigned char* src, int n) {
  if (n <= 0) return 0;
  // In place this would read bytes already overwritten: reversing A B onto itself gives B B.
  for (int i = 0; i < n; ++i) dst[i] = src[n - 1 - i];
  return n;
}

int IsBigEndianDoubleImage(const unsigned char* bytes) {
  return memcmp(bytes, kPiBigEndian, 8) == 0 ? 1 : 0;
}

int IsLittleEndianDoubleImage(const unsigned char* bytes) {
  return memcmp(bytes, kPiLittleEndian, 8) == 0 ? 1 : 0;
}

void ProbeDoubleOrder() {
  unsigned char image[8];
  memcpy(image, &kProbeValue, 8);
  if (IsBigEndianDoubleImage(image))
    double_order = 1;
  else if (IsLittleEndianDoubleImage(image))
    double_order = 2;
  else
    double_order = 0;
}

int DoubleOrder() { return double_order; }

int DoubleOrderUnknown() { return double_order == 0 ? 1 : 0; }

double* ReadDouble(double* out, const unsigned char* src) {
  unsigned char host[8];
  HostDoubleBytes(host, src);
  memcpy(out, host, 8);
  return out;
}

void CopyDouble(unsigned char* dst, const unsigned char* src) {
  // Going through a local buffer lets dst and src be the same area.
  unsigned char host[8];
  HostDoubleBytes(host, src);
  memcpy(dst, host, 8);
}

void ProbeIntOrder() {
  const unsigned char bytes[2] = {0x01, 0x00};
  uint16_t value;
  memcpy(&value, bytes, 2);
  // The bytes 01 00 read as 1 on a little-endian host and as 256 on a big-endian one.
  int_order = value == 1 ? 2 : 1;
}

int IntOrder() {
  if (int_order == 0) ProbeIntOrder();
  return int_order;
}

void Swap2(void* p) {
  if (int_order == 1) ReverseInPlace(static_cast<unsigned char*>(p), 2);
}

void Swap4(void* p) {
  if (int_order == 1) ReverseInPlace(static_cast<unsigned char*>(p), 4);
}
