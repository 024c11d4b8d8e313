#include "slidedir.h"

// The id text, CR LF, and the Ctrl-Z byte that other readers of the format look for.
const unsigned char kLibraryHeader[kLibraryHeaderSize] = {
    'A', 'u', 't', 'o', 'C', 'A', 'D', ' ', 'S', 'l', 'i', 'd', 'e', ' ', 'L', 'i',
    'b', 'r', 'a', 'r', 'y', ' ', '1', '.', '0', 0x0D, 0x0A, 0x1A, 0x00, 0x00, 0x00, 0x00};

int WriteLibraryHeader(FILE* stream) {
  return (int)fwrite(kLibraryHeader, sizeof kLibraryHeader, 1, stream);
}

int LibraryHeaderSize() { return kLibraryHeaderSize; }
