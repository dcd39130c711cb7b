/*
 * Embeds six TrueType faces and the window icon in the program's read-only data with inline
 * assembler, each file bounded by a begin and an end symbol. A small helper turns a pair of those
 * symbols into a span. The font lookup compares the requested name against six fixed names in turn
 * and returns the matching face's bytes.
 */
#include "assets/embedded.hpp"

#include <cstddef>

// Each file is placed in read-only data by the assembler at build time; the
// paths come from the build (MERIDO_FONT_DIR, MERIDO_ICON_FILE).
#define MERIDO_STRINGIFY_(x) #x
// Two levels so that the argument is expanded before it is quoted: MERIDO_FONT_DIR becomes its
// path in quotes, not the literal text of the macro's name.
#define MERIDO_STRINGIFY(x) MERIDO_STRINGIFY_(x)
// Each file gets a 16-byte-aligned begin label, its bytes, an end label and then one zero byte
// past the end, so a span from begin to end leaves that byte out. .previous puts the assembler
// back in the section it was in, and extern "C" keeps the C++ names unmangled so they match the
// labels.
#define MERIDO_INCBIN(sym, file)                                   \
  asm(".section .rodata\n"                                         \
      ".global " #sym "_begin\n"                                   \
      ".global " #sym "_end\n"                                     \
      ".balign 16\n" #sym "_begin:\n"                              \
      ".incbin \"" file "\"\n" #sym "_end:\n"                      \
      ".byte 0\n"                                                  \
      ".previous\n");                                              \
  extern "C" const unsigned char sym##_begin[];                    \
  extern "C" const unsigned char sym##_end[];

// The directory's quoted text and the file name are adjacent string literals, joined into a single
// path for .incbin.
MERIDO_INCBIN(merido_font_sans, MERIDO_STRINGIFY(MERIDO_FONT_DIR) "/DejaVuSans.ttf")
MERIDO_INCBIN(merido_font_bold, MERIDO_STRINGIFY(MERIDO_FONT_DIR) "/DejaVuSans-Bold.ttf")
MERIDO_INCBIN(merido_font_mono, MERIDO_STRINGIFY(MERIDO_FONT_DIR) "/DejaVuSansMono.ttf")
MERIDO_INCBIN(merido_font_serif, MERIDO_STRINGIFY(MERIDO_FONT_DIR) "/DejaVuSerif.ttf")
MERIDO_INCBIN(merido_font_serif_it, MERIDO_STRINGIFY(MERIDO_FONT_DIR) "/DejaVuSerif-Italic.ttf")
MERIDO_INCBIN(merido_font_serif_bf, MERIDO_STRINGIFY(MERIDO_FONT_DIR) "/DejaVuSerif-Bold.ttf")
MERIDO_INCBIN(merido_icon_png, MERIDO_STRINGIFY(MERIDO_ICON_FILE))

namespace merido {
namespace {

std::span<const unsigned char> bytes(const unsigned char* begin, const unsigned char* end) {
  // The length is the distance between the two labels, so the zero byte written after the end
  // label is not counted.
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

// Names must match exactly and case counts: "Sans" or "serif_it" finds nothing and returns the
// empty span.
std::span<const unsigned char> embedded_font(std::string_view name) {
  if (name == "sans") return bytes(merido_font_sans_begin, merido_font_sans_end);
  if (name == "bold") return bytes(merido_font_bold_begin, merido_font_bold_end);
  if (name == "mono") return bytes(merido_font_mono_begin, merido_font_mono_end);
  if (name == "serif") return bytes(merido_font_serif_begin, merido_font_serif_end);
  if (name == "serif-it") return bytes(merido_font_serif_it_begin, merido_font_serif_it_end);
  if (name == "serif-bf") return bytes(merido_font_serif_bf_begin, merido_font_serif_bf_end);
  return {};
}

std::span<const unsigned char> window_icon_png() { return bytes(merido_icon_png_begin, merido_icon_png_end); }

}  // namespace merido
