/*
 * These tests check the model-pack loader. JSON text goes through load_model_pack and comes out as
 * an EngineModel or an error text. They check what each member becomes, which wrongly typed
 * members fall back to defaults, and which message wins when a pack holds several faults. The
 * builder helpers wrap a fragment in the two required keys, so each test writes only the part it
 * checks. Later tests check that lookup by key through the procedure index agrees with a search in
 * pack order, that input type texts round-trip, and that current_model loads once per process,
 * keeps the first source's dispatcher and stops the process on a bad pack.
 */
#include "engine/core/pack.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace merido {
namespace {

// Expects a successful load. gtest evaluates the streamed message only when the expectation fails,
// so error() is read only when there is an error.
EngineModel load_ok(std::string_view text) {
  auto loaded = load_model_pack(text);
  EXPECT_FALSE(loaded.is_error()) << text << "\n  -> " << loaded.error().text;
  // A failed load gives a default EngineModel, so the caller's later checks fail as ordinary
  // expectations instead of reading a value that is not there.
  return loaded.is_error() ? EngineModel{} : loaded.release_value();
}

// Returns the loader's message, or the marker "(loaded)", so that comparing a pack that loads
// against an expected message fails visibly.
std::string load_error(std::string_view text) {
  auto loaded = load_model_pack(text);
  return loaded.is_error() ? loaded.error().text : std::string("(loaded)");
}

// A pack with the two required keys around the given members.
std::string pack_with(std::string_view members) {
  // For example, pack_with("") gives {"kinds": {}, "relations": []}. Members passed as
  // "relations": [...] come after the empty list, and relation_pack relies on a repeated top-level
  // key taking the later value.
  return std::string(R"({"kinds": {}, "relations": [])") + (members.empty() ? "" : ", ") +
         std::string(members) + "}";
}

// A pack with one procedure object.
std::string procedure_pack(std::string_view procedure) {
  // The text may hold several comma-separated objects, as the key-lookup test passes seven of
  // them.
  return pack_with(std::string(R"("procedures": [)") + std::string(procedure) + "]");
}

// A relation object with every required member; `extra` members follow, and a
// key met again takes the later value, so `extra` overrides the defaults.
std::string relation(std::string_view extra) {
  return std::string(R"({"key": "rel", "symbols": {"x": {}}, "order": ["x"],
            "forms": {"x": [{"form": {"s": "x"}, "terms": [], "bounded_terms": []}]},
            "residual_terms": [], "residual_bounded": [])") +
         (extra.empty() ? "" : ", ") + std::string(extra) + "}";
}

// The relations list given here follows the empty one from pack_with, so it is the one that is
// read.
std::string relation_pack(std::string_view extra) {
  return pack_with(std::string(R"("relations": [)") + relation(extra) + "]");
}

// With only the two required keys, every optional field stays empty, terms stays JSON null and no
// dispatcher is set, because nothing but load_model_pack ran.
TEST(Pack, MinimalPack) {
  const EngineModel m = load_ok(R"({"kinds": {}, "relations": []})");
  EXPECT_TRUE(m.procedures.empty() && m.relations.empty() && m.kinds.empty() && m.labels.empty());
  EXPECT_TRUE(m.model.empty() && m.distribution.empty() && m.version.empty());
  EXPECT_TRUE(m.terms.is_null());
  EXPECT_TRUE(m.forms.empty());
  EXPECT_TRUE(m.dispatcher == nullptr);
}

TEST(Pack, TopLevelFields) {
  // Only labels whose value is a list of exactly two items are kept, so "three", "one" and "text"
  // are dropped. A non-string item becomes "", as in "odd". "forms" keeps every JSON value as it
  // is, and the unknown "skipped" member is ignored.
  const EngineModel m = load_ok(pack_with(R"(
      "model": "geometry", "distribution": "geometry-merido", "version": "1.0.3",
      "terms": {"context": {}, "sign": []}, "forms": [{"q": "a?"}, 3, "x"], "skipped": [],
      "labels": {"r": ["length", "radius"], "odd": [1, "role"], "three": ["a", "b", "c"],
                 "one": ["a"], "text": "ab"})"));
  EXPECT_EQ(m.model, "geometry");
  EXPECT_EQ(m.distribution, "geometry-merido");
  EXPECT_EQ(m.version, "1.0.3");
  EXPECT_EQ(json_write(m.terms), R"({"context":{},"sign":[]})");
  ASSERT_EQ(m.forms.size(), 3u);
  EXPECT_EQ(json_write(m.forms[0]), R"({"q":"a?"})");
  ASSERT_EQ(m.labels.size(), 2u);
  EXPECT_EQ(m.labels.at("r"), (std::pair<std::string, std::string>{"length", "radius"}));
  EXPECT_EQ(m.labels.at("odd"), (std::pair<std::string, std::string>{"", "role"}));

  // Wrong types where a default exists are not failures.
  const EngineModel w = load_ok(pack_with(
      R"("model": 1, "version": null, "forms": {}, "labels": [], "procedures": {}, "terms": 0)"));
  EXPECT_TRUE(w.model.empty() && w.version.empty() && w.forms.empty() && w.labels.empty());
  EXPECT_TRUE(w.procedures.empty());
  // terms keeps whatever JSON it was given, even a bare number.
  EXPECT_EQ(json_write(w.terms), "0");
}

TEST(Pack, Kinds) {
  // Each dim text is a rational or a decimal for one base dimension, in the order mass, length,
  // time and so on. Non-string entries are skipped, so the next text takes the free slot. The
  // repeated key "twice" keeps its later object.
  const EngineModel m = load_ok(R"({"relations": [], "kinds": {
      "number": {"dim": ["0","0","0","0","0","0","0","0"], "unit": "1", "difference": false},
      "length": {"dim": ["0", "1"], "unit": "m"},
      "odd": {"dim": [1, "2", true], "difference": true},
      "half": {"dim": ["1/2", "-3/6", ".5", "0", "0", "0", "0", "0", "x"], "unit": 5},
      "bare": {},
      "twice": {"unit": "a"}, "twice": {"unit": "b"}}})");
  // The count is six because "twice" counts once: number, length, odd, half, bare and twice.
  ASSERT_EQ(m.kinds.size(), 6u);
  const QuantityKind& number = m.kinds.at("number");
  EXPECT_EQ(number.name, "number");
  EXPECT_EQ(number.unit, "1");
  EXPECT_TRUE(is_dimensionless(number.dimension));
  EXPECT_FALSE(number.difference);
  EXPECT_EQ(m.kinds.at("length").dimension[BaseDimension::length], (Rational{1, 1}));
  EXPECT_EQ(m.kinds.at("length").dimension[BaseDimension::mass], (Rational{0, 1}));
  const QuantityKind& odd = m.kinds.at("odd");  // the number is skipped: "2" is the mass exponent
  EXPECT_EQ(odd.dimension[BaseDimension::mass], (Rational{2, 1}));
  EXPECT_EQ(odd.dimension[BaseDimension::length], (Rational{0, 1}));
  EXPECT_TRUE(odd.difference);
  const QuantityKind& half = m.kinds.at("half");  // texts beyond the eighth are not read
  EXPECT_EQ(half.dimension[BaseDimension::mass], (Rational{1, 2}));
  // "-3/6" is stored reduced as -1/2, and ".5" in the time slot reads as 1/2.
  EXPECT_EQ(half.dimension[BaseDimension::length], (Rational{-1, 2}));
  EXPECT_EQ(half.dimension[BaseDimension::time], (Rational{1, 2}));
  // A unit that is not a string reads as empty.
  EXPECT_EQ(half.unit, "");
  EXPECT_TRUE(is_dimensionless(m.kinds.at("bare").dimension));
  EXPECT_EQ(m.kinds.at("twice").unit, "b");
}

// Each row fails at one step; where two faults are present the earlier step's
// message wins.
TEST(Pack, LoaderMessagesInStepOrder) {
  // Each row pairs a pack text with the exact message the loader must return for it.
  struct Row {
    std::string pack;
    std::string message;
  };
  // "expr" must be an object; the number 2 fails the expression reader, which gives the
  // procedure's message in the rows below.
  const std::string bad_procedure = R"("procedures": [{"outputs": [{"expr": 2}]}])";
  // A kinds or relations member of the wrong type counts as absent, and a top-level list has no
  // kinds. A relation that is not an object is read as empty, so it fails first on its symbols.
  const Row rows[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"relations": []})", "no kinds"},
      {R"({"kinds": {}})", "no relations"},
      {R"({"kinds": [], "relations": []})", "no kinds"},
      {R"({"kinds": {}, "relations": {}})", "no relations"},
      {"[]", "no kinds"},
      // The kinds are read before the relations are looked at.
      {R"({"kinds": {"k": {"dim": ["1", "x"]}}})", "bad dimension of k"},
      {R"({"kinds": {"k": {"dim": ["1", "x"]}}, "relations": [{}]})", "bad dimension of k"},
      {R"({"kinds": {}, "relations": [{}]})", "no symbols"},
      {R"({"kinds": {}, "relations": [3]})", "no symbols"},
      // Symbols before forms.
      {R"({"kinds": {}, "relations": [{"symbols": {}}]})", "no forms"},
      {R"({"kinds": {}, "relations": [{"symbols": {}, "forms": {"x": {}}}]})", "bad forms"},
      {R"({"kinds": {}, "relations": [{"symbols": {}, "forms": {}}]})", "expected a list"},
      {relation_pack(R"("residual_bounded": 1)"), "expected a list"},
      {relation_pack(R"("residual_terms": [{"n": "1"}])"), "bad number"},
      // A relation's failure comes before any procedure's.
      {pack_with(std::string(R"("relations": [{}], )") + bad_procedure), "no symbols"},
      {pack_with(bad_procedure), "an expression node must be an object"},
      // Procedure fields in the order inputs, outputs, conditions, equations.
      {procedure_pack(R"({"equations": [{"rhs": {"n": 1}}], "conditions": [{}]})"),
       "an expression node must be an object"},
      {procedure_pack(R"({"equations": [{"lhs": {"n": 1}, "rhs": {"q": 1}}]})"),
       "unknown expression node"},
      {procedure_pack(R"({"conditions": [{"diff": {"k": "tau"}}], "outputs": [{"expr": {}}]})"),
       "unknown expression node"},
      {procedure_pack(R"({"conditions": [{"diff": {"k": "tau"}}]})"), "unknown constant tau"},
      {procedure_pack(R"({"conditions": [5]})"), "an expression node must be an object"},
  };
  // SCOPED_TRACE attaches the pack text to any failure, since rows share the same check.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pack);
    EXPECT_EQ(load_error(row.pack), row.message);
  }
}

TEST(Pack, RelationFixture) {
  // Fixture checks for symbols: an empty role reads as "plain" and an empty sign as Any. A string
  // default value is trimmed before it is parsed, and non-strings are dropped from "unless" and
  // "order". A numeric default beyond the double range becomes 0.0, and a non-string assumption
  // becomes absent.
  const EngineModel m = load_ok(pack_with(R"("relations": [{
      "key": "ohm", "name": "Ohm's law", "equation": "V = I R", "lhs": "V", "family": "circuits",
      "symbols": {
        "V": {"kind": "voltage", "role": "", "sign": "", "desc": "voltage"},
        "I": {"kind": "current", "role": "input", "sign": "positive",
              "default": {"value": " 2.5 ", "unit": "A", "assumption": "typical",
                          "unless": ["I", 3]}},
        "R": {"default": {"value": 1E400, "assumption": 7}},
        "unused": {"default": {}}
      },
      "order": ["V", "I", "R", 4],
      "forms": {
        "V": [{"form": {"*": [{"s": "I"}, {"s": "R"}]}, "alt": 3, "variants": {},
               "terms": [{"s": "I"}], "bounded_terms": []}],
        "I": [{"form": {"s": "V"}, "alt": {"s": "R"}, "variants": [{"n": 1}, {"n": 2}],
               "terms": [], "bounded_terms": [{"n": 0}]}],
        "I": []
      },
      "assumptions": ["linear", 1], "requires": ["r"], "excludes": ["e"], "examples": ["ex"],
      "dimensions_consistent": true,
      "residual_terms": [{"s": "V"}], "residual_bounded": []
    }, {"key": "second", "symbols": {}, "forms": {}, "residual_terms": [], "residual_bounded": [],
        "dimensions_consistent": "yes"}])"));
  ASSERT_EQ(m.relations.size(), 2u);
  const Relation& r = m.relations[0];
  EXPECT_EQ(r.key, "ohm");
  EXPECT_EQ(r.name, "Ohm's law");
  EXPECT_EQ(r.equation, "V = I R");
  EXPECT_EQ(r.lhs, "V");
  EXPECT_EQ(r.family, "circuits");
  EXPECT_EQ(r.assumptions, std::vector<std::string>{"linear"});
  EXPECT_EQ(r.requires_, std::vector<std::string>{"r"});
  EXPECT_EQ(r.excludes, std::vector<std::string>{"e"});
  EXPECT_EQ(r.examples, std::vector<std::string>{"ex"});
  EXPECT_TRUE(r.dimensions_consistent);
  EXPECT_EQ(r.residual_terms.size(), 1u);
  EXPECT_TRUE(r.residual_bounded.empty());

  // Symbols in "order"; names not in "order" are not read (so "unused"'s bad
  // default is no failure).
  ASSERT_EQ(r.symbols.size(), 3u);
  EXPECT_EQ(r.symbols[0].name, "V");
  EXPECT_EQ(r.symbols[0].role, "plain");
  EXPECT_EQ(r.symbols[0].sign, SignDomain::Any);
  EXPECT_EQ(r.symbols[0].kind, "voltage");
  EXPECT_EQ(r.symbols[0].desc, "voltage");
  EXPECT_FALSE(r.symbols[0].default_value);
  EXPECT_EQ(r.symbols[1].role, "input");
  EXPECT_EQ(r.symbols[1].sign, SignDomain::Positive);
  ASSERT_TRUE(r.symbols[1].default_value);
  EXPECT_EQ(r.symbols[1].default_value->value, 2.5);
  EXPECT_EQ(r.symbols[1].default_value->unit, "A");
  EXPECT_EQ(r.symbols[1].default_value->assumption, "typical");
  EXPECT_EQ(r.symbols[1].default_value->unless, std::vector<std::string>{"I"});
  ASSERT_TRUE(r.symbols[2].default_value);
  EXPECT_EQ(r.symbols[2].default_value->value, 0.0);  // beyond the double range
  EXPECT_FALSE(r.symbols[2].default_value->assumption);
  EXPECT_EQ(r.symbols[2].default_value->unit, "");

  // Forms: a name met twice keeps the later list; a numeric "alt" is no alternative.
  ASSERT_EQ(r.forms.size(), 2u);
  EXPECT_TRUE(r.forms.at("I").empty());
  ASSERT_EQ(r.forms.at("V").size(), 1u);
  const RelationForm& v = r.forms.at("V")[0];
  // Besides the numeric "alt", "variants" given as an object yields an empty list instead of an
  // error.
  EXPECT_FALSE(v.alt);
  EXPECT_TRUE(v.variants.empty());
  EXPECT_EQ(v.terms.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<FormulaExpr::Product>(v.form.node));

  // Only a JSON true sets dimensions_consistent, so the string "yes" leaves it false. The missing
  // name reads as "".
  EXPECT_FALSE(m.relations[1].dimensions_consistent);
  EXPECT_EQ(m.relations[1].name, "");

  // find_relation matches the whole key with case kept, so "Ohm" finds nothing. No relation here
  // has the empty key, so "" finds nothing too.
  EXPECT_EQ(find_relation(m.relations, "ohm"), &m.relations[0]);
  EXPECT_EQ(find_relation(m.relations, "second"), &m.relations[1]);
  EXPECT_EQ(find_relation(m.relations, "Ohm"), nullptr);
  EXPECT_EQ(find_relation(m.relations, ""), nullptr);
}

TEST(Pack, RelationFormReading) {
  // A full form: alt is read as an expression, variants and bounded_terms keep every entry, and
  // terms keeps its one entry.
  const EngineModel m = load_ok(relation_pack(
      R"("forms": {"x": [{"form": {"s": "y"}, "alt": {"s": "z"}, "variants": [{"n": 1}, {"n": 2}],
                          "terms": [{"n": 3}], "bounded_terms": [{"n": 4}, {"n": 5}]}]})"));
  const RelationForm& f = m.relations.at(0).forms.at("x").at(0);
  ASSERT_TRUE(f.alt);
  EXPECT_EQ(std::get<FormulaExpr::Symbol>(f.alt->node).name, "z");
  EXPECT_EQ(f.variants.size(), 2u);
  EXPECT_EQ(f.terms.size(), 1u);
  EXPECT_EQ(f.bounded_terms.size(), 2u);

  struct Row {
    std::string form;
    std::string message;
  };
  // Per-form failures. "terms" and "bounded_terms" must both be lists; a missing "form" or an
  // entry that is not an object fails as a non-object node. Within a form, alt is read first, then
  // variants, then form, which the last three rows pin.
  const Row rows[] = {
      {R"({"form": {"s": "x"}, "bounded_terms": []})", "expected a list"},
      {R"({"form": {"s": "x"}, "terms": [], "bounded_terms": {}})", "expected a list"},
      {R"({"terms": [], "bounded_terms": []})", "an expression node must be an object"},
      {R"(7)", "an expression node must be an object"},
      // alt, then variants, then form.
      {R"({"alt": {"s": 1}, "variants": [5]})", "bad symbol"},
      {R"({"alt": 1, "variants": [5]})", "an expression node must be an object"},
      {R"({"variants": [{"+": 1}]})", "bad list"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.form);
    // Wraps each row as the only form of symbol x, overriding the default forms of relation().
    EXPECT_EQ(load_error(relation_pack(std::string(R"("forms": {"x": [)") + row.form + "]}")),
              row.message);
  }
}

// A default needs a "value" that is a number or a string. A string is trimmed, including Unicode
// white space, and then parsed as a float. A string beyond the range reads as infinity, but a JSON
// number beyond it reads as 0.0. A string that cannot be parsed fails with a parser message that
// has no relation key, while a missing or wrongly typed value fails as "rel: bad default".
TEST(Pack, RelationDefaults) {
  struct Row {
    std::string value_member;  // the default object's members
    std::optional<double> value;
    std::string message;  // when it fails
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      {R"("value": 2.5)", 2.5, ""},
      {R"("value": -3)", -3.0, ""},
      {R"("value": -1e400)", 0.0, ""},
      {R"("value": " 2.5 ")", 2.5, ""},
      {"\"value\": \"\\u00a02.5\\n\"", 2.5, ""},  // Unicode white space is trimmed
      {R"("value": "+1.")", 1.0, ""},
      {R"("value": ".5e-1")", 0.05, ""},
      {R"("value": "-INF")", -inf, ""},
      {R"("value": "Infinity")", inf, ""},
      {R"("value": "1e999")", inf, ""},
      {R"("value": "")", std::nullopt, "cannot parse float from empty string"},
      {R"("value": "   ")", std::nullopt, "cannot parse float from empty string"},
      {R"("value": "abc")", std::nullopt, "invalid float literal"},
      {R"("value": "1_000")", std::nullopt, "invalid float literal"},
      {R"("value": "1 000")", std::nullopt, "invalid float literal"},
      {R"("value": "0x10")", std::nullopt, "invalid float literal"},
      {R"("value": ".")", std::nullopt, "invalid float literal"},
      {R"("value": "1e")", std::nullopt, "invalid float literal"},
      {R"("value": "--1")", std::nullopt, "invalid float literal"},
      {R"("value": "infinit")", std::nullopt, "invalid float literal"},
      {R"("unit": "m")", std::nullopt, "rel: bad default"},
      {R"("value": null)", std::nullopt, "rel: bad default"},
      {R"("value": [1])", std::nullopt, "rel: bad default"},
      {R"("value": true)", std::nullopt, "rel: bad default"},
  };
  for (const Row& row : rows) {
    // Replaces the symbols member of relation(), so x keeps its place in "order" and its form.
    const std::string pack =
        relation_pack(std::string(R"("symbols": {"x": {"default": {)") + row.value_member + "}}}");
    SCOPED_TRACE(pack);
    auto loaded = load_model_pack(pack);
    // A row with an expected number must load; a row without one must fail with exactly its
    // message.
    if (row.value) {
      ASSERT_FALSE(loaded.is_error()) << loaded.error().text;
      const auto& d = loaded.value().relations.at(0).symbols.at(0).default_value;
      ASSERT_TRUE(d);
      EXPECT_EQ(d->value, *row.value);
    } else {
      ASSERT_TRUE(loaded.is_error());
      EXPECT_EQ(loaded.error().text, row.message);
    }
  }
  // "nan" reads as a NaN; a default that is not an object is no default.
  auto nan = load_ok(relation_pack(R"("symbols": {"x": {"default": {"value": "-nan"}}})"));
  EXPECT_TRUE(std::isnan(nan.relations.at(0).symbols.at(0).default_value->value));
  auto none = load_ok(relation_pack(R"("symbols": {"x": {"default": 3}})"));
  EXPECT_FALSE(none.relations.at(0).symbols.at(0).default_value);
  // The relation's key names a bad default even when it has none.
  EXPECT_EQ(load_error(pack_with(R"("relations": [{"symbols": {"x": {"default": {}}}, "order": ["x"]}])")),
            ": bad default");
  // A name in "order" without a symbol object.
  EXPECT_EQ(load_error(relation_pack(R"("order": ["x", "y"])")), "rel: no symbol y");
}

TEST(Pack, ProcedureFixture) {
  // Input fields. Only JSON false clears "required". min and max keep finite numbers together with
  // a text of the number, such as 2.50 written as "2.5" and -0 written as "0". The length limits
  // take only non-negative integer literals that fit in 64 bits. Non-string choices and keywords
  // are dropped. "native" must be JSON true.
  const EngineModel m = load_ok(procedure_pack(R"({
      "key": "polygon_area", "name": "Polygon area", "method": "shoelace", "primary": "area",
      "assumptions": ["simple polygon"], "structured_example": "n=5", "native": true,
      "topic": "polygons", "keywords": ["area", 2], "templates": ["t"], "questions": ["q"],
      "inputs": [
        {"symbol": "n", "kind": "number", "meaning": "sides", "type": "integer",
         "min": 3, "max": 200, "min_length": 6, "max_length": 18446744073709551615},
        {"symbol": "s", "required": "no", "min": 0.5, "max": -2, "min_length": 6.0,
         "max_length": -1, "choices": ["a", 1, "b"]},
        {"required": false, "min": 1e400, "max": "3", "min_length": 1e2,
         "max_length": 18446744073709551616, "type": "Vector"},
        {"min": -0, "max": 2.50, "min_length": "6", "max_length": 0, "type": 3},
        7
      ],
      "outputs": [{"symbol": "area", "kind": "number", "meaning": "the area", "expr": null},
                  {"symbol": "twice", "expr": {"*": [{"n": 2}, {"s": "s"}]}}],
      "conditions": [{"text": "s > 0", "diff": {"s": "s"}, "op": ">"}],
      "equations": [{"lhs": {"s": "a"}, "rhs": {"n": 1}}]
    }, {"native": "yes", "inputs": {}, "outputs": 3})"));
  ASSERT_EQ(m.procedures.size(), 2u);
  const Capability& c = m.procedures[0];
  EXPECT_EQ(c.key, "polygon_area");
  EXPECT_EQ(c.name, "Polygon area");
  EXPECT_EQ(c.method, "shoelace");
  EXPECT_EQ(c.primary, "area");
  EXPECT_EQ(c.structured_example, "n=5");
  EXPECT_EQ(c.topic, "polygons");
  EXPECT_TRUE(c.native);
  EXPECT_EQ(c.assumptions, std::vector<std::string>{"simple polygon"});
  EXPECT_EQ(c.keywords, std::vector<std::string>{"area"});
  EXPECT_EQ(c.templates, std::vector<std::string>{"t"});
  EXPECT_EQ(c.questions, std::vector<std::string>{"q"});

  // Five inputs, because the non-object 7 is kept as an input with every default.
  ASSERT_EQ(c.inputs.size(), 5u);
  const InputSpec& n = c.inputs[0];
  EXPECT_EQ(n.symbol, "n");
  EXPECT_EQ(n.kind, "number");
  EXPECT_EQ(n.meaning, "sides");
  EXPECT_EQ(n.type, InputType::Integer);
  EXPECT_EQ(input_type_text(n), "integer");
  EXPECT_TRUE(n.required);  // absent
  ASSERT_TRUE(n.min && n.max);
  EXPECT_EQ(n.min->value, 3.0);
  EXPECT_EQ(n.min->text, "3");
  EXPECT_EQ(n.max->text, "200");
  EXPECT_EQ(n.min_length, 6u);
  // 18446744073709551615 is the largest unsigned 64-bit value and is still read; one more, in the
  // third input, is not.
  EXPECT_EQ(n.max_length, 18446744073709551615u);

  const InputSpec& s = c.inputs[1];
  EXPECT_TRUE(s.required);  // a string is no flag
  ASSERT_TRUE(s.min && s.max);
  EXPECT_EQ(s.min->value, 0.5);
  EXPECT_EQ(s.min->text, "0.5");
  EXPECT_EQ(s.max->value, -2.0);
  EXPECT_EQ(s.max->text, "-2");
  EXPECT_FALSE(s.min_length);  // given as 6.0
  EXPECT_FALSE(s.max_length);  // given as -1
  EXPECT_EQ(s.choices, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.type, InputType::Unstated);
  EXPECT_EQ(input_type_text(s), "");

  const InputSpec& third = c.inputs[2];
  EXPECT_FALSE(third.required);
  EXPECT_FALSE(third.min);         // not finite
  EXPECT_FALSE(third.max);         // a string
  EXPECT_FALSE(third.min_length);  // 1e2
  EXPECT_FALSE(third.max_length);  // beyond 64 bits
  // A type the engine does not know keeps its text, case and all.
  EXPECT_EQ(third.type, InputType::Other);
  EXPECT_EQ(input_type_text(third), "Vector");

  const InputSpec& fourth = c.inputs[3];
  ASSERT_TRUE(fourth.min && fourth.max);
  EXPECT_EQ(fourth.min->text, "0");
  EXPECT_EQ(fourth.max->text, "2.5");
  EXPECT_FALSE(fourth.min_length);
  EXPECT_EQ(fourth.max_length, 0u);
  // The type is read only from a string; the number 3 leaves it unstated.
  EXPECT_EQ(fourth.type, InputType::Unstated);  // not a string

  EXPECT_EQ(c.inputs[4].symbol, "");  // not an object: every field at its default
  EXPECT_TRUE(c.inputs[4].required);

  ASSERT_EQ(c.outputs.size(), 2u);
  EXPECT_EQ(c.outputs[0].meaning, "the area");
  // A null "expr" gives an output with no expression instead of an error.
  EXPECT_FALSE(c.outputs[0].expr);
  ASSERT_TRUE(c.outputs[1].expr);
  EXPECT_TRUE(std::holds_alternative<FormulaExpr::Product>(c.outputs[1].expr->node));
  ASSERT_EQ(c.conditions.size(), 1u);
  EXPECT_EQ(c.conditions[0].text, "s > 0");
  // The condition's op text ">" maps to CompareOp::Greater.
  EXPECT_EQ(c.conditions[0].op, CompareOp::Greater);
  ASSERT_EQ(c.equations.size(), 1u);
  EXPECT_EQ(std::get<FormulaExpr::Symbol>(c.equations[0].lhs.node).name, "a");

  const Capability& other = m.procedures[1];
  // "native": "yes" is not a boolean, and inputs given as an object or outputs as a number give
  // empty lists.
  EXPECT_FALSE(other.native);
  EXPECT_TRUE(other.inputs.empty() && other.outputs.empty());
}

// A failure late in the pack gives the error alone; a model built from the same
// text without the fault shows what would otherwise have been read.
TEST(Pack, ProcedureFoundByKeyAsInPackOrder) {
  // A second path: the search in pack order, over keys out of order, a key
  // given twice (the first one answers), the empty key, prefixes and keys
  // absent from the pack.
  const EngineModel m = load_ok(procedure_pack(
      R"({"key": "m", "name": "first m"}, {"key": "b"}, {"key": "z"}, {"key": "m", "name": "second m"},
         {"key": ""}, {"key": "a"}, {"key": "ma"})"));
  // Each procedure, the repeated key included, has an entry in the index.
  ASSERT_EQ(m.procedure_index.size(), m.procedures.size());
  // The keys checked include ones that are present, absent ones ("mb", "0", "zz"), the wrong case
  // "M" and the empty key; for each, the indexed lookup must return the same pointer as the search
  // in order.
  for (std::string_view key : {"m", "b", "z", "", "a", "ma", "mb", "0", "zz", "M", "polygon_area"}) {
    EXPECT_EQ(find_procedure_by_key(m, key), find_procedure(m.procedures, key)) << "key '" << key << "'";
  }
  // Of the two procedures keyed "m", the earlier one in the pack answers.
  EXPECT_EQ(find_procedure_by_key(m, "m")->name, "first m");

  // A model built without the loader has no index and is searched in order.
  EngineModel built;
  // Copying only the procedures leaves procedure_index empty, so find_procedure_by_key has to fall
  // back to the search in order.
  built.procedures = m.procedures;
  EXPECT_EQ(find_procedure_by_key(built, "m"), &built.procedures[0]);
  EXPECT_EQ(find_procedure_by_key(built, "q"), nullptr);
}

TEST(Pack, InputTypesReadAndWrittenBack) {
  const struct {
    const char* text;
    InputType type;
  } rows[] = {{"number", InputType::Number},   {"integer", InputType::Integer}, {"choice", InputType::Choice},
              {"boolean", InputType::Boolean}, {"text", InputType::Text},       {"vector", InputType::Vector},
              {"matrix", InputType::Matrix},   {"edges", InputType::Edges},     {"", InputType::Unstated},
              {"vectors", InputType::Other},   {" text", InputType::Other}};
  // Every row must round-trip: set_input_type stores the enum, and input_type_text gives back
  // exactly the text that was set. For Other, the text is kept, so " text" and "vectors" come back
  // unchanged.
  for (const auto& row : rows) {
    InputSpec spec;
    set_input_type(spec, row.text);
    EXPECT_EQ(spec.type, row.type) << row.text;
    EXPECT_EQ(input_type_text(spec), row.text);
  }
  // An unstated type counts as a number type, but Integer does not.
  EXPECT_TRUE(is_number_type(InputType::Unstated));
  EXPECT_TRUE(is_number_type(InputType::Number));
  EXPECT_FALSE(is_number_type(InputType::Integer));
}

// A failure late in the pack discards what was read before it: only the error comes back, with no
// procedures.
TEST(Pack, NoPartialModel) {
  const std::string good = procedure_pack(R"({"key": "a"}, {"key": "b"})");
  EXPECT_EQ(load_ok(good).procedures.size(), 2u);
  // An equation without "lhs" fails as a non-object node, even though the first procedure was
  // good.
  auto failed = load_model_pack(procedure_pack(R"({"key": "a"}, {"equations": [{}]})"));
  ASSERT_TRUE(failed.is_error());
  EXPECT_EQ(failed.error().text, "an expression node must be an object");
}

}  // namespace

// ---- The current model. ----

// A stand-in for the model package's dispatcher.
ProcedureResult fake_dispatch(std::string_view key, const ProcedureInputs&) {
  // Refuses only the key "refuse", with the message "no". Any other key gets one output "area"
  // with the value 4, whatever the inputs are.
  if (key == "refuse") return ProcedureRefused{"no"};
  return ProcedureComputed{{ProcedureOutput{"area", JsonValue::number_from_i64(4)}}, 0.0};
}

// Serves only as the later source's dispatcher, which current_model must ignore, so returning
// NotComputed is enough.
ProcedureResult other_dispatch(std::string_view, const ProcedureInputs&) {
  return ProcedureNotComputed{};
}

namespace {

// The model name "first", its one kind and its one procedure let the tests tell this pack's model
// apart from the one built from kSecondPack.
constexpr std::string_view kFirstPack =
    R"({"model": "first", "kinds": {"number": {"unit": "1"}}, "relations": [],
        "procedures": [{"key": "area", "native": true}]})";
constexpr std::string_view kSecondPack = R"({"model": "second", "kinds": {}, "relations": []})";

// Runs in a child process, so the model of the process running the other tests
// is not touched. gtest runs death tests first.
TEST(CurrentModelDeathTest, BadBundledPackStops) {
  // The "threadsafe" style runs this test afresh in the child, so the child's current_model has
  // loaded nothing and the bad pack is the first source it gets.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death message carries the loader's error in quotes, here "no kinds".
  EXPECT_DEATH((void)current_model(ModelSource{R"({"relations": []})", &fake_dispatch}),
               "the bundled model data is valid: \"no kinds\"");
}

// The death test ran in a child process, so this is the first call to current_model here and
// kFirstPack is the source that gets loaded.
TEST(CurrentModel, LoadedOnceAndSharedReadOnly) {
  // Threads that ask at once all get the one model.
  std::vector<const EngineModel*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Eight threads ask at once with the same source, and each records the address it receives.
    threads.emplace_back([&seen, i] { seen[i] = &current_model(ModelSource{kFirstPack, &fake_dispatch}); });
  }
  for (std::thread& t : threads) t.join();
  const EngineModel& model = *seen[0];
  // One shared address means the model was built once and handed to every caller.
  for (const EngineModel* m : seen) EXPECT_EQ(m, &model);

  EXPECT_EQ(model.model, "first");
  ASSERT_EQ(model.procedures.size(), 1u);
  EXPECT_TRUE(model.dispatcher == &fake_dispatch);

  // A later source is ignored: neither its pack nor its dispatcher is used.
  const EngineModel& again = current_model(ModelSource{kSecondPack, &other_dispatch});
  EXPECT_EQ(&again, &model);
  EXPECT_EQ(again.model, "first");
  EXPECT_TRUE(again.dispatcher == &fake_dispatch);

  // The slot is callable with the bound inputs of a request.
  ProcedureInputs inputs;
  // fake_dispatch ignores its inputs; the bound value shows only that the slot takes a request's
  // inputs.
  inputs.emplace("r", BoundValue{2.0});
  const ProcedureResult computed = model.dispatcher("area", inputs);
  ASSERT_TRUE(std::holds_alternative<ProcedureComputed>(computed));
  EXPECT_EQ(std::get<ProcedureComputed>(computed).outputs[0].name, "area");
  const ProcedureResult refused = model.dispatcher("refuse", inputs);
  ASSERT_TRUE(std::holds_alternative<ProcedureRefused>(refused));
  EXPECT_EQ(std::get<ProcedureRefused>(refused).message, "no");

  // A model loaded directly has an empty slot.
  EXPECT_TRUE(load_ok(kFirstPack).dispatcher == nullptr);
}

}  // namespace
}  // namespace merido
