/*
 * Checks the embedded assets by their leading bytes. Each named font face must be large and start
 * with the TrueType sfnt version. Unknown or empty names must give an empty span. The window icon
 * must be a PNG whose IHDR chunk gives 256 by 256.
 */
#include "assets/embedded.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace merido {
namespace {

// Reads four bytes at `at` as a big-endian unsigned value, the byte order that font and PNG
// headers use.
std::uint32_t be32(std::span<const unsigned char> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) |
         std::uint32_t{b[at + 3]};
}

TEST(Embedded, EachFaceIsATrueTypeFile) {
  for (const char* name : {"sans", "bold", "mono", "serif", "serif-it", "serif-bf"}) {
    std::span<const unsigned char> face = embedded_font(name);
    ASSERT_GT(face.size(), 100000u) << name;
    EXPECT_EQ(be32(face, 0), 0x00010000u) << name;  // the sfnt version of TrueType outlines
  }
  // Face names are matched exactly, so a capitalised name finds nothing.
  EXPECT_TRUE(embedded_font("Sans").empty());
  EXPECT_TRUE(embedded_font("").empty());
}

TEST(Embedded, TheIconIsA256By256Png) {
  std::span<const unsigned char> png = window_icon_png();
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(be32(png, 0), 0x89504e47u);
  EXPECT_EQ(be32(png, 12), 0x49484452u);  // IHDR
  // In a PNG the IHDR width follows the chunk type at offset 16, and the height follows at 20.
  EXPECT_EQ(be32(png, 16), 256u);
  EXPECT_EQ(be32(png, 20), 256u);
}

}  // namespace
}  // namespace merido
