#include "engine/base/unicode.hpp"

#include <unicode/uchar.h>

#include "engine/base/ascii.hpp"

namespace merido {

bool is_alphabetic(char32_t c) {
  // Below U+00AA the Alphabetic property holds exactly the ASCII letters.
  if (c < 0xAA) return is_ascii_letter(c);
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool is_lowercase(char32_t c) {
  if (c < 0x80) return c >= U'a' && c <= U'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_LOWERCASE);
}

}  // namespace merido
