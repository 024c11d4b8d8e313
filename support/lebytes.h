// Fixed-order integer fields of stored files: least significant byte first (LE), and most
// significant byte first (BE) for the slide files written that way. They work on bytes, so they
// give the same result on every host and need no probe (unlike Swap2 and Swap4 of byteorder.h).
#pragma once

#include <cstdint>

inline uint16_t GetLE16(const unsigned char* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
inline uint16_t GetBE16(const unsigned char* p) { return (uint16_t)((p[0] << 8) | p[1]); }

inline uint32_t GetLE32(const unsigned char* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
         ((uint32_t)p[3] << 24);
}

inline uint64_t GetLE64(const unsigned char* p) {
  return (uint64_t)GetLE32(p) | ((uint64_t)GetLE32(p + 4) << 32);
}
inline uint64_t GetBE64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

inline void PutLE16(unsigned char* p, uint16_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}

inline void PutLE32(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}
