/*
 * Table-driven tests fix the rules of the functions that word a figure's labels. They cover short
 * texts of JSON values and inputs, one-line summaries of outputs, first-letter case changes,
 * dropping a closing bracketed group, telling words from formulas, and cutting text at word,
 * clause or colon boundaries. Output labels are looked up by name in a vector of OutputEntry
 * (name, unit, description, value). The title variant can also take a PlanContext, whose
 * capability name and questions shape the wording. Every length limit is checked in characters
 * with utf8_length, not in bytes.
 */
#include "engine/figures/figure_labels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/utf8.hpp"
#include "tests/support/figure_support.hpp"

namespace merido {
namespace {

using figure_test::json;

// short_text_value only gives text for booleans, as yes/no, and for non-empty strings of at most
// 48 characters; numbers, null, lists and objects give none.
TEST(FigureLabels, ShortTextValue) {
  const std::string s48(48, 'a');
  const std::string s49(49, 'a');
  const std::string accents48 = std::string(47, 'a') + "é";  // 48 characters, 49 bytes
  const struct {
    std::string json;
    std::optional<std::string> want;
  } rows[] = {
      {"true", "yes"},  {"false", "no"}, {"\"\"", std::nullopt}, {"\"" + s48 + "\"", s48},
      {"\"" + s49 + "\"", std::nullopt}, {"\"" + accents48 + "\"", accents48},
      {"3", std::nullopt}, {"null", std::nullopt}, {"[\"a\"]", std::nullopt}, {"{}", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(short_text_value(json(row.json)), row.want) << row.json;
}

// Native int64 and double values print as their type writes them, so 2.0 keeps its ".0", and a
// native string comes back as it is, even empty. A JSON value gives text only when it is a boolean
// or a string, so JSON 3 gives none while the native int64 -7 prints.
TEST(FigureLabels, InputValueText) {
  const struct {
    InputValue value;
    std::optional<std::string> want;
  } rows[] = {
      {InputValue{std::int64_t{-7}}, "-7"},
      {InputValue{2.0}, "2.0"},
      {InputValue{0.1}, "0.1"},
      {InputValue{std::string()}, ""},
      {InputValue{std::string("5 cm")}, "5 cm"},
      {InputValue{json("false")}, "false"},
      {InputValue{json("\"x\"")}, "x"},
      {InputValue{json("[1, 2]")}, std::nullopt},
      {InputValue{json("null")}, std::nullopt},
      {InputValue{json("3")}, std::nullopt},
      {InputValue{json("{}")}, std::nullopt},
  };
  // The failure message prints the expected text, or "none", because the InputValue itself has no
  // printer here.
  for (const auto& row : rows) EXPECT_EQ(input_value_text(row.value), row.want) << row.want.value_or("none");
}

TEST(FigureLabels, OutputSummary) {
  const struct {
    std::string name;
    std::string unit;
    std::string json;
    std::optional<std::string> want;
  } rows[] = {
      {"r", "cm", "2.5", "r = 2.5 cm"},
      {"n", "1", "12", "n = 12"},  // a dimensionless unit is no unit
      {"x", "", "123456.7", "x = 1.235e+05"},
      {"v", "m", "[1, 2, 3, 4]", "v = [1, 2, 3, 4] m"},
      {"v", "m", "[1, 2, 3, 4, 5]", "v = [1, 2, 3, 4, ...] m"},
      {"v", "", "[1, \"a\"]", std::nullopt},
      {"v", "", "[]", std::nullopt},
      {"flag", "m", "true", "flag = yes"},  // texts carry no unit
      {"z", "m", "{\"re\": 1, \"im\": 2}", "z = 1 + 2i"},
      {"z", "", "{\"re\": 1.5, \"im\": -2}", "z = 1.5 - 2i"},
      {"z", "", "{\"re\": 2, \"im\": 0}", "z = 2"},
      {"z", "", "{\"re\": 2, \"im\": \"x\"}", std::nullopt},
      {"word", "", "\"acute\"", "word = acute"},
      {"big", "", "1e400", std::nullopt},
      {"none", "", "null", std::nullopt},
  };
  for (const auto& row : rows) {
    // Every entry gets an empty description; the rows vary only the name, the unit and the value.
    EXPECT_EQ(output_summary(OutputEntry{row.name, row.unit, "", json(row.json)}), row.want) << row.json;
  }
  // A list of 401 numbers is too long to summarise.
  std::string long_list = "[0";
  // Starting from "[0" and appending 400 times ",1" gives 401 numbers. The result is none, not the
  // "..." summary that the five-entry row gets.
  for (int i = 1; i <= 400; ++i) long_list += ",1";
  EXPECT_FALSE(output_summary(OutputEntry{"v", "", "", json(long_list + "]")}));
}

// Both functions touch only the first character of the text. They leave it alone when the first
// word has another capital, a digit or an apostrophe, is a single letter, or when the text starts
// with a non-letter. The mapping is Unicode's full, language-independent one: ß becomes "SS", Σ
// becomes σ, and İ becomes i plus a combining dot.
TEST(FigureLabels, CaseAdjustments) {
  const struct {
    std::string text;
    std::string capitalized;
    std::string lowered;
  } rows[] = {
      {"Area of the base", "Area of the base", "area of the base"},
      {"area of the base", "Area of the base", "area of the base"},
      {"GCD of a and b", "GCD of a and b", "GCD of a and b"},  // a second capital
      {"NaCl", "NaCl", "NaCl"},
      {"McKay", "McKay", "McKay"},
      {"X coordinate", "X coordinate", "X coordinate"},         // a one-letter word
      {"X2", "X2", "X2"},                                       // a digit
      {"Don't", "Don't", "Don't"},                              // an apostrophe
      {"3 sides", "3 sides", "3 sides"},
      {"  ", "  ", "  "},
      {" Area", " Area", " Area"},                              // begins with white space
      {"", "", ""},
      {"éclair", "Éclair", "éclair"},
      {"Éclair au café", "Éclair au café", "éclair au café"},
      {"ßeta", "SSeta", "ßeta"},                                // the full mapping, two characters
      {"Σigma", "Σigma", "σigma"},
      {"İstanbul", "İstanbul", "i\u0307stanbul"},               // no language's rules
      {"Ab\u00a0Cd", "Ab\u00a0Cd", "ab\u00a0Cd"},               // U+00A0 ends the first word
  };
  // SCOPED_TRACE labels both expectations with the row's text, since the two calls share one row.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(capitalize_first(row.text), row.capitalized);
    EXPECT_EQ(lowercase_first(row.text), row.lowered);
  }
}

// strip_parenthetical removes only a bracketed group that ends the text and has a space before it,
// along with that space. "Area(m)" and a text that is only "(approx)" are kept, but " (x)" becomes
// empty. In "Volume (in litres) (approx)" only the last group goes, and "f (x) value" is kept
// because its bracket is not at the end.
TEST(FigureLabels, StripParenthetical) {
  const struct {
    std::string text;
    std::string want;
  } rows[] = {
      {"Area (m^2)", "Area"},
      {"Volume (in litres) (approx)", "Volume (in litres)"},
      {"f (x) value", "f (x) value"},
      {"(approx)", "(approx)"},
      {" (x)", ""},
      {"Area(m)", "Area(m)"},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(strip_parenthetical(row.text), row.want) << row.text;
}

// output_label uses the description, or the name when the description is empty, with the first
// letter capitalised. A description over 45 characters is cut, then " (unit)" is added unless the
// unit is empty or "1", then ", entry k" with k as the zero-based index plus one. When two entries
// share a name, the first one is used, so "area" gets m^2, not cm.
TEST(FigureLabels, OutputLabel) {
  const std::string sixty(60, 'd');
  const std::vector<OutputEntry> outputs = {
      {"area", "m^2", "area of the base", json("2")},
      {"n", "1", "", json("3")},
      {"roots", "", "roots of p", json("[1, 2]")},
      {"long", "s", sixty, json("1")},
      {"area", "cm", "a later entry", json("5")},
  };
  const struct {
    OutputRef ref;
    std::string want;
  } rows[] = {
      {OutputRef::whole("area"), "Area of the base (m^2)"},  // the first entry of the name
      {OutputRef::whole("n"), "N"},                          // unit "1": no suffix
      {OutputRef::entry("roots", 1), "Roots of p, entry 2"},
      {OutputRef::entry("roots", 0), "Roots of p, entry 1"},
      // 60 characters are cut to 45 and "..." before the unit is added.
      {OutputRef::whole("long"), "D" + std::string(44, 'd') + "... (s)"},
      {OutputRef::whole("unknown"), "Unknown"},              // no entry: the capitalised name
      {OutputRef::entry("unknown", 2), "Unknown, entry 3"},
  };
  for (const auto& row : rows) EXPECT_EQ(output_label(outputs, row.ref), row.want) << row.ref.name;
}

// A text reads as words only when it has a word of at least three letters and no token that looks
// like a formula. Formula signs shown here are carets, digits joined to letters, the signs - + =
// and |, a slash beside a digit or bracket, and names such as pi, cos, sqrt or theta.
TEST(FigureLabels, ReadsAsWords) {
  const struct {
    std::string text;
    bool words;
  } rows[] = {
      {"radius of the base", true},
      {"inside / outside / boundary", true},  // a slash between words
      {"area of the intersection", true},
      {"great-circle distance", true},
      {"x of the point", true},
      {"pi r^2 h", false},
      {"area pi r^2", false},                  // a word in front of a formula
      {"|y''| / (1 + y'^2)^(3/2)", false},
      {"1 / curvature", false},                // a slash that divides
      {"1/r", false},
      {"K = cos v / (r (R + r cos v))", false},
      {"ab / (a^2 sin^2 t + b^2 cos^2 t)^(3/2)", false},
      {"V - E + F", false},
      {"diameter 2r", false},                  // digits run into letters
      {"sqrt of the sum", false},
      {"Theta in degrees", false},             // function and constant names in any case
      {"x y", false},                          // no word of three letters
      {"", false},
      {"côté du carré", true},                 // letters beyond ASCII are letters
  };
  for (const auto& row : rows) EXPECT_EQ(reads_as_words(row.text), row.words) << row.text;
}

// output_title_label adds no unit and does not cut to 45 characters; the 58-character "angles"
// description is kept whole. A description that reads as words is used, minus any closing bracket.
// Otherwise its first comma clause is used when that clause reads as words, as for k2. Otherwise
// the name is used, capitalised, with underscores turned into spaces.
TEST(FigureLabels, OutputTitleLabel) {
  // Descriptions of the bundled capabilities' outputs that are formulas, or
  // long labels with a bracket: the title names the quantity in words.
  const std::vector<OutputEntry> outputs = {
      {"area", "m^2", "pi (R^2 - r^2)", json("1")},
      {"curvature", "", "|y''| / (1 + y'^2)^(3/2)", json("1")},
      {"gaussian", "", "K = cos v / (r (R + r cos v))", json("1")},
      {"k2", "", "principal curvature along the ring, cos v / (R + r cos v)", json("1")},
      {"radius_of_curvature", "", "1 / curvature (none where the curvature is 0)", json("1")},
      {"overlap", "", "area of the intersection (0 if they do not overlap)", json("1")},
      {"location", "", "inside / outside / boundary", json("\"inside\"")},
      {"angles", "", "interior angle at each vertex, degrees, in the order given", json("[1, 2]")},
      {"n", "", "", json("3")},
  };
  const struct {
    OutputRef ref;
    std::string want;
  } rows[] = {
      {OutputRef::whole("area"), "Area"},  // the name; no unit
      {OutputRef::whole("curvature"), "Curvature"},
      {OutputRef::whole("gaussian"), "Gaussian"},
      {OutputRef::whole("k2"), "Principal curvature along the ring"},  // the first clause
      {OutputRef::whole("radius_of_curvature"), "Radius of curvature"},
      {OutputRef::whole("overlap"), "Area of the intersection"},  // whole, without its bracket
      {OutputRef::whole("location"), "Inside / outside / boundary"},
      {OutputRef::entry("angles", 2), "Interior angle at each vertex, degrees, in the order given, entry 3"},
      {OutputRef::whole("n"), "N"},
      {OutputRef::whole("missing"), "Missing"},
  };
  for (const auto& row : rows) EXPECT_EQ(output_title_label(outputs, row.ref), row.want) << row.ref.name;
}

// shorten_words returns the text when it fits in n characters. Otherwise it keeps the most whole
// words that, with "...", fit in n, without leaving a bracket open. Example: "radius of the..." is
// 16 characters, which fits 17, but at 13 it falls back to "radius of..." (12 characters). A
// single word that is too long is cut inside the word: 7 q's plus "..." is exactly 10.
TEST(FigureLabels, ShortenWordsCutsAtAWord) {
  const struct {
    std::string text;
    std::size_t n;
    std::string want;
  } rows[] = {
      {"radius of the base", 18, "radius of the base"},     // fits
      {"radius of the base", 17, "radius of the..."},        // never a cut word
      {"radius of the base", 13, "radius of..."},
      {"pitch p: rise per full turn (negative: left-handed)", 40, "pitch p: rise per full turn..."},
      {"sphere radius (default 6371, the mean Earth radius in km)", 50, "sphere radius..."},  // no unclosed bracket
      {"interior angle at each vertex, degrees, in the order given", 45, "interior angle at each vertex, degrees, in..."},
      {std::string(30, 'q'), 10, "qqqqqqq..."},  // one long word: cut as shorten_label cuts
      {"é é é é é é", 8, "é é é..."},            // characters, not bytes
  };
  for (const auto& row : rows) {
    const std::string got = shorten_words(row.text, row.n);
    EXPECT_EQ(got, row.want) << row.text << " to " << row.n;
    // Whatever rule a row takes, the result must stay within n characters as utf8_length counts
    // them.
    EXPECT_LE(utf8_length(got), row.n) << got;
  }
}

// title_input_label sets aside a trailing entry part such as ", entry 6" or ", row 2 column 1" and
// shortens the rest so the two fit together. It tries the first colon, then a comma clause end,
// then a word cut, and then puts the entry part back on the end.
TEST(FigureLabels, TitleInputLabelKeepsItsEntryAndNeverCutsItsSymbols) {
  // The swept inputs of the bundled capabilities whose labels are longer than
  // a title's 50 characters: cut at the colon (the symbols after it left out
  // whole), or at the end of a clause, and the entry part kept.
  const struct {
    std::string label;
    std::string want;
  } rows[] = {
      {"integer vertices in order: x1 y1, x2 y2, ..., entry 6", "integer vertices in order, entry 6"},
      {"coefficients from the highest power down: a_n, ..., a_1, a_0, entry 2",
       "coefficients from the highest power down, entry 2"},
      {"the endpoints A, B, C, D: xA yA, xB yB, xC yC, xD yD, entry 3", "the endpoints A, B, C, D, entry 3"},
      {"the vertices as seen from the origin: x y z for each, entry 2", "the vertices as seen from the origin, entry 2"},
      {"the vertices (lat lon): lat1 lon1, lat2 lon2, lat3 lon3, degrees, entry 4", "the vertices (lat lon), entry 4"},
      {"the vertices: xA yA zA, xB yB zB, xC yC zC, entry 5", "the vertices, entry 5"},
      {"rotation angle in degrees, counterclockwise positive", "rotation angle in degrees"},
      {"pitch p: rise per full turn (negative: left-handed)", "pitch p"},
      // Whole labels stay, their own "..." included.
      {"the points: x1 y1, x2 y2, ... (3 to 25), entry 3", "the points: x1 y1, x2 y2, ... (3 to 25), entry 3"},
      {"coefficient of x in line 1 (a1 x + b1 y + c1 = 0)", "coefficient of x in line 1 (a1 x + b1 y + c1 = 0)"},
      // No clause end: a word cut, still before the entry part.
      {"Matrix of the coefficients of the system of equations, row 2 column 1", "Matrix of the coefficients of..., row 2 column 1"},
      {"Radius, entry 3", "Radius, entry 3"},
  };
  for (const auto& row : rows) {
    const std::string got = title_input_label(row.label, 50);
    EXPECT_EQ(got, row.want) << row.label;
    EXPECT_LE(utf8_length(got), 50u) << got;
  }
  // With 30 characters and no colon, the clause "A long label about the first point" (34
  // characters) is too long. A word cut gives "A long label about the..." at 25 characters; adding
  // "first" would make 31.
  EXPECT_EQ(title_input_label("A long label about the first point, the second point", 30), "A long label about the...");
}

// When a description is a formula, the title looks for the output's name in the capability's
// questions, ignoring case. If the next word is a word of the capability's name, it uses the
// two-word phrase. So "gaussian" matches "Gaussian curvature" in the first question.
TEST(FigureLabels, AnOutputNamedByAFormulaIsNamedAsItsQuestionsAsk) {
  Capability torus;
  torus.name = "Curvature of a torus at a point";
  torus.questions = {"Find the Gaussian curvature of a torus with major radius 3 and minor radius 1.",
                     "Find the area and the mean of a torus."};
  PlanContext context;
  context.procedure = &torus;
  context.outputs = {
      {"gaussian", "", "K = cos v / (r (R + r cos v))", json("1")},
      {"mean", "", "H = (R + 2 r cos v) / (2 r (R + r cos v))", json("1")},
      {"area", "", "4 pi^2 R r", json("1")},
      {"k1", "", "principal curvature around the tube, 1/r", json("1")},
  };
  const struct {
    std::string name;
    std::string want;
  } rows[] = {
      {"gaussian", "Gaussian curvature"},  // "curvature" is a word of the capability's name
      {"mean", "Mean"},                    // asked, but followed by "of"
      {"area", "Area"},                    // followed by "and", which joins
      {"k1", "Principal curvature around the tube"},  // a meaning in words wins
      {"missing", "Missing"},
  };
  for (const auto& row : rows) EXPECT_EQ(output_title_label(context, OutputRef::whole(row.name)), row.want) << row.name;
  EXPECT_EQ(output_title_label(context, OutputRef::entry("gaussian", 1)), "Gaussian curvature, entry 2");
  // Without the capability, the name.
  context.procedure = nullptr;
  EXPECT_EQ(output_title_label(context, OutputRef::whole("gaussian")), "Gaussian");
}

// element_label adds a one-based index in brackets only for an entry reference.
TEST(FigureLabels, ElementQuantityInputAndOutputNames) {
  EXPECT_EQ(element_label(OutputRef::whole("roots")), "roots");
  EXPECT_EQ(element_label(OutputRef::entry("roots", 1)), "roots[2]");

  SweepInput radius;
  radius.input_name = "r";
  radius.label = "radius";
  radius.unit = "m";
  // quantity_label capitalises the label and adds " (unit)" unless the unit is empty or "1". Left
  // unlimited, a 60-character label is cut to 49 characters plus "...".
  EXPECT_EQ(quantity_label(radius), "Radius (m)");
  radius.unit = "1";
  EXPECT_EQ(quantity_label(radius), "Radius");
  radius.unit = "";
  radius.label = std::string(60, 'q');
  EXPECT_EQ(quantity_label(radius), "Q" + std::string(48, 'q') + "...");
  // A narrower room cuts the label, never the unit.
  radius.label = "polar radius (semi-axis along the axis)";
  radius.unit = "km";
  // At 29 characters, 5 go to " (km)", so the label must fit in 24 and loses its bracketed part;
  // the full 44-character text fits the default room.
  EXPECT_EQ(quantity_label(radius, 29), "Polar radius (km)");
  EXPECT_EQ(quantity_label(radius), "Polar radius (semi-axis along the axis) (km)");

  SweepInput a;
  a.input_name = "a";
  EXPECT_EQ(input_entry_label(a), "a");
  a.placement = SweepInput::Placement::ListEntry;
  a.entry_index = 5;
  EXPECT_EQ(input_entry_label(a), "a[6]");
  a.row_length = 3;
  // With a row length, the zero-based index splits into a one-based row and column: index 5 over
  // rows of 3 gives row 5/3+1 = 2 and column 5%3+1 = 3.
  EXPECT_EQ(input_entry_label(a), "a[2,3]");
  a.row_length = 0;  // counts as 1
  EXPECT_EQ(input_entry_label(a), "a[6,1]");
  SweepInput t;
  t.input_name = "t";
  t.text = "12 apples";
  // An input that carries text is named by the phrase "the number in" and its name, with no index.
  EXPECT_EQ(input_entry_label(t), "the number in t");

  const std::vector<OutputEntry> outputs = {{"area", "m^2", "", JsonValue()}, {"p", "", "perimeter", JsonValue()},
                                            {"p", "", "second", JsonValue()}};
  // output_display_name uses the first entry's description when it is not empty, and otherwise the
  // name. An unknown name comes back unchanged.
  EXPECT_EQ(output_display_name(outputs, "area"), "area");
  EXPECT_EQ(output_display_name(outputs, "p"), "perimeter");
  EXPECT_EQ(output_display_name(outputs, "none"), "none");
}

}  // namespace
}  // namespace merido
