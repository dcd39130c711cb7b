#include "desktop/math/formula_tree.hpp"

#include <gtest/gtest.h>

#include "assets/model_data.hpp"
#include "desktop/data/catalogue.hpp"
#include "desktop/math/formula_tags.hpp"
#include "tests/support/fake_measurer.hpp"

namespace merido {
namespace {

using formula_test::tree;

struct CheckCase {
  const char* json;
  const char* message;  // empty: the tree passes
};

// Rows from the tree format's list of edge cases, plus each message once.
const CheckCase kCases[] = {
    {R"j([])j", "not a node: []"},
    {R"j("x")j", R"j(not a node: "x")j"},
    {R"j([1, 2])j", "not a node: [1,2]"},
    {R"j([1.50, 2E1])j", "not a node: [1.50,2E1]"},  // numbers keep their text
    {R"j(["x"])j", "unknown node x with 0 arguments"},
    {R"j(["f", ["n", "1"]])j", "unknown node f with 1 arguments"},
    {R"j(["^_", ["i", "a"], ["n", "1"]])j", "unknown node ^_ with 2 arguments"},
    {R"j(["ab", ["n", "1"]])j", "unknown node ab with 1 arguments"},
    {R"j(["", ["n", "1"]])j", "unknown node  with 1 arguments"},
    {R"j(["^", ["i", "x"]])j", "unknown node ^ with 1 arguments"},
    {R"j(["i"])j", "i: text"},
    {R"j(["i", 5])j", "i: text"},
    {R"j(["i", "x", "y"])j", ""},
    {R"j(["t", null])j", "t: text"},
    {R"j(["a", 1, ["i", "x"]])j", "a: text"},
    {R"j(["a", "hat", ["i", "x"]])j", ""},
    {R"j(["s", "1"])j", "s: em"},
    {R"j(["s", 0.17])j", ""},
    {R"j(["s", 1e400])j", "s: em"},
    {R"j(["s"])j", "s: em"},
    {R"j(["g", "x"])j", "g: row"},
    {R"j(["g", []])j", ""},
    {R"j(["m", [[["n", "1"]]], "(", ")"])j", ""},
    {R"j(["m", [["n", "1"]], "(", ")"])j", R"j(not a node: "n")j"},
    {R"j(["m", "x", "(", ")"])j", "m: rows"},
    {R"j(["m", [1], "(", ")"])j", "m: row"},
    {R"j(["m", [[]], "(", ")", 7])j", ""},  // the alignment is not checked
    {R"j(["m", [[]], "("])j", "unknown node m with 2 arguments"},
    {R"j(["L", "∑", null, null])j", ""},
    {R"j(["L", "∑", ["x"], null])j", "unknown node x with 0 arguments"},
    {R"j(["L", "∑", null, ["i", 2]])j", "i: text"},
    {R"j(["d", "(", 1, ["n", "1"]])j", "d: text"},
    // A bad body and bad delimiters: "d" reports its delimiters, "m" its cells.
    {R"j(["d", "(", 1, ["x"]])j", "d: text"},
    {R"j(["m", [[["x"]]], "(", 1])j", "unknown node x with 0 arguments"},
    {R"j(["q", ["n", "2"], ["x"]])j", "unknown node x with 0 arguments"},
    {R"j(["f", ["n", "1"], ["n", "2"], ["x"]])j", ""},  // a third argument is not checked
    // An error deep inside is reported as it is, with no path.
    {R"j(["g", [["n", "1"], ["f", ["n", "1"], ["g", [["^", ["i", "x"], ["q"]]]]]]])j", "unknown node q with 0 arguments"},
};

TEST(CheckFormula, TableOfTrees) {
  for (const CheckCase& c : kCases) {
    const JsonValue value = tree(c.json);
    const Result<void, ErrorText> result = check_formula(value);
    if (*c.message == '\0') {
      EXPECT_FALSE(result.is_error()) << c.json << " gave " << result.error().text;
    } else {
      ASSERT_TRUE(result.is_error()) << c.json << " passed";
      EXPECT_EQ(result.error().text, c.message) << c.json;
    }
  }
}

// Each tag's text reads back as that tag and no other, so that two rows of the
// table cannot share a text; near misses read as no tag.
TEST(FormulaTags, TextsReadBackAsTheirTags) {
  for (std::size_t i = 0; i <= static_cast<std::size_t>(FormulaTag::Matrix); ++i) {
    const FormulaTag tag = static_cast<FormulaTag>(i);
    const std::string text(formula_tag_text(tag));
    const JsonValue node = JsonValue::array({JsonValue::string(text)});
    EXPECT_EQ(formula_tag(node), tag) << text;
    EXPECT_EQ(formula_tag_entry(tag).tag, tag) << text;
  }
  for (const char* json : {R"j(["G", []])j", R"j(["_^", 1])j", R"j(["l"])j", R"j([["g"]])j", R"j("g")j"}) {
    EXPECT_FALSE(formula_tag(tree(json)).has_value()) << json;
  }
}

TEST(CheckFormula, EveryBuiltInFormulaPasses) {
  const ModelDescriptor descriptor = descriptor_or_empty(geometry_descriptor_text());
  ASSERT_EQ(descriptor.caps.size(), 76u);
  for (const auto& [key, cap] : descriptor.caps) {
    ASSERT_TRUE(cap.math.has_value()) << key;
    const Result<void, ErrorText> math = check_formula(*cap.math);
    EXPECT_FALSE(math.is_error()) << key << ": " << math.error().text;
    for (const std::optional<JsonValue>& condition : cap.cond_math) {
      if (!condition) continue;
      const Result<void, ErrorText> result = check_formula(*condition);
      EXPECT_FALSE(result.is_error()) << key << " (condition): " << result.error().text;
    }
  }
}

}  // namespace
}  // namespace merido
