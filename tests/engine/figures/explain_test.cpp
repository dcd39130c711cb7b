#include "engine/figures/explain.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/data/catalogue.hpp"
#include "engine/core/solve.hpp"
#include "geometry/model/model.hpp"
#include "tests/support/figure_support.hpp"

namespace merido {
namespace {

using figure_test::json;

TEST(Explain, ValueText) {
  const struct {
    std::string json;
    std::optional<std::string> want;
  } rows[] = {
      {"3.14159265", "3.14159"},
      {"2.0", "2"},          // a point in the text: six significant digits
      {"5", "5"},            // a whole number as written
      {"-0", "0"},
      {"-0.0", "-0"},
      {"123456789", "123456789"},
      {"1234567.0", "1.23457e+06"},
      {"1e3", "1000"},
      {"true", "yes"},
      {"false", "no"},
      {"\"acute\"", "acute"},
      {"[1, 2.5]", "[1, 2.5]"},
      {"[]", "[]"},
      {"[1, null]", std::nullopt},
      {"null", std::nullopt},
      {"{\"re\": 1, \"im\": -2}", "1 - 2i"},
      {"{\"im\": 2.5, \"re\": 1}", "1 + 2.5i"},
      {"{\"re\": 1, \"im\": 0}", "1 + 0i"},
      {"{\"re\": 1, \"im\": -0.0}", "1 - 0i"},  // a negative zero takes the minus sign
      {"{\"re\": 1, \"im\": \"x\"}", std::nullopt},
      {"{\"re\": 1, \"im\": 2, \"k\": 3}", "{re: 1, im: 2, k: 3}"},
      {"{\"a\": [1, {\"b\": true}]}", "{a: [1, {b: yes}]}"},
      {"{\"a\": null}", std::nullopt},
      {"{}", "{}"},
  };
  for (const auto& row : rows) EXPECT_EQ(explain_value_text(json(row.json)), row.want) << row.json;
}

TEST(Explain, Placeholders) {
  const struct {
    std::string text;  // what follows the "{"
    bool read;
    std::string prefix;
    std::string name;
    std::size_t length;
  } rows[] = {
      {"in:x} rest", true, "in", "x", 5},
      {"val:_r2}", true, "val", "_r2", 8},
      {"unit:area}", true, "unit", "area", 10},
      {"out:x", false, "", "", 0},   // no "}"
      {"in:2x}", false, "", "", 0},  // a name starts with a letter or "_"
      {"in:}", false, "", "", 0},
      {"in: x}", false, "", "", 0},
      {"in:x:y}", false, "", "", 0},
      {"input:x}", false, "", "", 0},
      {"b} {in:x}", false, "", "", 0},
      {"in:é}", false, "", "", 0},  // ASCII names only
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    const std::optional<Placeholder> got = parse_placeholder(row.text);
    ASSERT_EQ(got.has_value(), row.read);
    if (!got) continue;
    EXPECT_EQ(got->prefix, row.prefix);
    EXPECT_EQ(got->name, row.name);
    EXPECT_EQ(got->length, row.length);
  }
}

TEST(Explain, FillTemplates) {
  const JsonValue values = json(R"({
    "inputs": {"r": {"value": 2, "unit": "cm"}, "x": {"value": 4, "unit": ""}, "n": {"value": 3, "unit": "1"},
               "bad": 5, "nu": {"value": 1}, "ou": {"value": 1, "unit": {"k": 1}}, "nil": {"value": null},
               "novalue": {"unit": "m"}},
    "outputs": {"area": {"value": 3.14159265, "unit": "cm^2"}, "x": {"value": 9, "unit": "m"},
                "list": {"value": [1, null]}}
  })");
  const struct {
    std::string template_text;
    std::optional<std::string> want;
  } rows[] = {
      {"{val:r}", "2 cm"},                     // no output r: the input
      {"{val:n}", "3"},                        // unit "1" counts as none
      {"{val:n} {unit:n}", std::nullopt},      // ... so its unit fails the whole template
      {"{unit:r}", "cm"},
      {"{out:area}", "3.14159 cm^2"},
      {"{out:r}", std::nullopt},               // only the inputs have r
      {"{in:x} and {val:x}", "4 and 9 m"},     // val looks at the outputs first
      {"{in:nu}", "1"},                        // a missing unit is empty
      {"{in:ou}", "1 {\"k\":1}"},              // another unit value: its JSON text
      {"{in:bad}", std::nullopt},              // an entry that is not an object
      {"{in:nil}", std::nullopt},              // a value without text
      {"{in:novalue}", std::nullopt},
      {"{out:list}", std::nullopt},
      {"{in:missing}", std::nullopt},
      {"a {b} {in:x} c", "a {b} 4 c"},         // a "{" of no placeholder is copied
      {"{{in:x}}", "{4}"},                     // and scanning goes on right after it
      {"end {", "end {"},
      {"{in:2x}, {in:}, {in: x}, {in:x:y} and {input:x}", "{in:2x}, {in:}, {in: x}, {in:x:y} and {input:x}"},
      {"", ""},
      {"no placeholders", "no placeholders"},
  };
  for (const auto& row : rows) EXPECT_EQ(fill_explanation(row.template_text, values), row.want) << row.template_text;

  // Groups that are missing or not objects are empty.
  EXPECT_EQ(fill_explanation("{val:x}", json(R"({"inputs": [1], "outputs": {"x": {"value": 1}}})")), "1");
  EXPECT_FALSE(fill_explanation("{in:x}", json("[]")));
  EXPECT_EQ(fill_explanation("plain", json("null")), "plain");
}

// The explanation data of a worked example as the request runner builds it:
// each example input typed (a number when its text is one) with its unit, and
// each computed value with its unit.
JsonValue explanation_data(const CapData& cap, const Capability& capability, const Answer& answer) {
  JsonObject inputs;
  for (const InputSpec& spec : capability.inputs) {
    const auto found = cap.example.find(spec.symbol);
    if (found == cap.example.end()) continue;
    JsonObject entry;
    auto number = JsonValue::number_from_text(found->second.value);
    entry.insert("value", number ? *number : JsonValue::string(found->second.value));
    entry.insert("unit", JsonValue::string(found->second.unit == "1" ? "" : found->second.unit));
    inputs.insert(spec.symbol, JsonValue::object(std::move(entry)));
  }
  JsonObject outputs;
  for (const AnswerValue& v : answer.values) {
    JsonObject entry;
    entry.insert("value", v.value);
    entry.insert("unit", JsonValue::string(v.unit));
    outputs.insert(v.name, JsonValue::object(std::move(entry)));
  }
  JsonObject data;
  data.insert("inputs", JsonValue::object(std::move(inputs)));
  data.insert("outputs", JsonValue::object(std::move(outputs)));
  return JsonValue::object(std::move(data));
}

TEST(Explain, EveryTemplateFillsOnItsWorkedExample) {
  const EngineModel& model = geometry_model();
  const ModelDescriptor& descriptor = model_descriptor(served_models()[0]);
  std::size_t templates = 0;
  // Templates that name an optional input which the worked example leaves
  // out (the centre of the rotation and the dilation, the coefficient c of
  // the parabola) cannot be filled there; every other template fills.
  std::vector<std::string> unfilled;
  for (const Capability& capability : model.procedures) {
    SCOPED_TRACE(capability.key);
    const Explain* explain = find_explain(descriptor, capability.key);
    const CapData* cap = find_cap(descriptor, capability.key);
    if (explain == nullptr) continue;
    ASSERT_NE(cap, nullptr);
    std::vector<RequestInput> request;
    for (const InputSpec& spec : capability.inputs) {
      const auto found = cap->example.find(spec.symbol);
      if (found == cap->example.end()) continue;
      const ExampleValue& ex = found->second;
      const bool unit = !ex.unit.empty() && ex.unit != "1";
      request.push_back(figure_test::text_input(spec.symbol, unit ? ex.value + " " + ex.unit : ex.value));
    }
    const Answer answer = solve(model, capability.key, request, std::nullopt);
    ASSERT_EQ(answer.outcome, Outcome::Solved) << answer.message;
    const JsonValue data = explanation_data(*cap, capability, answer);
    for (const auto& [which, text] : {std::pair{"short", &explain->short_}, std::pair{"standard", &explain->standard}}) {
      if (!*text || (*text)->empty()) continue;
      ++templates;
      if (!fill_explanation(**text, data)) unfilled.push_back(capability.key + " " + which);
    }
  }
  EXPECT_GT(templates, 100u);
  EXPECT_EQ(unfilled, (std::vector<std::string>{"dilate_point short", "parabola_arc_length standard",
                                                "rotate_point short", "rotate_point standard"}));

  // The circle's short template, in full.
  const Explain* circle = find_explain(descriptor, "circle_measures");
  ASSERT_TRUE(circle && circle->short_);
  const Answer answer = solve(model, "circle_measures", {figure_test::text_input("radius", "3")}, std::nullopt);
  const JsonValue data = json(R"({"inputs": {"radius": {"value": 3, "unit": ""}}, "outputs": {}})");
  JsonValue full = data;
  for (const AnswerValue& v : answer.values) {
    JsonObject entry;
    entry.insert("value", v.value);
    entry.insert("unit", JsonValue::string(v.unit));
    full.as_object().find("outputs")->as_object().insert(v.name, JsonValue::object(std::move(entry)));
  }
  EXPECT_EQ(fill_explanation(*circle->short_, full),
            "Given a radius of 3, the circle has an area of 28.2743, a circumference of 18.8496, and a diameter "
            "of 6.");
}

}  // namespace
}  // namespace merido
