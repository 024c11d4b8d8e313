// Byte order helpers. Doubles are stored most significant byte first, 16- and 32-bit integers
// least significant byte first. Two process-wide settings record what the host does; each is
// filled by its own probe.
#pragma once

// 0: not determined; 1: the host keeps a double's most significant byte first; 2: least
// significant byte first. Initially 0.
extern int double_order;
// 0: not probed; 1: big-endian host; 2: little-endian host. Initially 0.
extern int int_order;

// dst[i] = src[n - 1 - i]; the areas must not overlap. Returns n, or 0 when n <= 0.
int ReverseCopy(unsigned char* dst, const unsigned char* src, int n);
// 1 when the 8 bytes are the image of 3.1415926 most (or least) significant byte first.
int IsBigEndianDoubleImage(const unsigned char* bytes);
int IsLittleEndianDoubleImage(const unsigned char* bytes);
// Sets double_order from the host's image of 3.1415926.
void ProbeDoubleOrder();
int DoubleOrder();
// 1 while double_order is 0.
int DoubleOrderUnknown();
// The double stored in the 8 bytes at src: taken as they are when double_order is 1, reversed
// otherwise (an unprobed setting counts as a little-endian host). Returns out.
double* ReadDouble(double* out, const unsigned char* src);
// The same rule, but the 8 bytes go to dst.
void CopyDouble(unsigned char* dst, const unsigned char* src);
// Sets int_order from how the host reads the bytes 01 00.
void ProbeIntOrder();
// int_order, probing first when it is 0.
int IntOrder();
// Convert a 16- or 32-bit value in place between the host's and the stored order: bytes are
// reversed only when int_order is 1. These never probe: call IntOrder() once first.
void Swap2(void* p);
void Swap4(void* p);
