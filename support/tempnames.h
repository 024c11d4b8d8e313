// The temporary-name generator. Names follow the pattern
//   DIR/tl2mp~f2.tmp%-PID-TIME-TAG0COUNT%
// where COUNT advances past names that are taken (by a file or a symbolic link, dangling or not). Every function returns a pointer into static
// storage that the next call overwrites: copy the result before calling again.
#pragma once

// Process-wide setting, initially 0: temporary names lie under HOME; nonzero: under /tmp.
extern int temp_names_in_tmp;
void UseTmpForTempNames(int value);

// "/tmp/" + prefix[slot] in directory slot `slot` (0..4; other values are taken as 0 or 4).
char* TempPathInTmp(int slot);
// HOME + "/" + prefix[slot], or the bare prefix when HOME is unset or too long for a slot.
char* TempPathInHome(int slot);

char* MakeTempNameInHome(const char* tag);
char* MakeTempNameInTmp(const char* tag);
// MakeTempNameInTmp when temp_names_in_tmp is nonzero, else MakeTempNameInHome.
char* MakeTempName(const char* tag);

// The same pattern with prefix 1 in the directory `dir` (no trailing slash needed), written
// into out. Returns 0, or -1 when the name does not fit out_size bytes. Does not touch the
// static buffers or the cleanup command. A name counts as taken when anything is there, a
// dangling symbolic link included.
int MakeTempNameInDir(const char* dir, const char* tag, char* out, unsigned out_size);
// The same, trying counts from *count on; *count is left at the count of the name given, so a
// caller whose exclusive create of it failed with EEXIST asks again from *count + 1.
int MakeTempNameInDir(const char* dir, const char* tag, char* out, unsigned out_size, int* count);

// Creates a new file (mode 0600, exclusively: nothing planted at the name is followed or
// written) under a name of the pattern in dir, written into out, and returns its descriptor
// open for writing; -1 when no name fits or the file cannot be created (errno tells why).
int CreateTempFileInDir(const char* dir, const char* tag, char* out, unsigned out_size);

// The shell command that removes the family of the last generated name with /bin/rm; the name
// is quoted for the shell. Empty before the first name, or when the command would not fit.
char* TempCleanupCommand();
