// Reading text of unknown encoding, sequence by sequence: valid UTF-8 sequences are their
// characters, and every other byte is the Latin-1 character of the same number. hostsim's
// journal and drawing files read the texts of plug-ins this way. (slbtool's pictures and JSON
// decide once for a whole member name: UTF-8 when all of it is, else Latin-1.)
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of the valid UTF-8 sequence that starts at s[i] (2 to 4 bytes; overlong forms,
// surrogates and values past U+10FFFF are not valid), or 0 when none starts there (a byte below
// 0x80 is no sequence either). *code, when given, receives the character.
size_t Utf8SequenceAt(std::string_view s, size_t i, char32_t* code = nullptr);

// The character at s[i] and the number of bytes it takes: a UTF-8 sequence, or one byte read as
// Latin-1. i must be below s.size().
char32_t TextCharacterAt(std::string_view s, size_t i, size_t* length);

// The number of characters of the text, read that way.
size_t TextCharacterCount(std::string_view s);

// Appends the UTF-8 form of c (at most U+10FFFF) to out.
void AppendUtf8(char32_t c, std::string* out);

// The text as valid UTF-8: its sequences kept, every other byte read as Latin-1.
std::string TextAsUtf8(std::string_view s);
