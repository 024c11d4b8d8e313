// Text that comes from files (member names, problems that quote them) made safe for a
// terminal or a log: control bytes are shown escaped instead of acting on the terminal.
#pragma once

#include <string>
#include <string_view>

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool IsUtf8(std::string_view text);

// The text with every C0 control byte (0x00-0x1F) and DEL (0x7F) written as \xHH in lower-case
// hex (ESC becomes \x1b, a line feed \x0a), so that a name can neither move the cursor, retitle
// or clear the terminal, nor forge a line of its own. Printable bytes stay as they are, the
// backslash included. Bytes from 0x80 up stay as they are too (names from old code pages use
// them as letters), except in a text that is UTF-8, where the C1 controls U+0080-U+009F, which a
// terminal obeys as well, are written as their two escaped bytes (\xc2\x9b).
std::string EscapeControlBytes(std::string_view text);

// The text with each of those control characters replaced by one `with` character (for file
// names made from member names).
std::string ReplaceControlBytes(std::string_view text, char with);
