// String and path utilities on NUL-terminated byte strings.
//
// Shared rules:
// - Most functions work in place on the caller's buffer `str` and return it, so calls chain.
//   The caller guarantees room for the result; only CopyBounded, CopyN and AppendN take a size.
// - A single character passed as a string (a delimiter, a fill character) means its first
//   character.
// - Bytes are compared one by one; case changes use toupper/tolower of the C library.
// - DupString, NewEmptyString, AppendAlloc and the Path* functions return memory from malloc or
//   realloc: the caller frees it.
// - Working copies grow as needed, so no function has a length limit of its own.
#pragma once

// str becomes prefix + str.
char* Prepend(const char* prefix, char* str);
// Appends tail to str.
char* AppendString(char* str, const char* tail);
// str becomes prefix + str + suffix.
char* Surround(char* str, const char* prefix, const char* suffix);
// Cuts str to n characters when it is longer. A negative n leaves str unchanged.
char* TruncateAt(char* str, int n);
// Removes the last n characters; str becomes empty when n >= its length. A negative n leaves
// str unchanged.
char* DropLast(char* str, int n);
// TrimRight, then DropLast(n).
char* TrimRightDropLast(char* str, int n);
// Byte index of the first occurrence of pattern in str, or -1. An empty pattern is found at 0.
int FindSubstring(const char* str, const char* pattern);
// Every run of two or more spaces (character 32 only) becomes one space.
char* CollapseSpaces(char* str);
// Occurrences of c in str.
int CountChar(const char* str, char c);

// Fields are numbered from 0: field 0 runs to the first delimiter, field k from the k-th
// delimiter to the next one or the end. Delimiters are never copied; adjacent delimiters
// enclose an empty field, and a field beyond the last (or a negative k) is empty.
// `out` must hold strlen(str) + 1 bytes.
char* GetField(char* out, const char* str, const char* delim, int k);
// atoi of field k; 0 when the field is no number.
int GetFieldInt(const char* str, const char* delim, int k);
// Field k read with sscanf "%d"; 0 when it holds no number.
int ScanFieldInt(const char* str, const char* delim, int k);
// Everything after the delimiter that ends field k, later delimiters included; empty when str
// has k or fewer delimiters.
char* GetFieldsAfter(char* out, const char* str, const char* delim, int k);
// The part after the last delimiter, or all of str when there is none.
char* LastField(char* out, const char* str, const char* delim);
// The part up to and including the last delimiter; empty when there is none.
char* PrefixThroughLast(char* out, const char* str, const char* delim);

// Removes trailing (or leading) characters that occur in set.
char* TrimRightSet(char* str, const char* set);
char* TrimLeftSet(char* str, const char* set);
// The same with the set " ". Trim does right, then left.
char* TrimRight(char* str);
char* TrimLeft(char* str);
char* Trim(char* str);
// Trim, then CollapseSpaces.
char* NormalizeSpaces(char* str);
// Removes any trailing mix of carriage returns and line feeds.
char* TrimCRLF(char* str);
// Appends "\n".
char* AppendNewline(char* str);
// TrimRight on str in place, then 1 when it is empty, else 0.
int IsBlank(char* str);
// Prepends copies of fill's first character until str is `width` long. A width at or below
// the length (negative included), or an empty fill, leaves str unchanged.
char* PadLeft(const char* fill, char* str, int width);
// Replaces every occurrence of pattern, scanning left to right: occurrences do not overlap and
// replacement text is not searched again. An empty pattern leaves str unchanged.
char* ReplaceAll(char* str, const char* pattern, const char* replacement);
// dst becomes s1 followed by every further string up to the terminating null pointer. The
// strings may lie inside dst.
char* ConcatList(char* dst, const char* s1, ...);
// Every a becomes b.
char* ReplaceChar(char* str, char a, char b);
// Every a[0] becomes b[0].
char* SubstituteChar(char* str, const char* a, const char* b);
// Each character of str that occurs in from, at its first position i, becomes to[i]. A
// character whose position lies beyond the end of a shorter `to` stays as it is.
char* TranslateChars(char* str, const char* from, const char* to);
// Replaces every character c by fn(c); c is passed as a signed char value widened to int.
char* MapChars(char* str, int (*fn)(int));
// Lower or upper case through tolower/toupper (bytes are passed as unsigned char values, so
// bytes above 127 are safe and stay as they are in the C locale).
char* LowerCase(char* str);
char* UpperCase(char* str);
// The first character goes through toupper, every other through tolower.
char* Capitalize(char* str);
// Inserts n spaces after every line feed; the first line is not indented. n < 0 counts as 0.
char* IndentLines(char* str, int n);
// Removes the first character of every non-empty line and returns how many lines were not
// empty. A trailing line feed of the text survives.
int StripLineHeads(char* text);
// Expands $N references (N decimal, 1-based) with argv[base + N - 1], after appending two
// spaces to text, which stay at its end. $0 vanishes. $$, a $ before a non-digit and a
// reference beyond argc abort: text then keeps the two spaces and is otherwise unchanged.
// base >= argc, or base < 0, leaves text unchanged. text must hold the expanded result.
void SubstituteArgs(char* text, int base, int argc, const char* const* argv);
// Removes the first n characters; str becomes empty when n >= its length.
char* DropFirst(char* str, unsigned n);
// Copies src whole when it is shorter than size, otherwise its first size - 1 characters and
// a NUL at dst[size - 1]. dst never receives more than size bytes; size 0 writes nothing.
char* CopyBounded(char* dst, const char* src, unsigned size);
// size <= 0: writes nothing and returns dst. Otherwise copies at most size - 1 characters,
// writes a NUL behind them and returns the address of that NUL.
char* CopyN(char* dst, const char* src, int size);
// Appends src to dst while the total length stays below size - 1. Does nothing when dst or src
// is null, size <= 0 or size < strlen(dst).
char* AppendN(char* dst, const char* src, int size);
// 1 when a and b are equal, else 0.
int StrEqual(const char* a, const char* b);
// *p becomes a new copy of s (the old *p is not freed) and is returned.
char* DupString(char** p, const char* s);
// Grows the allocated string *p with realloc and appends s; returns the new *p.
char* AppendAlloc(char** p, const char* s);
// A new allocation holding the empty string.
char* NewEmptyString();

// name = the file name (after the last '/'), dir = everything up to and including the last
// '/', empty when there is none. Returns dir.
char* SplitPath(const char* path, char* dir, char* name);
// With a dot in name: ext = the part after the last dot, stem = the part up to and including
// that dot. Otherwise ext is empty and stem = name. Returns stem.
char* SplitExtension(const char* name, char* stem, char* ext);
// New strings (the caller frees them): the extension of the file name, the directory with its
// final '/', the file name, and the stem with its final dot.
char* PathExtension(const char* path);
char* PathDirectory(const char* path);
char* PathFileName(const char* path);
char* PathStem(const char* path);
