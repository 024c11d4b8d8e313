// File and shell helpers: decompression, advisory locks, file tests, whole-file text reads and
// writes, line collection, block copies and a short readiness wait. Messages go to standard
// output. TempCleanupCommand lives with the temporary-name generator (tempnames.h).
#pragma once

#include <cstddef>
#include <cstdio>

// Runs "gzip -d -- path" (gzip found on PATH, no shell) and waits for it. Returns the status
// the way system() reports it: 0 on success, a wait status to test with WIFEXITED and
// WEXITSTATUS otherwise, and -1 when gzip could not be started.
int RunGunzip(const char* path);

// Process-wide setting, initially 1: while nonzero the lock functions do nothing and succeed.
extern int locking_disabled;
void DisableLocking();
void EnableLocking();
// A write lock over the whole file with F_SETLK, which never waits. 0 on success or while
// locking is disabled, 1 when the lock is refused.
int LockDescriptor(int fd);
// Opens an existing file O_RDWR and locks it. Returns the descriptor (the caller closes it
// with CloseLocked), -1 when it cannot be opened or locked (a descriptor that could not be
// locked is closed again), and 0 without opening anything while locking is disabled.
int OpenLocked(const char* path);
// Closes fd, releasing its lock, when locking is enabled; does nothing while it is disabled
// or for a negative fd.
void CloseLocked(int fd);

// 1 when the file can be opened with fopen mode "r+" (it is closed again at once), else 0.
int IsWritable(const char* path);
// 1 when path names a directory (following symbolic links), else 0.
int IsDirectory(const char* path);
// Creates or truncates the file and writes text without its NUL, unbuffered, then flushes and
// fsyncs it. 0, or -1 when the file cannot be opened.
int WriteStringToFile(const char* path, const char* text);
// The whole file as a NUL-terminated text from malloc (the caller frees it), or null when it
// cannot be read. A file that shrank while it was read ends at the bytes actually read.
char* ReadTextFile(const char* path);
// Reads lines from stream until one whose upper-cased text without its line end begins with
// key (so a key with lower-case letters never matches). Returns the lines before it, each
// without its CR/LF and followed by "\n", as a text from malloc (the caller frees it), or null
// when the stream ends first. Lines longer than 1998 characters are taken in pieces.
char* CollectLinesUntil(FILE* stream, const char* key);
// Appends the 4 bytes at p, in the host's order, unbuffered with fsync. 0, or -1 when the file
// cannot be opened or written.
int AppendInt32ToFile(const char* path, const void* p);
// Copies source to destination in blocks of 45000 bytes. A writable destination is removed
// first and made anew with mode 0600; one that could not be removed is reused and cut to the
// copied length. When the source or the destination cannot be opened it prints "Can not open
// input file !" or "Can not open output file !" and ends the process with exit(4000) (the
// parent sees 160). The source is opened before the destination is touched.
void CopyFileByBlocks(const char* source, const char* destination);
// From the end towards the start, replaces each CR or LF by a NUL.
void StripLineEnd(char* text);
// 1 when fd becomes readable within 400 microseconds, else 0 (also for an error, a negative fd
// and an fd of 1024 or more, which a select() set cannot hold).
int WaitReadable(int fd);
// When the text is at most `width` long, stores *fill at positions length .. width - 1 and a
// NUL at width: the storage must hold width + 1 bytes. A longer text, or a negative width,
// is left unchanged. Returns text.
char* PadString(char* text, const char* fill, int width);
