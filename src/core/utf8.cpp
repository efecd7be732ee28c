/*
 * Splits UTF-8 text into characters by checking each lead byte and the range its next bytes may
 * take. printableText walks the text with utf8SequenceAt, copying each well-formed character and
 * writing each control character, or each byte that starts no sequence, as a \xNN code.
 */
#include "core/utf8.h"

#include <algorithm>
#include <cstdio>

namespace korvelan {

std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;  // a continuation byte, an overlong two-byte lead (C0, C1) or F5 to FF
  }
  // The subtraction cannot wrap because at is below the size; for "\xE2\x82" at 0, three bytes are
  // wanted but two remain, so the result is 0.
  if (length > text.size() - at) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

std::string printableText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = utf8SequenceAt(text, at);
    const auto lead = static_cast<unsigned char>(text[at]);
    // A two-byte sequence led by C2 with a second byte below A0 encodes U+0080 to U+009F.
    const bool control = (length == 1 && (lead < 0x20 || lead == 0x7F)) ||
                         (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0);
    // A byte that starts no sequence still advances by one, so the loop always ends.
    const std::size_t take = std::max<std::size_t>(length, 1);
    if (length == 0 || control) {
      for (std::size_t i = at; i < at + take; ++i) {
        // Five bytes hold the four characters of \xNN and the closing NUL.
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02X",
                      static_cast<unsigned>(static_cast<unsigned char>(text[i])));
        shown += code;
      }
    } else {
      shown.append(text, at, take);
    }
    at += take;
  }
  return shown;
}

}  // namespace korvelan
