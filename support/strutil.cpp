/*
 * Edits, splits and joins NUL-terminated strings, in the caller's buffer or in a new heap block.
 * Functions that assemble a result from several pieces, such as Surround, ReplaceAll and
 * ConcatList, build it in a std::string and copy it over the buffer at the end through
 * StoreResult, so their inputs may lie inside that buffer. The number readers and LastField rest
 * on GetField, while the path functions rest on PrefixLength, which finds the cut behind the last
 * separator. No state is kept between calls.
 */
#include "strutil.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Copies a result built aside back over the caller's string.
char* StoreResult(char* str, const std::string& result) {
  // The extra byte is the terminator, so str needs room for result.size() + 1 bytes.
  memcpy(str, result.c_str(), result.size() + 1);
  return str;
}

// strchr also finds the terminator of set, so without the first test TrimLeftSet would run on past
// the end of a string made up of set characters.
bool InSet(char c, const char* set) { return c != '\0' && strchr(set, c) != nullptr; }

// tolower and toupper are defined only for EOF and unsigned char values, hence the cast of a
// possibly negative char.
int ToLowerByte(int c) { return tolower((unsigned char)c); }
int ToUpperByte(int c) { return toupper((unsigned char)c); }

void MapBytes(char* str, int (*fn)(int)) {
  for (char* p = str; *p; ++p) *p = (char)fn((unsigned char)*p);
}

// Field k of str as a string of its own, for the number readers.
std::string FieldOf(const char* str, const char* delim, int k) {
  // A field is never longer than str, so this size fits any k; the resize below cuts the string at
  // the NUL that GetField wrote.
  std::string field(strlen(str) + 1, '\0');
  GetField(&field[0], str, delim, k);
  field.resize(strlen(field.c_str()));
  return field;
}

// Length of the part of str up to and including the last occurrence of d (0 when none).
size_t PrefixLength(const char* str, char d) {
  // The result is a length, so it is also the index of what follows the separator: "a/b/c" with
  // '/' gives 4, the position of "c".
  size_t keep = 0;
  for (size_t i = 0; d != '\0' && str[i]; ++i)
    if (str[i] == d) keep = i + 1;
  return keep;
}

// Copies n bytes and terminates them itself, so s may be cut short; PathDirectory and PathStem
// pass only a prefix.
char* NewCopy(const char* s, size_t n) {
  char* p = static_cast<char*>(malloc(n + 1));
  memcpy(p, s, n);
  p[n] = '\0';
  return p;
}

}  // namespace

char* Prepend(const char* prefix, char* str) { return StoreResult(str, std::string(prefix) + str); }

char* AppendString(char* str, const char* tail) {
  // The length of tail is taken before any byte moves, and memmove copes with overlap, so
  // appending a string to itself works: "ab" becomes "abab".
  memmove(str + strlen(str), tail, strlen(tail) + 1);
  return str;
}

char* Surround(char* str, const char* prefix, const char* suffix) {
  return StoreResult(str, std::string(prefix) + str + suffix);
}

char* TruncateAt(char* str, int n) {
  // The sign is tested first because a negative n cast to size_t would become a huge length.
  if (n >= 0 && strlen(str) > (size_t)n) str[n] = '\0';
  return str;
}

char* DropLast(char* str, int n) {
  if (n < 0) return str;
  size_t length = strlen(str);
  // The comparison keeps length - n from wrapping below zero when n exceeds the length.
  str[(size_t)n >= length ? 0 : length - (size_t)n] = '\0';
  return str;
}

char* TrimRightDropLast(char* str, int n) { return DropLast(TrimRight(str), n); }

int FindSubstring(const char* str, const char* pattern) {
  const char* hit = strstr(str, pattern);
  return hit ? (int)(hit - str) : -1;
}

char* CollapseSpaces(char* str) {
  char* out = str;
  // Each space is compared with the last character written, not the last one read. out never gets
  // ahead of p, so the string can be compacted within itself.
  for (const char* p = str; *p; ++p)
    if (!(*p == ' ' && out > str && out[-1] == ' ')) *out++ = *p;
  *out = '\0';
  return str;
}

int CountChar(const char* str, char c) {
  int n = 0;
  for (const char* p = str; *p; ++p)
    if (*p == c) ++n;
  return n;
}

char* GetField(char* out, const char* str, const char* delim, int k) {
  const char d = delim[0];
  // Field 0 has no delimiter in front of it, so copying starts at once. For "a,b,c" and k = 1, the
  // first comma turns copying on and the second turns it off, leaving "b". A negative k never
  // matches seen, so nothing is copied.
  bool copying = k == 0;
  int seen = 0;
  char* o = out;
  for (const char* p = str; *p; ++p) {
    if (copying && *p != d) *o++ = *p;
    if (*p == d) {
      ++seen;
      if (seen == k) copying = true;
      if (seen > k) copying = false;
    }
  }
  *o = '\0';
  return out;
}

int GetFieldInt(const char* str, const char* delim, int k) {
  return atoi(FieldOf(str, delim, k).c_str());
}

int ScanFieldInt(const char* str, const char* delim, int k) {
  int value = 0;
  // sscanf returns 0 or EOF when no number is read, and both end in the result 0.
  if (sscanf(FieldOf(str, delim, k).c_str(), "%d", &value) != 1) return 0;
  return value;
}

char* GetFieldsAfter(char* out, const char* str, const char* delim, int k) {
  const char d = delim[0];
  int seen = 0;
  const char* p = str;
  for (; *p; ++p) {
    // seen goes up only at a delimiter, thanks to the short circuit. With k = 0, "a,b,c" stops at
    // the first comma and leaves "b,c"; if the loop runs out, p is at the terminator and the
    // result is empty.
    if (*p == d && ++seen > k) {
      ++p;
      break;
    }
  }
  memmove(out, p, strlen(p) + 1);
  return out;
}

char* LastField(char* out, const char* str, const char* delim) {
  // A string with n delimiters has fields 0 to n, so the delimiter count is the number of the last
  // field.
  return GetField(out, str, delim, CountChar(str, delim[0]));
}

char* PrefixThroughLast(char* out, const char* str, const char* delim) {
  size_t keep = PrefixLength(str, delim[0]);
  memmove(out, str, keep);
  out[keep] = '\0';
  return out;
}

char* TrimRightSet(char* str, const char* set) {
  size_t n = strlen(str);
  while (n > 0 && InSet(str[n - 1], set)) --n;
  str[n] = '\0';
  return str;
}

char* TrimLeftSet(char* str, const char* set) {
  size_t skip = 0;
  while (InSet(str[skip], set)) ++skip;
  // The length includes the terminator, and memmove is needed because source and target overlap.
  if (skip) memmove(str, str + skip, strlen(str + skip) + 1);
  return str;
}

char* TrimRight(char* str) { return TrimRightSet(str, " "); }
char* TrimLeft(char* str) { return TrimLeftSet(str, " "); }
char* Trim(char* str) { return TrimLeft(TrimRight(str)); }
char* NormalizeSpaces(char* str) { return CollapseSpaces(Trim(str)); }
char* TrimCRLF(char* str) { return TrimRightSet(str, "\r\n"); }
char* AppendNewline(char* str) { return AppendString(str, "\n"); }

// The trailing spaces are really removed from the caller's buffer. Only spaces count: a string
// holding a tab is not blank.
int IsBlank(char* str) { return TrimRight(str)[0] == '\0' ? 1 : 0; }

char* PadLeft(const char* fill, char* str, int width) {
  size_t length = strlen(str);
  // width is known to be positive before it is cast to size_t. With fill "0" and width 5, "42"
  // gets 5 - 2 = 3 zeros and becomes "00042".
  if (fill[0] == '\0' || width <= 0 || length >= (size_t)width) return str;
  return StoreResult(str, std::string((size_t)width - length, fill[0]) + str);
}

char* ReplaceAll(char* str, const char* pattern, const char* replacement) {
  const size_t plen = strlen(pattern);
  if (plen == 0) return str;
  std::string result;
  const char* p = str;
  // Searching resumes behind the whole match, in the untouched original: "aaa" with "aa" replaced
  // by "b" gives "ba".
  for (const char* hit; (hit = strstr(p, pattern)) != nullptr; p = hit + plen) {
    result.append(p, hit);
    result += replacement;
  }
  result += p;
  return StoreResult(str, result);
}

char* ConcatList(char* dst, const char* s1, ...) {
  std::string result;
  va_list args;
  va_start(args, s1);
  // The null pointer is the only end mark, so a call without it reads arguments that were never
  // passed. A null s1 makes dst empty.
  for (const char* s = s1; s != nullptr; s = va_arg(args, const char*)) result += s;
  va_end(args);
  return StoreResult(dst, result);
}

char* ReplaceChar(char* str, char a, char b) {
  for (char* p = str; *p; ++p)
    if (*p == a) *p = b;
  return str;
}

// An empty b supplies a NUL, which cuts str at the first a[0].
char* SubstituteChar(char* str, const char* a, const char* b) { return ReplaceChar(str, a[0], b[0]); }

char* TranslateChars(char* str, const char* from, const char* to) {
  const size_t to_length = strlen(to);
  for (char* p = str; *p; ++p) {
    const char* at = strchr(from, *p);
    if (at == nullptr) continue;
    size_t i = (size_t)(at - from);
    if (i < to_length) *p = to[i];
  }
  return str;
}

char* MapChars(char* str, int (*fn)(int)) {
  // Unlike MapBytes, this passes bytes above 127 as negative numbers: 0xE9 reaches fn as -23.
  for (char* p = str; *p; ++p) *p = (char)fn((signed char)*p);
  return str;
}

char* LowerCase(char* str) {
  MapBytes(str, ToLowerByte);
  return str;
}

char* UpperCase(char* str) {
  MapBytes(str, ToUpperByte);
  return str;
}

char* Capitalize(char* str) {
  // Lowering comes first, as it would otherwise undo the capital.
  LowerCase(str);
  if (str[0]) str[0] = (char)ToUpperByte(str[0]);
  return str;
}

char* IndentLines(char* str, int n) {
  const std::string indent(n > 0 ? (size_t)n : 0, ' ');
  std::string result;
  for (const char* p = str; *p; ++p) {
    // The indent follows every line feed, so text ending in one gains n trailing spaces.
    result += *p;
    if (*p == '\n') result += indent;
  }
  return StoreResult(str, result);
}

int StripLineHeads(char* text) {
  std::string result;
  int counted = 0;
  const char* line = text;
  for (;;) {
    const char* end = strchr(line, '\n');
    size_t n = end ? (size_t)(end - line) : strlen(line);
    // An empty line has no first character to drop and is not counted, but its line feed is still
    // written below.
    if (n > 0) {
      result.append(line + 1, n - 1);
      ++counted;
    }
    result += '\n';
    if (end == nullptr) break;
    line = end + 1;
  }
  // Each pass adds a line feed, one more than the text had, so the last is taken off: ">a\n\n>b"
  // becomes "a\n\nb" and returns 2.
  result.pop_back();
  StoreResult(text, result);
  return counted;
}

void SubstituteArgs(char* text, int base, int argc, const char* const* argv) {
  if (base < 0 || base >= argc) return;
  // A number is expanded only when a non-digit follows it, so these spaces also complete a
  // reference at the very end of text.
  strcat(text, "  ");
  enum State { kText, kDollar, kNumber } state = kText;
  std::string result;
  std::string number;
  // Appends the referenced argument; false when it does not exist.
  auto insert = [&]() {
    // The value saturates: any number past argc aborts alike, and atoi would overflow.
    long long value = 0;
    // Once value exceeds argc it stops growing, and the range check below then rejects it.
    for (char d : number) value = value > argc ? value : value * 10 + (d - '0');
    long long n = value - 1;
    if (n < 0) return true;
    // With base 2 and argc 4, $1 and $2 give argv[2] and argv[3], while $3 yields 2 + 2 = 4 and is
    // refused.
    if ((long long)base + n >= argc) return false;
    result += argv[base + n];
    return true;
  };
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    const bool dollar = c == '$';
    const bool digit = c >= '0' && c <= '9';
    switch (state) {
      case kText:
        if (dollar) {
          state = kDollar;
          number.clear();
        } else {
          result += c;
        }
        break;
      case kDollar:
        // Returning before StoreResult discards the partial expansion, which is how an abort
        // leaves text unexpanded.
        if (!digit) return;
        state = kNumber;
        number += c;
        break;
      case kNumber:
        if (digit) {
          number += c;
        } else {
          if (!insert()) return;
          number.clear();
          // In "$1$2" the second dollar both ends the first number and opens the next reference.
          if (dollar) {
            state = kDollar;
          } else {
            state = kText;
            result += c;
          }
        }
        break;
    }
  }
  StoreResult(text, result);
}

char* DropFirst(char* str, unsigned n) {
  size_t length = strlen(str);
  if (n < length)
    memmove(str, str + n, length - n + 1);
  else
    str[0] = '\0';
  return str;
}

char* CopyBounded(char* dst, const char* src, unsigned size) {
  if (size == 0) return dst;
  // strnlen looks at no more than size bytes, so src needs no terminator within them; n == size
  // means that src does not fit whole.
  size_t n = strnlen(src, size);
  if (n == size) n = size - 1;
  memmove(dst, src, n);
  dst[n] = '\0';
  return dst;
}

char* CopyN(char* dst, const char* src, int size) {
  if (size <= 0) return dst;
  size_t n = strnlen(src, (size_t)size - 1);
  memmove(dst, src, n);
  dst[n] = '\0';
  // Returning the end lets a caller continue writing there without measuring dst again.
  return dst + n;
}

char* AppendN(char* dst, const char* src, int size) {
  if (dst == nullptr || src == nullptr || size <= 0) return dst;
  size_t length = strlen(dst);
  if ((size_t)size < length) return dst;
  size_t start = length;
  // Stops at length size - 1, leaving the last byte for the NUL: "abc" plus "defg" with size 6
  // gives "abcde".
  while (length + 1 < (size_t)size && src[length - start] != '\0') {
    dst[length] = src[length - start];
    ++length;
  }
  if (length > start) dst[length] = '\0';
  return dst;
}

int StrEqual(const char* a, const char* b) { return strcmp(a, b) == 0 ? 1 : 0; }

char* DupString(char** p, const char* s) {
  *p = NewCopy(s, strlen(s));
  return *p;
}

char* AppendAlloc(char** p, const char* s) {
  // *p must be a non-null string from malloc or realloc, and s must not point into it, since
  // realloc may move the block before s is read.
  size_t old_length = strlen(*p);
  size_t add = strlen(s);
  char* grown = static_cast<char*>(realloc(*p, old_length + add + 1));
  // The caller gets the old string back without s, and still owns it.
  if (grown == nullptr) return *p;  // *p stays as it was
  memcpy(grown + old_length, s, add + 1);
  *p = grown;
  return *p;
}

char* NewEmptyString() { return NewCopy("", 0); }

char* SplitPath(const char* path, char* dir, char* name) {
  const size_t keep = PrefixLength(path, '/');
  // name is written before dir, because with dir equal to path the NUL at dir[keep] would
  // overwrite the first character of the name. "a/b/c.txt" splits into "a/b/" and "c.txt".
  memmove(name, path + keep, strlen(path + keep) + 1);
  memmove(dir, path, keep);
  dir[keep] = '\0';
  return dir;
}

char* SplitExtension(const char* name, char* stem, char* ext) {
  // The whole argument is searched, so a dot in a directory part would count too. "a.tar.gz"
  // splits into "a.tar." and "gz".
  const size_t keep = PrefixLength(name, '.');
  if (keep == 0) {
    memmove(stem, name, strlen(name) + 1);
    ext[0] = '\0';
    return stem;
  }
  memmove(ext, name + keep, strlen(name + keep) + 1);
  memmove(stem, name, keep);
  stem[keep] = '\0';
  return stem;
}

namespace {

// The file name of path and where it starts.
const char* FileNameOf(const char* path) { return path + PrefixLength(path, '/'); }

}  // namespace

char* PathExtension(const char* path) {
  // Dropping the directory first keeps its dots out of the search: "lib.d/readme" has no
  // extension.
  const char* name = FileNameOf(path);
  const size_t keep = PrefixLength(name, '.');
  // Even the empty result is a heap block, so the caller can free it in either case.
  return keep ? NewCopy(name + keep, strlen(name + keep)) : NewEmptyString();
}

char* PathDirectory(const char* path) { return NewCopy(path, PrefixLength(path, '/')); }

char* PathFileName(const char* path) {
  const char* name = FileNameOf(path);
  return NewCopy(name, strlen(name));
}

char* PathStem(const char* path) {
  const char* name = FileNameOf(path);
  const size_t keep = PrefixLength(name, '.');
  // The stem keeps its dot, so PathStem followed by PathExtension gives the file name back;
  // without a dot the stem is the whole name.
  return NewCopy(name, keep ? keep : strlen(name));
}
