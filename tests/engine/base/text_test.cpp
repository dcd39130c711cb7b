// The cut of quoted user text in messages. Rows are counted by hand: a
// character is one Unicode scalar value, so "é" (2 bytes) and "𝑥" (4 bytes)
// count one each.
#include "engine/base/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace merido {
namespace {

TEST(CutForMessage, KeepsShortTextAndCutsLongTextBetweenCharacters) {
  struct Row {
    const char* source;
    std::string text;
    std::size_t max;
    std::string want;
  };
  const Row rows[] = {
      {"empty", "", 5, ""},
      {"exactly the limit stays whole", "abcde", 5, "abcde"},
      {"one more is cut", "abcdef", 5, "abcde..."},
      {"a two-byte character counts one", "\xc3\xa9\xc3\xa9\xc3\xa9", 2, "\xc3\xa9\xc3\xa9..."},
      {"a four-byte character is never split", "ab\xf0\x9d\x91\xa5z", 3, "ab\xf0\x9d\x91\xa5..."},
      {"a stray byte counts one", "a\xff" "bc", 2, "a\xff..."},
      {"a truncated sequence at the end is kept whole", "abc\xf0\x9d", 5, "abc\xf0\x9d"},
  };
  for (const Row& r : rows) EXPECT_EQ(cut_for_message(r.text, r.max), r.want) << r.source;
}

TEST(CutForMessage, AMegabyteNameGivesAShortQuote) {
  const std::string name(1 << 20, 'n');
  const std::string cut = cut_for_message(name);
  EXPECT_EQ(cut, std::string(kMessageTextChars, 'n') + "...");
}

}  // namespace
}  // namespace merido
