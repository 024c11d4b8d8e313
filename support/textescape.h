// Texts from files and plug-ins shown on a terminal. A member name or a prompt may hold any
// byte, and a control byte printed raw can retitle or clear the terminal, ring it, or start a
// line that looks like the program's own. Such bytes are shown escaped instead.
#pragma once

#include <string>
#include <string_view>

// The text with every control byte written as \xHH (two lower-case hex digits): the C0 bytes
// 0x00-0x1F (line feed, tab and escape among them), DEL 0x7F, the C1 controls U+0080-U+009F in
// either form (a lone byte 0x80-0x9F, or its two-byte UTF-8 sequence, escaped byte by byte),
// and the backslash itself as \\ so that the escaped text reads back unambiguously. Every
// other byte, valid UTF-8 and stray Latin-1 bytes alike, is kept as it is.
std::string EscapeControlBytes(std::string_view text);
