// Documented forms: slot candidates, the choice of slots, their confirmation
// by checks, matching questions, and the value comparisons. The fixture
// entries are written for the rule each test names; the geometry tests run
// over every form of the bundled model.
#include "engine/ask/forms.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ask/value_texts.hpp"
#include "geometry/model/model.hpp"
#include "tests/support/search_fixture.hpp"

namespace merido {
namespace {

using search_test::fixture_model;

JsonValue json(std::string_view text) { return MUST(json_parse(text)); }

// A model with a relation whose symbols have quantity kinds; plain forms do
// not look at the model.
const EngineModel& relation_model() {
  return fixture_model(R"({
    "kinds": {
      "number": {"dim": ["0","0","0","0","0","0","0","0"], "unit": "1"},
      "voltage": {"dim": ["1","2","-3","-1","0","0","0","0"], "unit": "V"},
      "current": {"dim": ["0","0","0","1","0","0","0","0"], "unit": "A"},
      "resistance": {"dim": ["1","2","-3","-2","0","0","0","0"], "unit": "ohm"},
      "temperature_difference": {"dim": ["0","0","0","0","1","0","0","0"], "unit": "K", "difference": true}
    },
    "relations": [
      {"key": "ohm", "name": "Ohm's law", "equation": "V = I R", "order": ["V", "I", "R"],
       "symbols": {"V": {"kind": "voltage"}, "I": {"kind": "current"}, "R": {"kind": "resistance"}},
       "forms": {}, "residual_terms": [], "residual_bounded": []},
      {"key": "warming", "name": "Warming", "equation": "dT = T2 - T1", "order": ["dT"],
       "symbols": {"dT": {"kind": "temperature_difference"}},
       "forms": {}, "residual_terms": [], "residual_bounded": []}
    ]})");
}

DocumentedForm read_form(std::string_view entry, const EngineModel& model = relation_model()) {
  std::optional<DocumentedForm> form = read_documented_form(json(entry), model);
  EXPECT_TRUE(form) << entry;
  return form ? std::move(*form) : DocumentedForm{};
}

// "name=slot@position" or "name=fixed:json" per input.
std::string describe(const DocumentedForm& form) {
  static const char* const kinds[] = {"Number", "Percent", "QuantityText", "Unit", "Element", "List", "ListText"};
  std::string out;
  for (const FormInput& input : form.inputs) {
    if (!out.empty()) out += " ";
    out += input.name + "=";
    if (const FormSlot* slot = input.slot()) {
      out += kinds[slot->reading.index()];
      if (const auto* n = std::get_if<SlotNumber>(&slot->reading); n && n->integer) out += "(integer)";
      if (const auto* e = std::get_if<SlotElement>(&slot->reading)) out += "[" + std::to_string(e->index) + "]";
      if (const auto* q = std::get_if<SlotQuantityText>(&slot->reading)) {
        out += "(" + q->unit + (q->negated ? ", negated" : "") + ")";
      }
      if (const auto* u = std::get_if<SlotUnit>(&slot->reading)) out += "(" + u->unit + ")";
      if (const auto* t = std::get_if<SlotListText>(&slot->reading); t && t->brackets) out += "(brackets)";
      out += "@" + std::to_string(slot->position);
    } else {
      out += "fixed:" + json_write(std::get<JsonValue>(input.value));
    }
  }
  return out;
}

// The inputs a question reads, as "name=json ...", or "no match".
std::string matched(const DocumentedForm& form, std::string_view question) {
  const TokenList all = tokenize_question(question);
  const TokenRange range = trim_question(all);
  const auto inputs = match_documented_form(form, clone_tokens(all, range.start, range.end));
  if (!inputs) return "no match";
  std::string out;
  for (const RequestInput& input : *inputs) {
    if (!out.empty()) out += " ";
    out += input.name + "=" + json_write(input_value_json(input.value));
  }
  return out;
}

TEST(DocumentedForm, SlotReadings) {
  // Number: the token is the value; checks confirm it.
  const DocumentedForm circle = read_form(R"({"q": "What is the area of a circle with radius 3?",
    "outcome": "SOLVED", "key": "circle", "inputs": {"radius": 3.0}, "target": "area",
    "checks": [{"q": "What is the area of a circle with radius 4?", "inputs": {"radius": 4.0}}]})");
  EXPECT_EQ(describe(circle), "radius=Number@6");
  EXPECT_EQ(circle.target, std::optional<std::string>("area"));
  EXPECT_EQ(matched(circle, "Find the area of a circle with radius 7."), "radius=7.0");

  // Percent: a number and "%"; the other number is a Number slot.
  const DocumentedForm share = read_form(R"({"q": "What is 20 % of 50?", "outcome": "SOLVED",
    "key": "share", "inputs": {"rate": 0.2, "base": 50.0},
    "checks": [{"q": "What is 30 % of 50?", "inputs": {"rate": 0.3, "base": 50.0}},
               {"q": "What is 20 % of 60?", "inputs": {"rate": 0.2, "base": 60.0}}]})");
  EXPECT_EQ(describe(share), "rate=Percent@0 base=Number@3");
  EXPECT_EQ(matched(share, "What is 15 % of 80?"), "rate=0.15 base=80.0");

  // Unit: the number in the unit after it, in SI; the unit's tokens then
  // match byte for byte.
  const DocumentedForm rod = read_form(R"({"q": "A rod of 30 cm.", "outcome": "SOLVED", "key": "rod",
    "inputs": {"length": 0.3}, "checks": [{"q": "A rod of 50 cm.", "inputs": {"length": 0.5}}]})");
  EXPECT_EQ(describe(rod), "length=Unit(cm)@3");
  EXPECT_EQ(rod.unit_flags, (std::vector<bool>{false, false, false, false, true}));
  EXPECT_EQ(matched(rod, "A rod of 45 cm."), "length=0.45");
  EXPECT_EQ(matched(rod, "A rod of 45 CM."), "no match");
  EXPECT_EQ(matched(rod, "A rod of 45 mm."), "no match");

  // QuantityText: a text value of a number and a unit.
  const DocumentedForm car = read_form(R"({"q": "A car travels 3 km in an hour.", "outcome": "SOLVED",
    "key": "car", "inputs": {"distance": "3 km"},
    "checks": [{"q": "A car travels 5 km in an hour.", "inputs": {"distance": "5 km"}}]})");
  EXPECT_EQ(describe(car), "distance=QuantityText(km)@3");
  EXPECT_EQ(matched(car, "A car travels 7.5 km in an hour."), "distance=\"7.5 km\"");

  // List and ListText: a group read as a list of the same depth, or its text.
  const DocumentedForm hull = read_form(R"({"q": "Hull of [[0,0],[1,0],[0,1]].", "outcome": "SOLVED",
    "key": "hull", "inputs": {"points": [[0, 0], [1, 0], [0, 1]]},
    "checks": [{"q": "Hull of [[0,0],[2,0],[0,2]].", "inputs": {"points": [[0, 0], [2, 0], [0, 2]]}}]})");
  EXPECT_EQ(describe(hull), "points=List@2");
  EXPECT_EQ(matched(hull, "Hull of [[0,0],[3,0],[0,3],[1,1]]."), "points=[[0,0],[3,0],[0,3],[1,1]]");
  EXPECT_EQ(matched(hull, "Hull of [0, 3, 1]."), "no match");
  const DocumentedForm sum = read_form(R"({"q": "Sum the list [1, 2, 3].", "outcome": "SOLVED",
    "key": "sum", "inputs": {"xs": "[1, 2, 3]", "ys": "[1, 2]"}})");
  EXPECT_EQ(describe(sum), "xs=ListText(brackets)@3 ys=fixed:\"[1, 2]\"");
  EXPECT_EQ(matched(sum, "Sum the list [ 4, 5 ]."), "xs=\"[ 4, 5 ]\" ys=\"[1, 2]\"");
  const DocumentedForm bare = read_form(R"({"q": "Sum the list (1, 2, 3).", "outcome": "SOLVED",
    "key": "sum", "inputs": {"xs": "1, 2, 3"}})");
  EXPECT_EQ(describe(bare), "xs=ListText@3");
  EXPECT_EQ(matched(bare, "Sum the list (4, 5)."), "xs=\"4, 5\"");
}

TEST(DocumentedForm, IntegerSlot) {
  const DocumentedForm polygon = read_form(R"({"q": "How many diagonals has a polygon with 10 sides?",
    "outcome": "SOLVED", "key": "diagonals", "inputs": {"n": 10},
    "checks": [{"q": "How many diagonals has a polygon with 12 sides?", "inputs": {"n": 12}}]})");
  EXPECT_EQ(describe(polygon), "n=Number(integer)@7");
  EXPECT_EQ(matched(polygon, "How many diagonals has a polygon with 10 sides?"), "n=10");
  EXPECT_EQ(matched(polygon, "How many diagonals has a polygon with 2.5 sides?"), "no match");
  EXPECT_EQ(matched(polygon, "How many diagonals has a polygon with 9000000000000000 sides?"), "n=9000000000000000");
  EXPECT_EQ(matched(polygon, "How many diagonals has a polygon with 10000000000000000 sides?"), "no match");
}

TEST(DocumentedForm, TheChoiceOfSlots) {
  // Two inputs of 10 on one token: both candidates conflict, neither is a slot.
  EXPECT_EQ(describe(read_form(R"({"q": "A square of side 10.", "outcome": "SOLVED", "key": "sq",
    "inputs": {"w": 10.0, "h": 10.0}})")),
            "w=fixed:10.0 h=fixed:10.0");
  // One input whose 10 is written twice.
  EXPECT_EQ(describe(read_form(R"({"q": "A square of side 10 and diagonal 10.", "outcome": "SOLVED",
    "key": "sq", "inputs": {"s": 10.0}})")),
            "s=fixed:10.0");
  // The 2 after "^" is neither a candidate nor a repeat.
  const DocumentedForm roots = read_form(R"({"q": "Find the roots of y = x^2 + 2.", "outcome": "SOLVED",
    "key": "roots", "inputs": {"c": 2.0},
    "checks": [{"q": "Find the roots of y = x^2 + 5.", "inputs": {"c": 5.0}}]})");
  EXPECT_EQ(describe(roots), "c=Number@8");
  EXPECT_EQ(matched(roots, "Find the roots of y = x^2 + 9."), "c=9.0");
  EXPECT_EQ(matched(roots, "Find the roots of y = x^3 + 9."), "no match");
  // A number with a power after it is no slot, even where a check changes
  // it: a question is never read as the number without its power.
  const DocumentedForm square = read_form(R"({"q": "A square of side 10^2.", "outcome": "SOLVED",
    "key": "sq", "inputs": {"s": 10.0},
    "checks": [{"q": "A square of side 20^2.", "inputs": {"s": 20.0}}]})");
  EXPECT_EQ(describe(square), "s=fixed:10.0");
  EXPECT_EQ(matched(square, "A square of side 3^2."), "no match");
  EXPECT_EQ(matched(square, "A square of side 10^2."), "s=10.0");
}

TEST(DocumentedForm, ChecksConfirmAndRefute) {
  const std::string q = R"("q": "Find the distance from (1, 2) to (3, 4).", "outcome": "SOLVED", "key": "d",
    "inputs": {"x1": 1, "y1": 2, "x2": 3, "y2": 4})";
  // Without "checks" the four Element candidates all stay.
  const DocumentedForm open = read_form("{" + q + "}");
  EXPECT_EQ(describe(open), "x1=Element[0]@2 y1=Element[1]@2 x2=Element[0]@4 y2=Element[1]@4");
  EXPECT_EQ(matched(open, "Find the distance from (5, 6) to (7, 8)."), "x1=5 y1=6 x2=7 y2=8");
  EXPECT_EQ(matched(open, "Find the distance from (5, 6, 1) to (7, 8)."), "no match");
  // "checks": [] keeps none: the question matches only as written.
  const DocumentedForm none = read_form("{" + q + R"(, "checks": []})");
  EXPECT_EQ(describe(none), "x1=fixed:1 y1=fixed:2 x2=fixed:3 y2=fixed:4");
  EXPECT_EQ(matched(none, "Find the distance from (1, 2) to (3, 4)."), "x1=1 y1=2 x2=3 y2=4");
  EXPECT_EQ(matched(none, "Find the distance from (1, 2) to (3, 5)."), "no match");
  // A check that changes one coordinate touches a position with two slots
  // and one changed name: it refutes both; a constant changed where no slot
  // sits ("distance" for "length") does nothing.
  const DocumentedForm refuted = read_form("{" + q + R"(, "checks": [
    {"q": "Find the distance from (9, 2) to (3, 4).", "inputs": {"x1": 9, "y1": 2, "x2": 3, "y2": 4}},
    {"q": "Find the distance from (1, 2) to (3, 9).", "inputs": {"x1": 1, "y1": 2, "x2": 3, "y2": 9}},
    {"q": "Find the length from (1, 2) to (3, 4).", "inputs": {"x1": 1, "y1": 2, "x2": 3, "y2": 4}}]})");
  EXPECT_EQ(describe(refuted), "x1=fixed:1 y1=fixed:2 x2=fixed:3 y2=fixed:4");
  // A check that changes both coordinates of the first group confirms them.
  const DocumentedForm confirmed = read_form("{" + q + R"(, "checks": [
    {"q": "Find the distance from (5, 6) to (3, 4).", "inputs": {"x1": 5, "y1": 6, "x2": 3, "y2": 4}}]})");
  EXPECT_EQ(describe(confirmed), "x1=Element[0]@2 y1=Element[1]@2 x2=fixed:3 y2=fixed:4");
  EXPECT_EQ(matched(confirmed, "Find the distance from (7, 8) to (3, 4)."), "x1=7 y1=8 x2=3 y2=4");
  EXPECT_EQ(matched(confirmed, "Find the distance from (7, 8) to (3, 5)."), "no match");
  // A check whose value the slot does not read refutes it.
  const DocumentedForm wrong = read_form(R"({"q": "A circle with radius 3.", "outcome": "SOLVED",
    "key": "c", "inputs": {"radius": 3.0},
    "checks": [{"q": "A circle with radius 4.", "inputs": {"radius": 5.0}}]})");
  EXPECT_EQ(describe(wrong), "radius=fixed:3.0");
}

TEST(DocumentedForm, LiteralMatching) {
  // AB is a case-sensitive word (shorter than 3 characters); Circle is not.
  const DocumentedForm segment = read_form(R"({"q": "Find the length of segment AB.", "outcome": "NEEDS_INPUT"})");
  EXPECT_EQ(matched(segment, "Find the length of segment AB."), "");
  EXPECT_EQ(matched(segment, "Find the length of segment ab."), "no match");
  const DocumentedForm circle = read_form(R"({"q": "Circle area please", "outcome": "OUT_OF_SCOPE"})");
  EXPECT_EQ(matched(circle, "circle area please"), "");
  // A capital after the first character makes a word case-sensitive.
  const DocumentedForm name = read_form(R"({"q": "Ask McKay now", "outcome": "OUT_OF_SCOPE"})");
  EXPECT_EQ(matched(name, "ask mckay now"), "no match");
  // Two groups whose texts differ only in white space.
  const DocumentedForm sort = read_form(R"({"q": "Sort [3,1,2] please", "outcome": "OUT_OF_SCOPE"})");
  EXPECT_EQ(matched(sort, "Sort [3, 1, 2] please"), "");
  EXPECT_EQ(matched(sort, "Sort [3, 1, 2] please now"), "no match");
  EXPECT_EQ(matched(sort, "Sort please"), "no match");
}

TEST(DocumentedForm, EntriesThatReadAndThatDoNot) {
  const EngineModel& model = relation_model();
  // Another outcome keeps no key and no inputs, even when the entry has them.
  const DocumentedForm needs = read_form(R"({"q": "Find the area of a circle.", "outcome": "NEEDS_INPUT",
    "key": "circle", "inputs": {"r": 1}, "target": "area"})");
  EXPECT_EQ(needs.outcome, StatedOutcome(Outcome::NeedsInput));
  EXPECT_EQ(needs.key, "");
  EXPECT_TRUE(needs.inputs.empty());
  EXPECT_FALSE(needs.target);
  // No outcome reads as the empty text; an outcome outside the engine's codes
  // is kept as written, so that two such forms can disagree.
  EXPECT_EQ(read_form(R"({"q": "Hello"})").outcome, StatedOutcome(std::string()));
  EXPECT_EQ(read_form(R"({"q": "Hello", "outcome": 7})").outcome, StatedOutcome(std::string()));
  EXPECT_EQ(read_form(R"({"q": "Hello", "outcome": "MAYBE"})").outcome, StatedOutcome(std::string("MAYBE")));
  EXPECT_EQ(read_form(R"({"q": "Hello", "outcome": "OUT_OF_SCOPE"})").outcome, StatedOutcome(Outcome::OutOfScope));
  for (const char* entry : {R"({"outcome": "SOLVED"})", R"({"q": 5, "outcome": "NEEDS_INPUT"})",
                            R"({"q": "x", "outcome": "SOLVED", "inputs": {}})",
                            R"({"q": "x", "outcome": "SOLVED", "key": "", "inputs": {}})",
                            R"({"q": "x", "outcome": "SOLVED", "key": "k", "inputs": [1]})", R"([1])"}) {
    EXPECT_FALSE(read_documented_form(json(entry), model)) << entry;
  }
  // A target that is not a text reads as none.
  EXPECT_FALSE(read_form(R"({"q": "x", "outcome": "SOLVED", "key": "k", "inputs": {}, "target": 3})").target);
}

TEST(DocumentedForm, RelationFormsReadQuantities) {
  const DocumentedForm ohm = read_form(R"({"q": "What current flows through 5 ohm at 10 V?",
    "outcome": "SOLVED", "key": "ohm", "inputs": {"R": {"si": 5}, "V": {"si": 10000}, "I": {"si": 2}},
    "checks": [{"q": "What current flows through 6 ohm at 10 V?", "inputs": {"R": {"si": 6}, "V": {"si": 10000}, "I": {"si": 2}}}]})");
  // V's 10 V is not 10000 V: no candidate, and with no slot it is fixed to
  // its SI number; R is confirmed by the check.
  EXPECT_EQ(describe(ohm), "R=QuantityText(ohm)@4 V=fixed:10000 I=fixed:2");
  EXPECT_EQ(matched(ohm, "What current flows through 8 ohm at 10 V?"), "R=\"8 ohm\" V=10000 I=2");
  // A negated quantity: the token 3 for an SI value of -3.
  const DocumentedForm cooling = read_form(R"({"q": "It cooled by 3 K.", "outcome": "SOLVED",
    "key": "warming", "inputs": {"dT": {"si": -3}}})");
  EXPECT_EQ(describe(cooling), "dT=QuantityText(K, negated)@3");
  EXPECT_EQ(matched(cooling, "It cooled by 4.5 K."), "dT=\"-4.5 K\"");
  EXPECT_EQ(matched(cooling, "It cooled by -4.5 K."), "dT=\"4.5 K\"");
  // A fixed relation value without a finite "si" drops the entry.
  EXPECT_FALSE(read_documented_form(
      json(R"({"q": "Warming", "outcome": "SOLVED", "key": "warming", "inputs": {"dT": 3}})"), relation_model()));
}

TEST(FormValuesEqual, Kinds) {
  struct Case {
    const char* actual;
    const char* expected;
    bool si;
    bool equal;
  } cases[] = {
      {"2", "2.0000001", false, true},          // within 1e-6
      {"2", "2.00001", false, false},
      {"\"[1, 2]\"", "\"1, 2\"", false, true},  // texts read as lists, wrapped if needed
      {"\"(1, 2)\"", "[1, 2.0000001]", false, true},
      {"[1, 2]", "\"[1, 3]\"", false, false},
      {"\"3 cm\"", "\"3.0000000001 cm\"", false, true},  // token by token, numbers within 1e-9
      {"\"3 cm\"", "\"3 mm\"", false, false},
      {"\"cube\"", "\"cube\"", false, true},
      {"[[1, 2], [3]]", "[[1, 2], [3.0]]", false, true},
      {"[1]", "[1, 2]", false, false},
      {"true", "true", false, true},
      {"2", "\"2\"", false, false},  // a number and a text: exact JSON equality
      {"{\"si\": 5}", "{\"si\": 5.000001}", true, true},
      {"{\"si\": 5}", "{\"si\": 5.1}", true, false},
      {"5", "{\"si\": 5}", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(form_values_equal(json(c.actual), json(c.expected), c.si), c.equal)
        << c.actual << " vs " << c.expected;
  }
  // The agreement of two readings is exact: 2 and 2.0 differ.
  EXPECT_FALSE(json_exactly_equal(json("2"), json("2.0")));
  EXPECT_TRUE(json_exactly_equal(json(R"({"a": 1, "b": [2]})"), json(R"({"b": [2], "a": 1})")));
}

// ---- the geometry model's forms ----

struct GeometryForm {
  const JsonValue* entry;
  DocumentedForm form;
};

std::vector<GeometryForm> geometry_forms() {
  const EngineModel& model = geometry_model();
  std::vector<GeometryForm> forms;
  for (const JsonValue& entry : model.forms) {
    std::optional<DocumentedForm> form = read_documented_form(entry, model);
    EXPECT_TRUE(form) << json_write(entry);
    if (form) forms.push_back({&entry, std::move(*form)});
  }
  return forms;
}

TokenList trimmed(std::string_view text) {
  const TokenList all = tokenize_question(text);
  const TokenRange range = trim_question(all);
  return clone_tokens(all, range.start, range.end);
}

// Whether `read` gives each value of `inputs`, in the form's order.
void expect_reads(const std::vector<RequestInput>& read, const JsonObject& inputs, const std::string& question) {
  ASSERT_EQ(read.size(), inputs.size()) << question;
  std::size_t k = 0;
  for (const auto& [name, value] : inputs) {
    EXPECT_EQ(read[k].name, name) << question;
    EXPECT_TRUE(form_values_equal(input_value_json(read[k].value), value, false))
        << question << ": " << name << " read " << json_write(input_value_json(read[k].value)) << ", pack "
        << json_write(value);
    ++k;
  }
}

TEST(GeometryForms, EverySolvedFormReadsItsOwnQuestionAndChecks) {
  std::size_t solved = 0;
  std::size_t keyless = 0;
  std::size_t checks_read = 0;
  for (const GeometryForm& g : geometry_forms()) {
    const std::string question = g.entry->get("q")->as_string();
    if (!is_outcome(g.form.outcome, Outcome::Solved)) {
      ++keyless;
      EXPECT_EQ(g.form.key, "") << question;
      EXPECT_TRUE(g.form.inputs.empty()) << question;
      EXPECT_TRUE(match_documented_form(g.form, trimmed(question))) << question;
      continue;
    }
    ++solved;
    const auto read = match_documented_form(g.form, trimmed(question));
    ASSERT_TRUE(read) << question;
    expect_reads(*read, g.entry->get("inputs")->as_object(), question);

    // A check that differs in one position that holds a slot reads the
    // check's own inputs.
    const JsonValue* checks = g.entry->get("checks");
    if (checks == nullptr) continue;
    for (const JsonValue& check : checks->as_array()) {
      const std::string check_q = check.get("q")->as_string();
      const TokenList tokens = trimmed(check_q);
      if (tokens.size() != g.form.tokens.size()) continue;
      std::vector<std::size_t> differing;
      for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].raw != g.form.tokens[k].raw) differing.push_back(k);
      }
      if (differing.size() != 1) continue;
      const bool slotted = std::any_of(g.form.inputs.begin(), g.form.inputs.end(), [&](const FormInput& input) {
        return input.slot() && input.slot()->position == differing[0];
      });
      if (!slotted) continue;
      const auto check_read = match_documented_form(g.form, tokens);
      ASSERT_TRUE(check_read) << check_q;
      expect_reads(*check_read, check.get("inputs")->as_object(), check_q);
      ++checks_read;
    }
  }
  EXPECT_EQ(solved, 166u);
  EXPECT_EQ(keyless, 62u);
  EXPECT_GT(checks_read, 0u);
  // The reader's forms keep them all, in the model's order.
  const auto forms = documented_forms(geometry_model());
  ASSERT_EQ(forms->size(), 228u);
  EXPECT_EQ(forms->front().tokens.size(), geometry_forms().front().form.tokens.size());
}

TEST(DocumentedForms, FormsThatReadInOrderFromTheCache) {
  // An entry without a text "q" is left out; the others stay in order.
  const EngineModel& model = fixture_model(R"({"kinds": {}, "relations": [], "forms": [
    {"q": "Find the area of a circle.", "outcome": "NEEDS_INPUT"},
    {"outcome": "SOLVED"},
    {"q": "Area of a circle of radius 2", "outcome": "SOLVED", "key": "c", "inputs": {"r": 2}}]})");
  const auto forms = documented_forms(model);
  ASSERT_EQ(forms->size(), 2u);
  EXPECT_EQ((*forms)[0].outcome, StatedOutcome(Outcome::NeedsInput));
  EXPECT_EQ((*forms)[1].key, "c");
  // A second call is served from the cache: the same list, not a copy.
  EXPECT_EQ(documented_forms(model), forms);
}

TEST(GeometryForms, CubeCircumradiusAndIcosahedron) {
  const EngineModel& model = geometry_model();
  const auto find_form = [&](std::string_view q) {
    for (const JsonValue& entry : model.forms) {
      if (entry.get("q")->as_string() == q) return *read_documented_form(entry, model);
    }
    ADD_FAILURE() << q;
    return DocumentedForm{};
  };
  const DocumentedForm cube = find_form("What is the circumradius of a cube with edge 2?");
  EXPECT_EQ(describe(cube), "edge=Number@6 solid=fixed:\"cube\"");
  EXPECT_EQ(matched(cube, "What is the circumradius of a cube with edge 5?"), "edge=5.0 solid=\"cube\"");
  EXPECT_EQ(matched(cube, "What is the circumradius of a sphere with edge 5?"), "no match");
  // An empty checks list: only its own wording.
  const DocumentedForm icosahedron = find_form("Find the volume and surface area of a regular icosahedron with edge 2.");
  EXPECT_EQ(matched(icosahedron, "Find the volume and surface area of a regular icosahedron with edge 2."),
            "edge=2.0 solid=\"icosahedron\"");
  EXPECT_EQ(matched(icosahedron, "Find the volume and surface area of a regular icosahedron with edge 3."),
            "no match");
}

}  // namespace
}  // namespace merido
