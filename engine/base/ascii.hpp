// Character classes of ASCII, for the readers whose digits are the ASCII ones
// only (never a locale's or Unicode's other digits).
#pragma once

namespace merido {

// '0' to '9'; a char widens to its code, and a negative char is no digit.
constexpr bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// 'a' to 'z' and 'A' to 'Z'; no other letter, and no byte of a longer UTF-8
// sequence.
constexpr bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

}  // namespace merido
