/*
 * Tests the catalogue readers. read_index reads the bundled index of models in either object or
 * positional array form and keeps only the served "geometry" entries, in order. Lookups find
 * models and capabilities by exact id. window_title and index_or_stop sit on top of the index,
 * with index_or_stop ending the program on bad input. read_model_descriptor reads a model's
 * capability records and explanation templates, and descriptor_or_empty turns any failure into a
 * default descriptor. Errors read "message at line L column C" and are pinned by position. The
 * last group checks the bundled index and descriptor, built once across threads, and that the two
 * agree.
 */
#include "desktop/data/catalogue.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "assets/model_data.hpp"
#include "engine/base/json.hpp"
#include "geometry/model/model.hpp"

namespace merido {
namespace {

using namespace std::string_literals;

// One model of an index text in object form.
std::string model_json(std::string_view id, std::string_view topics = "[]", std::string_view display = "D") {
  // One index entry in object form; only the id, topics and display vary.
  return R"({"id":")" + std::string(id) + R"(","display":")" + std::string(display) +
         R"(","field":"F","summary":"S","version":"1.0.3","topics":)" + std::string(topics) + "}";
}

// The error of a read that must fail, or a marker when it read.
template <class T>
std::string error_of(const Result<T, ErrorText>& result) {
  // The marker makes a read that should have failed show up in the comparison as readable text.
  if (!result.is_error()) return "<read without error>";
  return result.error().text;
}

// A table row of a read that fails: the fixture, the message, and where the
// error points: `skip` characters into the first occurrence of `points_at` in
// the one-line fixture.
struct ErrorCase {
  const char* what;
  std::string text;
  std::string message;
  std::string points_at;
  // Offset added to the marker's position, for errors that point just past the marked text.
  std::size_t skip = 0;
};

std::string expected_error(const ErrorCase& c) {
  // The column is 1-based: in "[] x" the marker "x" is found at index 3, giving column 4. Fixtures
  // are one ASCII line, so byte index and character column agree.
  const std::size_t at = c.text.find(c.points_at);
  EXPECT_NE(at, std::string::npos) << "marker `" << c.points_at << "` not in the fixture";
  return c.message + " at line 1 column " + std::to_string(at + c.skip + 1);
}

// ---------------------------------------------------------------------------
// Index of models

TEST(IndexRead, KeepsOnlyTheServedModelInOrder) {
  // Two geometry entries sit among others; only they are kept, in their order.
  const std::string text = "[" + model_json("algebra") + "," + model_json("geometry", "[]", "First") + "," +
                           model_json("optics") + "," + model_json("geometry", "[]", "Second") + "]";
  const auto index = read_index(text);
  ASSERT_FALSE(index.is_error()) << index.error().text;
  ASSERT_EQ(index.value().size(), 2u);
  EXPECT_EQ(index.value()[0].display, "First");
  EXPECT_EQ(index.value()[1].display, "Second");
  // A look-up by id finds the first of the two.
  EXPECT_EQ(find_index_model(index.value(), "geometry"), &index.value()[0]);
  EXPECT_EQ(find_index_model(index.value(), "algebra"), nullptr);
  EXPECT_EQ(find_index_model(index.value(), "Geometry"), nullptr);
}

TEST(IndexRead, ObjectAndArrayFormsReadAlike) {
  // Topics may be objects with caps and name in any order or [name, caps] pairs; each cap is a
  // [key, title, kind] triple.
  const std::string topics =
      R"([{"caps":[["convex_hull","Convex hull of points in the plane","procedure"]],"name":"Computational geometry"},)"
      R"(["Conic sections",[["conic_classify","Conic classification","procedure"],["x","X","formula"]]]])";
  // Keys in another order, and an unknown key whose value holds brackets and
  // quotes inside strings, which must be skipped as one value.
  const std::string object_form =
      R"([{"topics":)" + topics +
      R"(,"version":"1.0.3","extra":{"a":[1,{"b":"]}\"{["}],"c":null},"summary":"S","field":"F",)"
      R"("display":"Geometry","id":"geometry"}])";
  // The array form is positional: id, display, field, summary, version, topics.
  const std::string array_form = R"([["geometry","Geometry","F","S","1.0.3",)" + topics + "]]";
  for (const std::string& text : {object_form, array_form}) {
    SCOPED_TRACE(text);
    const auto index = read_index(text);
    ASSERT_FALSE(index.is_error()) << index.error().text;
    ASSERT_EQ(index.value().size(), 1u);
    const IndexModel& model = index.value()[0];
    EXPECT_EQ(model.id, "geometry");
    EXPECT_EQ(model.display, "Geometry");
    EXPECT_EQ(model.field, "F");
    EXPECT_EQ(model.summary, "S");
    EXPECT_EQ(model.version, "1.0.3");
    ASSERT_EQ(model.topics.size(), 2u);
    EXPECT_EQ(model.topics[0].name, "Computational geometry");
    ASSERT_EQ(model.topics[0].caps.size(), 1u);
    EXPECT_EQ(model.topics[0].caps[0].key, "convex_hull");
    EXPECT_EQ(model.topics[0].caps[0].title, "Convex hull of points in the plane");
    EXPECT_EQ(model.topics[0].caps[0].kind, CapabilityKind::Procedure);
    ASSERT_EQ(model.topics[1].caps.size(), 2u);
    EXPECT_EQ(model.topics[1].caps[1].key, "x");
    EXPECT_EQ(model.topics[1].caps[1].kind, CapabilityKind::Formula);
  }
}

TEST(IndexRead, TextsKeepTheirEscapes) {
  const auto index = read_index("[" + model_json("geometry", "[]", R"(G\u00e9om\"etrie\n)") + "]");
  ASSERT_FALSE(index.is_error()) << index.error().text;
  EXPECT_EQ(index.value()[0].display, "G\xC3\xA9om\"etrie\n");
}

TEST(IndexRead, ErrorsNameWhatIsWrongAndWhere) {
  const std::string display_twice =
      R"([{"id":"geometry","display":"A","display":"B","field":"F","summary":"S","version":"1","topics":[]}])";
  // Missing fields point at the closing brace and length errors at the closing bracket; type
  // errors point at the start of the value and trailing errors at the extra element. Each case
  // pins one of these positions.
  const ErrorCase cases[] = {
      {"cap entry of two texts", "[" + model_json("geometry", R"([{"name":"T","caps":[["k","t"]]}])") + "]",
       "invalid length 2, expected a tuple of size 3", "]]}]}]"},
      {"cap entry of four texts",
       "[" + model_json("geometry", R"([{"name":"T","caps":[["k","t","procedure","x"]]}])") + "]",
       "trailing characters", R"("x")"},
      {"cap entry of an unknown kind", "[" + model_json("geometry", R"([{"name":"T","caps":[["k","t",""]]}])") + "]",
       "invalid value: string \"\", expected \"procedure\" or \"formula\"", R"("")"},
      {"cap entry as an object", "[" + model_json("geometry", R"([{"name":"T","caps":[{"key":"k"}]}])") + "]",
       "invalid type: map, expected a tuple of size 3", R"({"key")"},
      {"topic without caps", "[" + model_json("geometry", R"([{"name":"T"}])") + "]", "missing field `caps`",
       "}]}]"},
      {"topic of one value", "[" + model_json("geometry", R"([["T"]])") + "]",
       "invalid length 1, expected struct IndexTopic with 2 elements", "]]}]"},
      {"display given twice", display_twice, "duplicate field `display`", R"("display":"B")"},
      {"model without id", R"([{"display":"A","field":"F","summary":"S","version":"1","topics":[]}])",
       "missing field `id`", "}]"},
      {"model array of five", R"([["geometry","G","F","S","1"]])",
       "invalid length 5, expected struct IndexModel with 6 elements", "]]"},
      {"model array of seven", R"([["geometry","G","F","S","1",[],"extra"]])", "trailing characters",
       R"("extra")"},
      {"model as a text", R"(["geometry"])", "invalid type: string \"geometry\", expected struct IndexModel",
       R"("geometry")"},
      {"id as a number", R"([{"id":5,"display":"A"}])", "invalid type: integer `5`, expected a string", "5"},
      {"version as a float", R"([{"id":"g","version":1.5}])",
       "invalid type: floating point `1.5`, expected a string", "1.5"},
      {"summary as a boolean", R"([{"id":"g","summary":true}])",
       "invalid type: boolean `true`, expected a string", "true"},
      {"topics null", "[" + model_json("geometry", "null") + "]", "invalid type: null, expected a sequence",
       "null"},
      {"topics as an object", "[" + model_json("geometry", "{}") + "]", "invalid type: map, expected a sequence",
       "{}"},
      {"index as an object", R"({"id":"geometry"})", "invalid type: map, expected a sequence", "{"},
      // A model that is dropped after reading must still read.
      {"error in a dropped entry", "[" + model_json("algebra", R"([{"name":"T"}])") + "]",
       "missing field `caps`", "}]}]"},
      // Grammar errors are the JSON reader's own.
      {"text after the index", "[] x", "trailing characters", "x"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of(read_index(c.text)), expected_error(c));
  }
}

TEST(IndexRead, ErrorPositionsCountLinesAndCharacters) {
  // The second "id" stands at character 15 of line 2 (byte 16: the é is two).
  const std::string text = "[\n  {\"id\": \"\xC3\xA9\", \"id\": \"x\"}\n]";
  EXPECT_EQ(error_of(read_index(text)), "duplicate field `id` at line 2 column 15");
  // A missing field points at the closing brace, here alone on its line.
  EXPECT_EQ(error_of(read_index("[{\"id\":\"g\"\n}]")), "missing field `display` at line 2 column 1");
}

TEST(IndexRead, UnknownKeysMayRepeat) {
  // Unknown keys may repeat, while a repeated known field is an error.
  const std::string text =
      R"([{"note":1,"id":"geometry","note":2,"display":"D","field":"F","summary":"S","version":"1","topics":[]}])";
  const auto index = read_index(text);
  ASSERT_FALSE(index.is_error()) << index.error().text;
  EXPECT_EQ(index.value().size(), 1u);
}

TEST(IndexLookup, FirstTopicInStoredOrder) {
  // k1 is listed under both A and B, so the first topic in stored order must win.
  const auto index = read_index("[" +
                                model_json("geometry",
                                           R"([["A",[["k1","One","procedure"]]],)"
                                           R"(["B",[["k2","Two","formula"],["k1","One again","procedure"]]]])") +
                                "]");
  ASSERT_FALSE(index.is_error()) << index.error().text;
  const IndexModel& model = index.value()[0];

  // The result points at the topic and cap inside the model, so the model must outlive it.
  const auto twice = find_index_capability(model, "k1");
  ASSERT_TRUE(twice.has_value());
  EXPECT_EQ(twice->topic->name, "A");
  EXPECT_EQ(twice->cap->title, "One");

  const auto second = find_index_capability(model, "k2");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->topic->name, "B");
  EXPECT_EQ(second->cap->title, "Two");
  EXPECT_EQ(second->cap->kind, CapabilityKind::Formula);

  EXPECT_FALSE(find_index_capability(model, "k3").has_value());
  EXPECT_FALSE(find_index_capability(model, "K1").has_value());
}

TEST(IndexLookup, WindowTitleFromTheServedModel) {
  // An empty index gives the bare name; otherwise the display of the first entry whose id is
  // exactly "geometry" is added, so renaming index[1] moves it to "Solid".
  EXPECT_EQ(window_title(std::vector<IndexModel>{}), "MERIDO");
  std::vector<IndexModel> index(3);
  index[0].id = "optics";
  index[0].display = "Optics";
  index[1].id = "geometry";
  index[1].display = "Plane";
  index[2].id = "geometry";
  index[2].display = "Solid";
  EXPECT_EQ(window_title(index), "MERIDO Plane");
  index[1].id = "Geometry";
  EXPECT_EQ(window_title(index), "MERIDO Solid");
}

TEST(IndexBundledDeathTest, AnIndexThatDoesNotReadStopsTheProgram) {
  // The threadsafe style runs the death statement in a freshly started copy of the test program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string display_twice = R"([{"id":"geometry","display":"A","display":"B"}])";
  // The column points at the repeated key: the second "display" starts at index 32, giving column
  // 33.
  EXPECT_DEATH(index_or_stop(display_twice),
               "the bundled index is valid: \"duplicate field `display` at line 1 column 33\"");
  // The column is left off; the pattern need only match part of what the program prints as it
  // stops.
  EXPECT_DEATH(index_or_stop("[" + model_json("geometry", R"([{"name":"T","caps":[["k","t"]]}])") + "]"),
               "the bundled index is valid: \"invalid length 2, expected a tuple of size 3 at line 1 column");
  EXPECT_DEATH(index_or_stop("[" + model_json("geometry", R"([{"name":"T"}])") + "]"),
               "the bundled index is valid: \"missing field `caps` at line 1 column");
}

TEST(IndexBundled, ReadsOnceAndHoldsTheGeometryModel) {
  // A valid text is returned as read.
  EXPECT_EQ(index_or_stop("[" + model_json("geometry") + "]").size(), 1u);

  // Eight threads ask at once; every address must be the same, so the index is built once and
  // shared.
  std::vector<const std::vector<IndexModel>*> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen) threads.emplace_back([&slot] { slot = &built_in_index(); });
  for (auto& thread : threads) thread.join();
  for (const auto* index : seen) EXPECT_EQ(index, &built_in_index());

  const std::vector<IndexModel>& index = built_in_index();
  ASSERT_EQ(index.size(), 1u);
  const IndexModel& model = index[0];
  EXPECT_EQ(model.id, "geometry");
  EXPECT_EQ(model.display, "Geometry");
  EXPECT_EQ(model.field, "Mathematics & Statistics");
  EXPECT_EQ(model.summary,
            "plane and solid geometry, coordinate geometry, conic sections, polygons and polyhedra, computational "
            "geometry (convex hulls, Voronoi, triangulation) and curves and surfaces");
  EXPECT_EQ(model.version, "1.0.3");
  // The overload without an index searches the built-in one.
  EXPECT_EQ(find_index_model("geometry"), &model);
}

// ---------------------------------------------------------------------------
// Model descriptor

// The descriptor of one capability record `cap` under key "c".
std::string descriptor_with_cap(std::string_view cap) {
  // The smallest descriptor that reads, with the required id, display and caps around the record
  // under key "c".
  return R"({"id":"geometry","display":"Geometry","caps":{"c":)" + std::string(cap) + "}}";
}

// The dilate_point record with every field set; here topics list bare keys, unlike the index.
const std::string kDilateDescriptor = R"({"id":"geometry","dist":"geometry-merido","display":"Geometry",)"
    R"("field":"Mathematics & Statistics","summary":"plane and solid geometry","version":"1.0.3",)"
    R"("topics":[{"name":"Transformations","caps":["dilate_point"]}],)"
    R"("caps":{"dilate_point":{"name":"Dilation (enlargement) of a point","kind":"procedure",)"
    R"("purpose":"The image of a point under a dilation with scale factor k about a centre (the origin unless given).",)"
    R"~("eq":[["P' = C + k (P - C)",0]],"conditions":["k != 0","centre defaults to the origin"],)~"
    R"("outputs":[{"symbol":"x","meaning":"x of the image","unit":""},{"symbol":"y","meaning":"y of the image","unit":""}],)"
    R"("question":"Dilate the point (2, 3) by a scale factor of 3 about the origin.",)"
    R"("math":["g",["^",["i","P"],["r","′"]],["o","="],["i","C"],["o","+"],["i","k"],["s",0.17],["r","("],)"
    R"~(["i","P"],["o","−"],["i","C"],["r",")"]],)~"
    R"("cond_math":[["g",["i","k"],["o","≠"],["n","0"]],null],)"
    R"("example":{"px":["2",""],"py":["3",""],"k":["3",""]}}},)"
    R"("explain":{"dilate_point":{"short":"The image point is calculated using the center {val:cx} and {val:cy}, )"
    R"(resulting in coordinates {out:x} and {out:y}.","standard":"A paragraph with {val:k}, {out:x} and {out:y}."}}})";

TEST(DescriptorRead, AFullRecord) {
  const auto read = read_model_descriptor(kDilateDescriptor);
  ASSERT_FALSE(read.is_error()) << read.error().text;
  const ModelDescriptor& descriptor = read.value();
  EXPECT_EQ(descriptor.id, "geometry");
  EXPECT_EQ(descriptor.dist, "geometry-merido");
  EXPECT_EQ(descriptor.display, "Geometry");
  EXPECT_EQ(descriptor.version, "1.0.3");
  ASSERT_EQ(descriptor.caps.size(), 1u);

  const CapData* cap = find_cap(descriptor, "dilate_point");
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(cap->name, "Dilation (enlargement) of a point");
  EXPECT_EQ(cap->kind, CapabilityKind::Procedure);
  EXPECT_EQ(cap->purpose,
            "The image of a point under a dilation with scale factor k about a centre (the origin unless given).");
  ASSERT_EQ(cap->eq.size(), 1u);
  EXPECT_EQ(cap->eq[0].text, "P' = C + k (P - C)");
  EXPECT_EQ(cap->eq[0].style, 0);
  // The formula stays the JSON value it was, numbers with their text.
  ASSERT_TRUE(cap->math.has_value());
  // Writing the formula back gives its original text, including the number 0.17 and non-ASCII
  // symbols.
  EXPECT_EQ(json_write(*cap->math),
            R"(["g",["^",["i","P"],["r","′"]],["o","="],["i","C"],["o","+"],["i","k"],["s",0.17],["r","("],)"
            R"~(["i","P"],["o","−"],["i","C"],["r",")"]])~");
  ASSERT_EQ(cap->conditions.size(), 2u);
  EXPECT_EQ(cap->conditions[0].as_string(), "k != 0");
  EXPECT_EQ(cap->conditions[1].as_string(), "centre defaults to the origin");
  // A null entry of cond_math is a condition without a typeset form; the
  // condition at its position keeps its text.
  ASSERT_EQ(cap->cond_math.size(), 2u);
  ASSERT_TRUE(cap->cond_math[0].has_value());
  EXPECT_EQ(json_write(*cap->cond_math[0]), R"(["g",["i","k"],["o","≠"],["n","0"]])");
  EXPECT_FALSE(cap->cond_math[1].has_value());
  ASSERT_EQ(cap->outputs.size(), 2u);
  EXPECT_EQ(cap->outputs[1].symbol, "y");
  EXPECT_EQ(cap->outputs[1].meaning, "y of the image");
  EXPECT_EQ(cap->outputs[1].unit, "");
  EXPECT_EQ(cap->question, "Dilate the point (2, 3) by a scale factor of 3 about the origin.");
  EXPECT_FALSE(cap->target.has_value());
  ASSERT_EQ(cap->example.size(), 3u);
  // Each example entry is a value and unit pair; cx and cy have none.
  EXPECT_EQ(cap->example.at("px").value, "2");
  EXPECT_EQ(cap->example.at("py").value, "3");
  EXPECT_EQ(cap->example.at("k").value, "3");
  EXPECT_EQ(cap->example.at("k").unit, "");
  EXPECT_EQ(cap->example.count("cx"), 0u);

  const Explain* explain = find_explain(descriptor, "dilate_point");
  ASSERT_NE(explain, nullptr);
  EXPECT_EQ(explain->short_, "The image point is calculated using the center {val:cx} and {val:cy}, resulting in "
                             "coordinates {out:x} and {out:y}.");
  EXPECT_EQ(explain->standard, "A paragraph with {val:k}, {out:x} and {out:y}.");
  EXPECT_EQ(find_explain(descriptor, "rotate_point_3d"), nullptr);
  EXPECT_EQ(find_cap(descriptor, "rotate_point_3d"), nullptr);
}

TEST(DescriptorRead, ARecordWithOnlyANameTakesEveryDefault) {
  // Four spellings of a bare record: object, one-element array, explicit nulls, and an empty kind,
  // which here means no kind, although the index rejects it.
  for (const char* cap_text : {R"({"name":"N"})", R"(["N"])", R"({"name":"N","math":null,"target":null})",
                               R"({"name":"N","kind":""})"}) {
    SCOPED_TRACE(cap_text);
    const auto read = read_model_descriptor(descriptor_with_cap(cap_text));
    ASSERT_FALSE(read.is_error()) << read.error().text;
    EXPECT_EQ(read.value().dist, "");
    EXPECT_EQ(read.value().version, "");
    EXPECT_TRUE(read.value().explain.empty());
    const CapData* cap = find_cap(read.value(), "c");
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->name, "N");
    EXPECT_FALSE(cap->kind.has_value());
    EXPECT_EQ(cap->purpose, "");
    EXPECT_TRUE(cap->eq.empty());
    EXPECT_FALSE(cap->math.has_value());
    EXPECT_TRUE(cap->conditions.empty());
    EXPECT_TRUE(cap->cond_math.empty());
    EXPECT_TRUE(cap->outputs.empty());
    EXPECT_EQ(cap->question, "");
    EXPECT_FALSE(cap->target.has_value());
    EXPECT_TRUE(cap->example.empty());
  }
}

TEST(DescriptorRead, ArrayFormFollowsTheDeclaredFieldOrder) {
  // Array order is name, kind, purpose, eq, math, conditions, cond_math, outputs, question,
  // target, example, eleven in all. A condition may be any JSON value, and 1E400 keeps its text.
  const auto read = read_model_descriptor(descriptor_with_cap(
      R"(["N","formula","P",[["A = r",0],["2",1]],["g",["i","r"]],["c1",1E400],[null,["n","1"]],)"
      R"([["x","m"]],"Q","area",{"r":["1","m"]}])"));
  ASSERT_FALSE(read.is_error()) << read.error().text;
  const CapData& cap = *find_cap(read.value(), "c");
  EXPECT_EQ(cap.kind, CapabilityKind::Formula);
  EXPECT_EQ(cap.purpose, "P");
  ASSERT_EQ(cap.eq.size(), 2u);
  EXPECT_EQ(cap.eq[1].text, "2");
  EXPECT_EQ(cap.eq[1].style, 1);
  EXPECT_EQ(json_write(*cap.math), R"(["g",["i","r"]])");
  ASSERT_EQ(cap.conditions.size(), 2u);
  EXPECT_EQ(json_write(cap.conditions[1]), "1E400");
  ASSERT_EQ(cap.cond_math.size(), 2u);
  EXPECT_FALSE(cap.cond_math[0].has_value());
  EXPECT_EQ(json_write(*cap.cond_math[1]), R"(["n","1"])");
  // An output written as an array may leave its last fields out.
  ASSERT_EQ(cap.outputs.size(), 1u);
  // The output ["x", "m"] has symbol x and meaning m, and its unit defaults to empty.
  EXPECT_EQ(cap.outputs[0].meaning, "m");
  EXPECT_EQ(cap.outputs[0].unit, "");
  EXPECT_EQ(cap.question, "Q");
  EXPECT_EQ(cap.target, "area");
  EXPECT_EQ(cap.example.at("r").unit, "m");
}

TEST(DescriptorRead, EqStyleIsAnUnsignedByte) {
  struct Case {
    const char* style;
    std::optional<std::uint8_t> read;  // none: the descriptor does not read
    const char* message;
  };
  // Only integers from 0 to 255 read. "-0" counts as integer zero, and any fraction or exponent is
  // a float type error even when the value is whole. An oversized integer is quoted in full.
  const Case cases[] = {
      {"0", 0, ""},
      {"2", 2, ""},
      {"255", 255, ""},
      {"-0", 0, ""},
      {"256", std::nullopt, "invalid value: integer `256`, expected uint8_t"},
      {"1000", std::nullopt, "invalid value: integer `1000`, expected uint8_t"},
      {"123456789012345678901234567890", std::nullopt,
       "invalid value: integer `123456789012345678901234567890`, expected uint8_t"},
      {"-1", std::nullopt, "invalid value: integer `-1`, expected uint8_t"},
      {"1.5", std::nullopt, "invalid type: floating point `1.5`, expected uint8_t"},
      {"1.0", std::nullopt, "invalid type: floating point `1.0`, expected uint8_t"},
      {"1e2", std::nullopt, "invalid type: floating point `1e2`, expected uint8_t"},
      {"\"1\"", std::nullopt, "invalid type: string \"1\", expected uint8_t"},
      {"null", std::nullopt, "invalid type: null, expected uint8_t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // The s suffix makes the first piece a std::string, so the pieces concatenate.
    const std::string text = descriptor_with_cap(R"({"name":"N","eq":[["x",)"s + c.style + "]]}");
    const auto read = read_model_descriptor(text);
    if (c.read) {
      ASSERT_FALSE(read.is_error()) << read.error().text;
      EXPECT_EQ(find_cap(read.value(), "c")->eq[0].style, *c.read);
    } else {
      // Adding "]]}" makes the marker match the style value at its own position.
      EXPECT_EQ(error_of(read), expected_error({"style", text, c.message, c.style + "]]}"s}));
      // The whole descriptor is lost, not only the record.
      const ModelDescriptor empty = descriptor_or_empty(text);
      EXPECT_TRUE(empty.caps.empty());
      EXPECT_EQ(empty.id, "");
    }
  }
}

TEST(DescriptorRead, ErrorsNameWhatIsWrongAndWhere) {
  // Positions follow the same rules as the index. "no display" points one past the first "}}", at
  // the descriptor's own closing brace. Eleven declared record fields make a twelfth trailing, and
  // a descriptor array has six fields.
  const ErrorCase cases[] = {
      {"no caps", R"({"id":"g","display":"G"})", "missing field `caps`", "}"},
      {"no display", R"({"id":"g","caps":{}})", "missing field `display`", "}}", 1},
      {"display twice", R"({"id":"g","display":"G","display":"H","caps":{}})", "duplicate field `display`",
       R"("display":"H")"},
      {"caps as a list", R"({"id":"g","display":"G","caps":[]})", "invalid type: sequence, expected a map", "[]"},
      {"record as a number", descriptor_with_cap("3"), "invalid type: integer `3`, expected struct CapData", "3}"},
      {"record without a name", descriptor_with_cap(R"({"kind":"procedure"})"), "missing field `name`", "}}}"},
      {"kind not known", descriptor_with_cap(R"({"name":"N","kind":"relation"})"),
       "invalid value: string \"relation\", expected \"procedure\" or \"formula\"", R"("relation")"},
      {"kind as null", descriptor_with_cap(R"({"name":"N","kind":null})"), "invalid type: null, expected a string",
       "null}"},
      {"name twice", descriptor_with_cap(R"({"name":"A","name":"B"})"), "duplicate field `name`", R"("name":"B")"},
      {"record as an empty array", descriptor_with_cap("[]"),
       "invalid length 0, expected struct CapData with 11 elements", "]"},
      {"record array of twelve", descriptor_with_cap(R"(["N","","",[],null,[],[],[],"",null,{},"more"])"),
       "trailing characters", R"("more")"},
      {"eq run of one value", descriptor_with_cap(R"({"name":"N","eq":[["x"]]})"),
       "invalid length 1, expected a tuple of size 2", "]]}"},
      {"eq run of three values", descriptor_with_cap(R"({"name":"N","eq":[["x",0,1]]})"), "trailing characters",
       "1]"},
      {"eq run as an object", descriptor_with_cap(R"({"name":"N","eq":[{"text":"x","style":0}]})"),
       "invalid type: map, expected a tuple of size 2", R"({"text")"},
      {"eq as a text", descriptor_with_cap(R"({"name":"N","eq":"x"})"),
       "invalid type: string \"x\", expected a sequence", R"("x")"},
      {"example value as a text", descriptor_with_cap(R"({"name":"N","example":{"px":"2"}})"),
       "invalid type: string \"2\", expected a tuple of size 2", R"("2")"},
      {"example as a list", descriptor_with_cap(R"({"name":"N","example":[]})"),
       "invalid type: sequence, expected a map", "[]"},
      {"outputs as an object", descriptor_with_cap(R"({"name":"N","outputs":{}})"),
       "invalid type: map, expected a sequence", "{}"},
      {"output as a text", descriptor_with_cap(R"({"name":"N","outputs":["x"]})"),
       "invalid type: string \"x\", expected struct Output", R"("x")"},
      {"output symbol as a number", descriptor_with_cap(R"({"name":"N","outputs":[{"symbol":1}]})"),
       "invalid type: integer `1`, expected a string", "1}"},
      {"target as a number", descriptor_with_cap(R"({"name":"N","target":7})"),
       "invalid type: integer `7`, expected a string", "7"},
      {"explain entry as a text", R"({"id":"g","display":"G","caps":{},"explain":{"c":"x"}})",
       "invalid type: string \"x\", expected struct Explain", R"("x")"},
      {"explain short as a number", R"({"id":"g","display":"G","caps":{},"explain":{"c":{"short":3}}})",
       "invalid type: integer `3`, expected a string", "3"},
      {"descriptor as a list", R"(["g"])",
       "invalid length 1, expected struct ModelDescriptor with 6 elements", "]"},
      {"descriptor as a text", R"("g")", "invalid type: string \"g\", expected struct ModelDescriptor", R"("g")"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_of(read_model_descriptor(c.text)), expected_error(c));
    // Every failing text must also give the empty descriptor.
    const ModelDescriptor empty = descriptor_or_empty(c.text);
    EXPECT_EQ(empty.id, "");
    EXPECT_EQ(empty.display, "");
    EXPECT_TRUE(empty.caps.empty());
    EXPECT_TRUE(empty.explain.empty());
  }
}

TEST(DescriptorRead, TextsThatAreNotJsonGiveTheEmptyDescriptor) {
  // An empty text, a truncated object, text after the object and an invalid byte are all grammar
  // errors.
  for (const char* text : {"", "{", R"({"id":"g","display":"G","caps":{}} x)", "\xFF"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(read_model_descriptor(text).is_error());
    const ModelDescriptor empty = descriptor_or_empty(text);
    EXPECT_EQ(empty.id, "");
    EXPECT_TRUE(empty.caps.empty());
  }
}

TEST(DescriptorRead, MapsKeepTheLaterValueOfARepeatedKey) {
  // A repeated map key keeps its later value whole: the second explain entry for c has no short
  // template, so nothing is merged. The repeated topics key also reads.
  const auto read = read_model_descriptor(
      R"({"id":"g","display":"G","topics":1,"topics":[2],)"
      R"("caps":{"c":{"name":"first"},"d":{"name":"D","example":{"k":["1",""],"k":["2","cm"]}},"c":{"name":"second"}},)"
      R"("explain":{"c":{"short":"one"},"c":{"standard":"two"}}})");
  ASSERT_FALSE(read.is_error()) << read.error().text;
  EXPECT_EQ(read.value().caps.size(), 2u);
  EXPECT_EQ(find_cap(read.value(), "c")->name, "second");
  EXPECT_EQ(find_cap(read.value(), "d")->example.at("k").value, "2");
  EXPECT_EQ(find_cap(read.value(), "d")->example.at("k").unit, "cm");
  const Explain* explain = find_explain(read.value(), "c");
  ASSERT_NE(explain, nullptr);
  EXPECT_FALSE(explain->short_.has_value());
  EXPECT_EQ(explain->standard, "two");
}

TEST(DescriptorRead, ExplainTemplatesAreOptional) {
  // Templates may be null, left out, or given as a positional [short, standard] array cut short.
  const auto read = read_model_descriptor(
      R"({"id":"g","display":"G","caps":{},"explain":{"a":{"short":null},"b":{},"c":["s"],"d":[null,"t"]}})");
  ASSERT_FALSE(read.is_error()) << read.error().text;
  const ModelDescriptor& d = read.value();
  EXPECT_FALSE(find_explain(d, "a")->short_.has_value());
  EXPECT_FALSE(find_explain(d, "a")->standard.has_value());
  EXPECT_FALSE(find_explain(d, "b")->short_.has_value());
  EXPECT_EQ(find_explain(d, "c")->short_, "s");
  EXPECT_FALSE(find_explain(d, "c")->standard.has_value());
  EXPECT_FALSE(find_explain(d, "d")->short_.has_value());
  EXPECT_EQ(find_explain(d, "d")->standard, "t");
}

TEST(DescriptorServed, OneGeometryEntryReadOnce) {
  // One served entry, pointing at the geometry engine and its bundled descriptor text.
  const auto models = served_models();
  ASSERT_EQ(models.size(), 1u);
  EXPECT_EQ(models[0].id, "geometry");
  EXPECT_EQ(models[0].engine, &geometry_model);
  EXPECT_EQ(models[0].descriptor_text, geometry_descriptor_text());

  std::vector<const ModelDescriptor*> seen(8);
  std::vector<std::thread> threads;
  // Eight concurrent calls must see the same object, so each served entry's descriptor is read
  // once.
  for (auto& slot : seen) threads.emplace_back([&slot, &models] { slot = &model_descriptor(models[0]); });
  for (auto& thread : threads) thread.join();
  for (const auto* descriptor : seen) EXPECT_EQ(descriptor, seen[0]);

  const ModelDescriptor& descriptor = model_descriptor(models[0]);
  EXPECT_EQ(descriptor.id, "geometry");
  EXPECT_EQ(descriptor.dist, "geometry-merido");
  EXPECT_EQ(descriptor.display, "Geometry");
  EXPECT_EQ(descriptor.version, "1.0.3");

  // An entry that is not served has no slot.
  const ModelEntry other{"optics", &geometry_model, geometry_descriptor_text()};
  EXPECT_TRUE(model_descriptor(other).caps.empty());
  EXPECT_EQ(model_descriptor(other).id, "");
}

// The bundled descriptor fails silently at run time, so a descriptor that
// does not read must fail here; and the index and the descriptor must agree.
TEST(DescriptorBundled, ReadsAndAgreesWithTheIndex) {
  const auto read = read_model_descriptor(geometry_descriptor_text());
  ASSERT_FALSE(read.is_error()) << read.error().text;
  const ModelDescriptor& descriptor = read.value();
  const IndexModel* model = find_index_model("geometry");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(descriptor.display, model->display);

  // Every index cap must have a record with the same name and kind; the count comparison below
  // also catches descriptor records the index does not list.
  std::size_t index_caps = 0;
  for (const IndexTopic& topic : model->topics) {
    for (const CapEntry& entry : topic.caps) {
      SCOPED_TRACE(entry.key);
      ++index_caps;
      const CapData* cap = find_cap(descriptor, entry.key);
      ASSERT_NE(cap, nullptr);
      EXPECT_EQ(cap->name, entry.title);
      EXPECT_EQ(cap->kind, entry.kind);
    }
  }
  EXPECT_EQ(descriptor.caps.size(), index_caps);
  // Every explanation must belong to a capability record.
  for (const auto& [key, explain] : descriptor.explain) {
    SCOPED_TRACE(key);
    EXPECT_NE(find_cap(descriptor, key), nullptr);
  }
}

}  // namespace
}  // namespace merido
