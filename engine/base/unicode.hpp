// Unicode properties of single characters, from ICU's character data.
//
// ASCII is answered without a lookup. Every function takes any char32_t: a
// value that is no code point has no property.
#pragma once

namespace merido {

// The Alphabetic property: the letters of every script, and the marks and
// numbers Unicode counts as alphabetic. Below U+00AA only the ASCII letters.
bool is_alphabetic(char32_t c);

// The Uppercase and Lowercase properties: in ASCII 'A' to 'Z' and 'a' to 'z'.
bool is_uppercase(char32_t c);
bool is_lowercase(char32_t c);

}  // namespace merido
