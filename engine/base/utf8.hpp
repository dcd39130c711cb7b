// Walking UTF-8 text by characters (Unicode scalar values).
//
// Texts inside the runtime are valid UTF-8; the walk still never reads out of
// bounds on a malformed sequence, which counts as one character per byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace merido {

// The length of the well-formed UTF-8 sequence at `pos`, or 0 when the bytes
// there are not one: overlong forms, surrogates, code points above U+10FFFF,
// stray continuation bytes and truncated sequences are all refused. `pos` must
// be below `s.size()`.
inline std::size_t utf8_sequence_length(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) -> unsigned {
    return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u;  // past the end: no continuation byte
  };
  const unsigned lead = byte(pos);
  if (lead < 0x80) return 1;
  // The allowed range of the second byte narrows for the leads whose full range
  // would admit overlong forms (E0, F0), surrogates (ED) or values past
  // U+10FFFF (F4).
  unsigned low = 0x80, high = 0xBF;
  std::size_t length;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  const unsigned second = byte(pos + 1);
  if (second < low || second > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
  }
  return length;
}

// The length in bytes of the character that starts at `pos`: 1 for a byte
// that starts no well-formed sequence. `pos` must be below `s.size()`.
inline std::size_t utf8_char_len(std::string_view s, std::size_t pos) {
  const std::size_t n = utf8_sequence_length(s, pos);
  return n == 0 ? 1 : n;
}

// Decodes the character at `pos` and advances `pos` past it. A malformed byte
// decodes as U+FFFD.
inline char32_t utf8_next(std::string_view s, std::size_t& pos) {
  const std::size_t len = utf8_char_len(s, pos);
  const auto b0 = static_cast<unsigned char>(s[pos]);
  char32_t cp;
  if (len == 1) {
    cp = b0 < 0x80 ? b0 : 0xFFFD;
  } else {
    cp = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + k]) & 0x3F);
  }
  pos += len;
  return cp;
}

inline std::size_t utf8_length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); pos += utf8_char_len(s, pos)) ++n;
  return n;
}

inline void utf8_append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The characters with the Unicode White_Space property: the ASCII tab, line
// feed, vertical tab, form feed, carriage return and space, and U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
inline bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The text without white space at either end; nothing is removed inside.
inline std::string_view trim_white_space(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t pos = start;
    if (!is_white_space(utf8_next(s, pos))) break;
    start = pos;
  }
  std::size_t end = s.size();
  while (end > start) {
    // The last character begins at most three continuation bytes back.
    std::size_t begin = end - 1;
    while (begin > start && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80 && end - begin < 4) --begin;
    std::size_t pos = begin;
    const char32_t c = utf8_next(s, pos);
    if (pos != end || !is_white_space(c)) break;
    end = begin;
  }
  return s.substr(start, end - start);
}

}  // namespace merido
