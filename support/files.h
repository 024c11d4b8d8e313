// File tests and whole-file operations used by the append tools.
#pragma once

// The size of the append tools' path areas (their arguments and the temporary file's name), NUL
// included: the longest path they take has 1999 characters.
enum { kPathAreaSize = 2000 };

// 1 when access(path, F_OK) succeeds, else 0.
int FileExists(const char* path);
// 1 when the file can be opened for reading (and is closed again), else 0. The open does not
// wait, as fopen would on a FIFO without a writer.
int IsReadable(const char* path);
// Size that stat reports, or -1 after printing "\nError during fstat call in filelength proc.".
// Sizes beyond the int range are reported as -1 too (without a message).
int filelength(const char* path);
// Reads the whole file into memory from malloc (the caller frees it) and stores its size in
// *size. Returns null, leaving *size untouched, when the file cannot be read whole: missing,
// unreadable, not a regular file (checked on the open descriptor, before any read), larger
// than INT_MAX, out of memory, or a short read.
unsigned char* ReadWholeFile(int* size, const char* path);
// Appends n bytes to the file (created when missing) with one unbuffered write, then flushes
// and fsyncs it. Returns 0, or -1 when it cannot be opened or any step fails.
int AppendBytesToFile(const char* path, const unsigned char* data, int n);
