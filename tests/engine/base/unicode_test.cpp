#include "engine/base/unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <array>

namespace merido {
namespace {

struct Property {
  const char* name;
  bool (*answer)(char32_t);
  UProperty icu;
};

constexpr std::array<Property, 3> kProperties = {{
    {"Alphabetic", is_alphabetic, UCHAR_ALPHABETIC},
    {"Uppercase", is_uppercase, UCHAR_UPPERCASE},
    {"Lowercase", is_lowercase, UCHAR_LOWERCASE},
}};

// The ASCII answers are written without a lookup: through Latin-1 and Latin
// Extended, where the fast path ends and the lookup begins, each answer is the
// character data's.
TEST(Unicode, PropertiesMatchTheCharacterDataAcrossTheAsciiEdge) {
  for (const Property& p : kProperties) {
    for (char32_t c = 0; c < 0x250; ++c) {
      EXPECT_EQ(p.answer(c), static_cast<bool>(u_hasBinaryProperty(static_cast<UChar32>(c), p.icu)))
          << p.name << " U+" << std::hex << static_cast<unsigned>(c);
    }
  }
}

TEST(Unicode, OtherScriptsAndNonCharactersAreLookedUp) {
  struct Case {
    char32_t c;
    bool alphabetic, upper, lower;
  };
  const Case cases[] = {
      {U'\u03A9', true, true, false},   // Ω
      {U'\u03C9', true, false, true},   // ω
      {U'\u4E2D', true, false, false},  // a CJK ideograph: no case
      {U'\u0661', false, false, false}, // an Arabic-Indic digit
      {U'\u00AA', true, false, true},   // ª: the first alphabetic past ASCII
      {0x110000, false, false, false},  // beyond the code points
      {0xFFFFFF80, false, false, false},  // a negative char widened
  };
  for (const Case& row : cases) {
    EXPECT_EQ(is_alphabetic(row.c), row.alphabetic) << std::hex << static_cast<unsigned>(row.c);
    EXPECT_EQ(is_uppercase(row.c), row.upper) << std::hex << static_cast<unsigned>(row.c);
    EXPECT_EQ(is_lowercase(row.c), row.lower) << std::hex << static_cast<unsigned>(row.c);
  }
}

}  // namespace
}  // namespace merido
