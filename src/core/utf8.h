// Where the characters of a UTF-8 text begin: the one rule by which the readers cut a long name, the
// tree marks the bytes R could not read, and messages show text from files and answers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvelan {

// Length (1 to 4) of the well-formed UTF-8 sequence that starts at byte `at`: one character from
// U+0000 to U+10FFFF in its shortest form, not a surrogate. 0 when the byte there starts none (a
// Latin-1 letter, a stray continuation byte, an overlong form, a sequence cut short by the end of
// the text), and at or past the end.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at);

// Text from a file or an answer as a message shows it on a terminal: each control character (bytes
// 0 to 31 and 127, and U+0080 to U+009F) and each byte outside well-formed UTF-8 is written as \xNN,
// so a name cannot move the cursor, clear the screen or retitle the window; the rest stays as it is.
std::string printableText(std::string_view text);

}  // namespace korvelan
