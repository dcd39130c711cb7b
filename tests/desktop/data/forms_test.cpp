/*
 * Tests capability_form, which turns a model's relation or procedure into a form of input fields,
 * and kind_default_unit. Some tests read the built-in geometry model by key alone. Others load the
 * small JSON pack kFormPack through load_model_pack and pair it with a hand-built ModelDescriptor
 * page. Together they check how fields get their labels, units, kinds and required flags, how a
 * page's worked example and target fill them, and how units fall back to the kinds map.
 */
#include "desktop/data/forms.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/model/model.hpp"

namespace merido {
namespace {

// One field as a row: the worked example's values are checked separately.
struct FieldRow {
  // Members are in the same order as the brace rows in each test, so an aggregate row lists name,
  // label and default unit first, then kind, value, unit and the required flag.
  std::string name, label, default_unit;
  InputType kind;
  std::string value, unit;
  bool required;
};

// Compares the form's fields with the rows by position, so field order is checked as well as
// content.
void expect_fields(const CapabilityForm& form, const std::vector<FieldRow>& rows) {
  // Stops the test on a size mismatch, so every index i below is in range for form.fields.
  ASSERT_EQ(form.fields.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const FormField& f = form.fields[i];
    const FieldRow& r = rows[i];
    // Tags any failure below with the row's name, so the failing field can be identified.
    SCOPED_TRACE(r.name);
    EXPECT_EQ(f.name, r.name);
    EXPECT_EQ(f.label, r.label);
    EXPECT_EQ(f.default_unit, r.default_unit);
    EXPECT_EQ(f.kind, r.kind);
    EXPECT_EQ(f.value, r.value);
    EXPECT_EQ(f.unit, r.unit);
    EXPECT_EQ(f.required, r.required);
    // As built, the worked example is what the fields hold.
    EXPECT_EQ(f.example_value, f.value);
    EXPECT_EQ(f.example_unit, f.unit);
  }
}

// Looking up by key alone gives the built-in data under model "geometry": no target and no
// formula. The optional cx and cy start empty but still carry the unit "1".
TEST(CapabilityForm, DilatePointOnTheBuiltInData) {
  const std::optional<CapabilityForm> form = capability_form("dilate_point");
  ASSERT_TRUE(form.has_value());
  EXPECT_EQ(form->key, "dilate_point");
  EXPECT_EQ(form->model, "geometry");
  EXPECT_FALSE(form->target.has_value());
  EXPECT_FALSE(form->example_target.has_value());
  EXPECT_FALSE(form->formula);
  // The worked example's table.
  expect_fields(*form, {
                           {"px", "x of the point", "1", InputType::Number, "2", "1", true},
                           {"py", "y of the point", "1", InputType::Number, "3", "1", true},
                           {"k", "scale factor (negative: through the centre)", "1", InputType::Number, "3", "1", true},
                           {"cx", "x of the centre (default 0)", "1", InputType::Number, "", "1", false},
                           {"cy", "y of the centre (default 0)", "1", InputType::Number, "", "1", false},
                       });
  // Only Choice fields carry choices; every field here is a Number.
  for (const FormField& f : form->fields) EXPECT_TRUE(f.choices.empty()) << f.name;
}

TEST(CapabilityForm, PlatonicSolidHasAChoiceWithoutUnit) {
  const std::optional<CapabilityForm> form = capability_form("platonic_solid");
  ASSERT_TRUE(form.has_value());
  // A Choice field comes first, then a Number field.
  ASSERT_EQ(form->fields.size(), 2u);
  const FormField& solid = form->fields[0];
  EXPECT_EQ(solid.name, "solid");
  EXPECT_EQ(solid.kind, InputType::Choice);
  EXPECT_EQ(solid.choices, (std::vector<std::string>{"tetrahedron", "cube", "octahedron", "dodecahedron", "icosahedron"}));
  EXPECT_EQ(solid.value, "cube");
  // Its quantity kind "text" is not in the geometry kinds map.
  EXPECT_EQ(solid.default_unit, "");
  EXPECT_EQ(solid.unit, "");
  const FormField& edge = form->fields[1];
  EXPECT_EQ(edge.name, "edge");
  EXPECT_EQ(edge.kind, InputType::Number);
  EXPECT_EQ(edge.value, "2");
  EXPECT_EQ(edge.unit, "1");
}

// Walks every built-in procedure and checks that the field names match the procedure's input
// symbols, in the same order.
TEST(CapabilityForm, EveryGeometryProcedureInPackOrder) {
  const EngineModel& model = geometry_model();
  // This pins the size of the built-in pack; adding or removing a procedure means updating this
  // count.
  ASSERT_EQ(model.procedures.size(), 76u);
  for (const Capability& procedure : model.procedures) {
    SCOPED_TRACE(procedure.key);
    const std::optional<CapabilityForm> form = capability_form(procedure.key);
    ASSERT_TRUE(form.has_value());
    EXPECT_FALSE(form->formula);
    EXPECT_FALSE(form->target.has_value());
    std::vector<std::string> names, symbols;
    for (const FormField& f : form->fields) {
      names.push_back(f.name);
      // No field of the built-in data is left without a unit when its kind
      // has one, whatever the example's unit text is.
      if (!f.default_unit.empty()) {
        EXPECT_FALSE(f.unit.empty()) << f.name;
      }
    }
    for (const InputSpec& spec : procedure.inputs) symbols.push_back(spec.symbol);
    EXPECT_EQ(names, symbols);
  }
}

// Finds "c" by name rather than by position, so the test does not depend on where c sits among the
// inputs.
TEST(CapabilityForm, AnOptionalInputMissingFromTheExampleStartsEmpty) {
  const std::optional<CapabilityForm> form = capability_form("parabola_arc_length");
  ASSERT_TRUE(form.has_value());
  const FormField* c = nullptr;
  for (const FormField& f : form->fields) {
    if (f.name == "c") c = &f;
  }
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->value, "");
  EXPECT_EQ(c->unit, "1");
  EXPECT_FALSE(c->required);
}

TEST(CapabilityForm, AnUnknownKeyHasNoForm) {
  EXPECT_FALSE(capability_form("no_such_capability").has_value());
  // The empty key and a key differing only in case both fail, so the lookup is exact and
  // case-sensitive.
  EXPECT_FALSE(capability_form("").has_value());
  EXPECT_FALSE(capability_form("Dilate_point").has_value());
}

// A model with one relation and two procedures; "both" is a relation and a
// procedure at once.
constexpr std::string_view kFormPack = R"({
  "kinds": {"number": {"dim": ["0","0","0","0","0","0","0","0"], "unit": "1"},
            "length": {"dim": ["0","1","0","0","0","0","0","0"], "unit": "m"},
            "temperature_difference": {"dim": ["0","0","0","0","1","0","0","0"], "unit": "K", "difference": true}},
  "relations": [
    {"key": "both", "name": "Both", "equation": "a = b + c", "lhs": "a", "order": ["a", "b", "c"],
     "symbols": {"a": {"kind": "length", "desc": "the total"},
                 "b": {"kind": "temperature_difference"},
                 "c": {"kind": "length", "default": {"value": 2, "unit": "m"}}},
     "forms": {}, "residual_terms": [], "residual_bounded": []}
  ],
  "procedures": [
    {"key": "both", "name": "Both as a procedure", "inputs": [{"symbol": "z", "kind": "number"}], "outputs": []},
    {"key": "plain", "name": "Plain", "inputs": [
      {"symbol": "p", "kind": "length", "meaning": "a length", "type": ""},
      {"symbol": "q", "kind": "mass", "meaning": "", "type": "integer", "required": false},
      {"symbol": "r", "kind": "number", "type": "vector"}], "outputs": []}
  ]
})";

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
// void; the message carries the loader's error text.
EngineModel form_model() {
  auto loaded = load_model_pack(kFormPack);
  EXPECT_FALSE(loaded.is_error()) << loaded.error().text;
  return loaded.release_value();
}

// Builds a descriptor holding a single page under the given key.
ModelDescriptor descriptor_with(std::string key, CapData page) {
  ModelDescriptor descriptor;
  descriptor.caps.emplace(std::move(key), std::move(page));
  return descriptor;
}

// With an empty descriptor, the model name passed in ("fixture") comes back unchanged as
// form->model.
TEST(CapabilityForm, ARelationWinsOverAProcedureOfTheSameKey) {
  const EngineModel model = form_model();
  const std::optional<CapabilityForm> form = capability_form(model, ModelDescriptor{}, "fixture", "both");
  ASSERT_TRUE(form.has_value());
  EXPECT_TRUE(form->formula);
  EXPECT_EQ(form->model, "fixture");
  // Without a descriptor page: no example, the target is the relation's lhs;
  // a symbol without desc is labelled with its kind, underscores as spaces.
  EXPECT_EQ(form->target, "a");
  EXPECT_EQ(form->example_target, "a");
  // a takes its label from desc. b has no desc, so its kind name gives "temperature difference". c
  // has a default, so it is not required, yet its value stays empty because there is no example.
  expect_fields(*form, {
                           {"a", "the total", "m", InputType::Number, "", "m", true},
                           {"b", "temperature difference", "K", InputType::Number, "", "K", true},
                           {"c", "length", "m", InputType::Number, "", "m", false},
                       });
}

// Checks four page targets. "c" names a symbol and is kept. "x" names no symbol and falls back to
// the lhs "a". A missing target also gives "a". "A" differs only in case and gives "a" as well.
TEST(CapabilityForm, ARelationTargetMustNameOneOfItsSymbols) {
  const EngineModel model = form_model();
  const struct {
    std::optional<std::string> page_target;
    std::string target;
  } cases[] = {{"c", "c"}, {"x", "a"}, {std::nullopt, "a"}, {"A", "a"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page_target.value_or("(none)"));
    CapData page;
    page.target = c.page_target;
    const auto form = capability_form(model, descriptor_with("both", page), "fixture", "both");
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(form->target, c.target);
    EXPECT_EQ(form->example_target, c.target);
  }
}

// p's example unit "cm" replaces its default "m". q's kind "mass" is not in the pack's kinds map,
// so q has no default unit. r has no example, so it is empty but keeps "1".
TEST(CapabilityForm, TheWorkedExampleFillsTheNamedInputsOnly) {
  const EngineModel model = form_model();
  CapData page;
  page.example.emplace("p", ExampleValue{"3", "cm"});
  page.example.emplace("q", ExampleValue{"4", ""});
  page.example.emplace("zz", ExampleValue{"9", "m"});  // no such input: never read
  const auto form = capability_form(model, descriptor_with("plain", page), "fixture", "plain");
  ASSERT_TRUE(form.has_value());
  EXPECT_FALSE(form->formula);
  EXPECT_FALSE(form->target.has_value());
  // An empty type reads as "number"; a kind missing from the map has no
  // default unit, so an example without unit leaves the unit empty.
  expect_fields(*form, {
                           {"p", "a length", "m", InputType::Number, "3", "cm", true},
                           {"q", "", "", InputType::Integer, "4", "", false},
                           {"r", "", "1", InputType::Vector, "", "1", true},
                       });
}

// The page exists, but the engine model has no relation or procedure keyed "described", so no form
// is built.
TEST(CapabilityForm, ADescriptorPageWithoutEngineCapabilityHasNoForm) {
  const EngineModel model = form_model();
  CapData page;
  page.name = "Only described";
  EXPECT_FALSE(capability_form(model, descriptor_with("described", page), "fixture", "described").has_value());
}

// A kind missing from the model's kinds map, such as "text", yields an empty unit rather than a
// failure.
TEST(KindDefaultUnit, TheKindsMapUnitOrNothing) {
  const EngineModel model = form_model();
  EXPECT_EQ(kind_default_unit(model, "number"), "1");
  EXPECT_EQ(kind_default_unit(model, "length"), "m");
  EXPECT_EQ(kind_default_unit(model, "text"), "");
  // The geometry model's "number" kind also maps to "1", matching the fields checked earlier.
  EXPECT_EQ(kind_default_unit(geometry_model(), "number"), "1");
}

}  // namespace
}  // namespace merido
