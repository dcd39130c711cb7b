#include "engine/core/pack.hpp"

#include <algorithm>
#include <functional>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "engine/base/ascii.hpp"
#include "engine/base/text.hpp"
#include "engine/core/answer.hpp"
#include "engine/runtime/num.hpp"
#include "engine/base/utf8.hpp"

namespace merido {

namespace {

using Error = ErrorText;

Error error(std::string text) { return Error{std::move(text)}; }

// ---- The lenient field readers: they never fail. ----

// The string elements of an array, in order; anything else gives no texts.
std::vector<std::string> text_list(const JsonValue* v) {
  std::vector<std::string> out;
  if (!v || !v->is_array()) return out;
  for (const JsonValue& item : v->as_array()) {
    if (item.is_string()) out.push_back(item.as_string());
  }
  return out;
}

std::vector<std::string> text_list(const JsonValue& object, std::string_view key) {
  return text_list(object.get(key));
}

bool flag(const JsonValue& object, std::string_view key, bool fallback) {
  const JsonValue* v = object.get(key);
  return v && v->is_bool() ? v->as_bool() : fallback;
}

// An absent member reads as null, so that a required expression that is missing
// gets the expression reader's own message.
const JsonValue& member_or_null(const JsonValue& object, std::string_view key) {
  static const JsonValue kNull;
  const JsonValue* v = object.get(key);
  return v ? *v : kNull;
}

// ---- Expressions. ----

Result<FormulaExpr, Error> required_expr(const JsonValue& object, std::string_view key) {
  return read_formula_expr(member_or_null(object, key));
}

Result<std::vector<FormulaExpr>, Error> expr_list_of(const JsonValue& array) {
  std::vector<FormulaExpr> out;
  out.reserve(array.as_array().size());
  for (const JsonValue& item : array.as_array()) out.push_back(TRY(read_formula_expr(item)));
  return out;
}

// A list the engine cannot do without.
Result<std::vector<FormulaExpr>, Error> required_expr_list(const JsonValue& object,
                                                           std::string_view key) {
  const JsonValue* v = object.get(key);
  if (!v || !v->is_array()) return error("expected a list");
  return expr_list_of(*v);
}

// ---- Kinds. ----

Result<QuantityKind, Error> read_kind(const std::string& name, const JsonValue& entry) {
  QuantityKind kind;
  kind.name = name;
  const std::vector<std::string> dim = text_list(entry, "dim");
  for (std::size_t i = 0; i < dim.size() && i < kBaseDimensionCount; ++i) {
    const std::optional<Rational> exponent = parse_exponent(dim[i]);
    if (!exponent) return error("bad dimension of " + name);
    kind.dimension.exponents[i] = *exponent;
  }
  kind.unit = member_text(entry, "unit");
  kind.difference = flag(entry, "difference", false);
  return kind;
}

// ---- Relations. ----

// A decimal floating-point literal: an optional sign, then digits with an
// optional point and exponent (at least one digit before or after the point),
// or "inf", "infinity" or "nan" in any letter case. No underscores, no inner
// white space.
bool is_float_literal(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::string_view rest = s.substr(i);
  if (ascii_lower_equals(rest, "inf") || ascii_lower_equals(rest, "infinity") || ascii_lower_equals(rest, "nan")) {
    return true;
  }
  std::size_t digits = 0;
  while (i < s.size() && is_ascii_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < s.size() && is_ascii_digit(s[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == s.size();
}

Result<double, Error> read_default_value(const JsonValue* value, const std::string& relation_key) {
  if (value && value->is_number()) {
    // A number beyond the double range counts as 0.0.
    const double x = value->number_as_f64().value_or(0.0);
    return std::isfinite(x) ? x : 0.0;
  }
  if (value && value->is_string()) {
    const std::string_view text = trim_white_space(value->as_string());
    if (text.empty()) return error("cannot parse float from empty string");
    if (!is_float_literal(text)) return error("invalid float literal");
    const std::optional<double> x = parse_decimal(text);
    if (!x) return error("invalid float literal");
    return *x;
  }
  return error(relation_key + ": bad default");
}

Result<RelationSymbol, Error> read_symbol(const std::string& name, const JsonValue& object,
                                          const std::string& relation_key) {
  RelationSymbol symbol;
  symbol.name = name;
  if (const JsonValue* d = object.get("default"); d && d->is_object()) {
    RelationDefault def;
    def.value = TRY(read_default_value(d->get("value"), relation_key));
    def.unit = member_text(*d, "unit");
    if (const JsonValue* a = d->get("assumption"); a && a->is_string()) def.assumption = a->as_string();
    def.unless = text_list(*d, "unless");
    symbol.default_value = std::move(def);
  }
  symbol.role = member_text(object, "role");
  if (symbol.role.empty()) symbol.role = "plain";
  symbol.sign = sign_domain_from_text(member_text(object, "sign"));
  symbol.kind = member_text(object, "kind");
  symbol.desc = member_text(object, "desc");
  return symbol;
}

Result<RelationForm, Error> read_form(const JsonValue& object) {
  std::optional<FormulaExpr> alt;
  if (const JsonValue* a = object.get("alt"); a && a->is_object()) alt = TRY(read_formula_expr(*a));
  std::vector<FormulaExpr> variants;
  if (const JsonValue* v = object.get("variants"); v && v->is_array()) variants = TRY(expr_list_of(*v));
  FormulaExpr form = TRY(required_expr(object, "form"));
  std::vector<FormulaExpr> terms = TRY(required_expr_list(object, "terms"));
  std::vector<FormulaExpr> bounded_terms = TRY(required_expr_list(object, "bounded_terms"));
  return RelationForm{std::move(form), std::move(alt), std::move(variants), std::move(terms),
                      std::move(bounded_terms)};
}

Result<Relation, Error> read_relation(const JsonValue& object) {
  Relation relation;
  // The key names the relation in messages before the plain fields are read.
  relation.key = member_text(object, "key");

  const JsonValue* symbols = object.get("symbols");
  if (!symbols || !symbols->is_object()) return error("no symbols");
  for (const std::string& name : text_list(object, "order")) {
    const JsonValue* symbol = symbols->get(name);
    if (!symbol) return error(relation.key + ": no symbol " + name);
    relation.symbols.push_back(TRY(read_symbol(name, *symbol, relation.key)));
  }

  const JsonValue* forms = object.get("forms");
  if (!forms || !forms->is_object()) return error("no forms");
  for (const auto& [quantity, list] : forms->as_object()) {
    if (!list.is_array()) return error("bad forms");
    std::vector<RelationForm> read;
    read.reserve(list.as_array().size());
    for (const JsonValue& item : list.as_array()) read.push_back(TRY(read_form(item)));
    relation.forms.insert_or_assign(quantity, std::move(read));
  }

  relation.name = member_text(object, "name");
  relation.equation = member_text(object, "equation");
  relation.lhs = member_text(object, "lhs");
  relation.assumptions = text_list(object, "assumptions");
  relation.requires_ = text_list(object, "requires");
  relation.excludes = text_list(object, "excludes");
  relation.dimensions_consistent = flag(object, "dimensions_consistent", false);
  relation.residual_terms = TRY(required_expr_list(object, "residual_terms"));
  relation.residual_bounded = TRY(required_expr_list(object, "residual_bounded"));
  relation.family = member_text(object, "family");
  relation.examples = text_list(object, "examples");
  return relation;
}

// ---- Procedures. ----

// A number bound: an integer literal keeps its digits as display text; any
// other number is shown by its shortest float text; a non-finite one is none.
std::optional<InputBound> read_bound(const JsonValue* v) {
  if (!v || !v->is_number()) return std::nullopt;
  if (const std::optional<std::int64_t> n = v->number_as_i64()) {
    return InputBound{static_cast<double>(*n), py_int_text(*n)};
  }
  const std::optional<double> x = v->number_as_f64();
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return InputBound{*x, py_float_repr(*x)};
}

// A count: a number written as an unsigned decimal integer within 64 bits.
std::optional<std::uint64_t> read_count(const JsonValue* v) {
  if (!v || !v->is_number()) return std::nullopt;
  std::string_view text = v->number_text();
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

InputSpec read_input(const JsonValue& object) {
  InputSpec spec;
  spec.symbol = member_text(object, "symbol");
  spec.kind = member_text(object, "kind");
  spec.meaning = member_text(object, "meaning");
  set_input_type(spec, member_text(object, "type"));
  spec.required = flag(object, "required", true);
  spec.choices = text_list(object, "choices");
  spec.min = read_bound(object.get("min"));
  spec.max = read_bound(object.get("max"));
  spec.min_length = read_count(object.get("min_length"));
  spec.max_length = read_count(object.get("max_length"));
  return spec;
}

Result<OutputSpec, Error> read_output(const JsonValue& object) {
  OutputSpec spec;
  if (const JsonValue* e = object.get("expr"); e && !e->is_null()) spec.expr = TRY(read_formula_expr(*e));
  spec.symbol = member_text(object, "symbol");
  spec.kind = member_text(object, "kind");
  spec.meaning = member_text(object, "meaning");
  return spec;
}

Result<Condition, Error> read_condition(const JsonValue& object) {
  FormulaExpr diff = TRY(required_expr(object, "diff"));
  return Condition{member_text(object, "text"), std::move(diff), compare_op_from_text(member_text(object, "op"))};
}

Result<Equation, Error> read_equation(const JsonValue& object) {
  FormulaExpr lhs = TRY(required_expr(object, "lhs"));
  FormulaExpr rhs = TRY(required_expr(object, "rhs"));
  return Equation{std::move(lhs), std::move(rhs)};
}

// The elements of an array member; none when it is absent or not an array. An
// element that is not an object reads as one without members.
const std::vector<JsonValue>& elements(const JsonValue& object, std::string_view key) {
  static const std::vector<JsonValue> kNone;
  const JsonValue* v = object.get(key);
  return v && v->is_array() ? v->as_array() : kNone;
}

Result<Capability, Error> read_procedure(const JsonValue& object) {
  Capability c;
  for (const JsonValue& item : elements(object, "inputs")) c.inputs.push_back(read_input(item));
  for (const JsonValue& item : elements(object, "outputs")) c.outputs.push_back(TRY(read_output(item)));
  for (const JsonValue& item : elements(object, "conditions")) {
    c.conditions.push_back(TRY(read_condition(item)));
  }
  for (const JsonValue& item : elements(object, "equations")) {
    c.equations.push_back(TRY(read_equation(item)));
  }
  c.key = member_text(object, "key");
  c.name = member_text(object, "name");
  c.method = member_text(object, "method");
  c.primary = member_text(object, "primary");
  c.assumptions = text_list(object, "assumptions");
  c.structured_example = member_text(object, "structured_example");
  c.native = flag(object, "native", false);
  c.topic = member_text(object, "topic");
  c.keywords = text_list(object, "keywords");
  c.templates = text_list(object, "templates");
  c.questions = text_list(object, "questions");
  return c;
}


}  // namespace

namespace {

struct InputTypeName {
  InputType type;
  std::string_view text;
};

constexpr InputTypeName kInputTypeNames[] = {
    {InputType::Number, "number"}, {InputType::Integer, "integer"}, {InputType::Choice, "choice"},
    {InputType::Boolean, "boolean"}, {InputType::Text, "text"},       {InputType::Vector, "vector"},
    {InputType::Matrix, "matrix"}, {InputType::Edges, "edges"},
};

}  // namespace

InputType input_type_from_text(std::string_view text) {
  if (text.empty()) return InputType::Unstated;
  for (const InputTypeName& name : kInputTypeNames) {
    if (name.text == text) return name.type;
  }
  return InputType::Other;
}

void set_input_type(InputSpec& spec, std::string_view text) {
  spec.type = input_type_from_text(text);
  spec.other_type = spec.type == InputType::Other ? std::string(text) : std::string();
}

std::string_view input_type_text(const InputSpec& spec) {
  if (spec.type == InputType::Other) return spec.other_type;
  for (const InputTypeName& name : kInputTypeNames) {
    if (name.type == spec.type) return name.text;
  }
  return "";
}

std::string_view capability_kind_text(CapabilityKind kind) {
  return kind == CapabilityKind::Formula ? "formula" : "procedure";
}

std::optional<CapabilityKind> capability_kind_from_text(std::string_view text) {
  for (const CapabilityKind kind : {CapabilityKind::Procedure, CapabilityKind::Formula}) {
    if (text == capability_kind_text(kind)) return kind;
  }
  return std::nullopt;
}

CompareOp compare_op_from_text(std::string_view text) {
  if (text == "<") return CompareOp::Less;
  if (text == "<=") return CompareOp::LessEqual;
  if (text == ">") return CompareOp::Greater;
  if (text == ">=") return CompareOp::GreaterEqual;
  if (text == "!=") return CompareOp::NotEqual;
  return CompareOp::Unknown;
}

SignDomain sign_domain_from_text(std::string_view text) {
  if (text == "nonnegative") return SignDomain::Nonnegative;
  if (text == "positive") return SignDomain::Positive;
  return SignDomain::Any;
}

std::string_view sign_domain_text(SignDomain domain) {
  switch (domain) {
    case SignDomain::Nonnegative: return "nonnegative";
    case SignDomain::Positive: return "positive";
    case SignDomain::Any: break;
  }
  return "any";
}

namespace {

// The hash of a procedure key in the model's procedure index.
std::uint64_t key_hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

}  // namespace

Result<EngineModel, ErrorText> load_model_pack(std::string_view text) {
  // Everything is built in a local model and handed out only at the end, so a
  // failure releases all that was read.
  EngineModel model;

  // 1. The JSON text.
  const JsonValue pack = TRY(json_parse(text));

  // 2. The kinds; a name met twice keeps the later entry.
  const JsonValue* kinds = pack.get("kinds");
  if (!kinds || !kinds->is_object()) return error("no kinds");
  for (const auto& [name, entry] : kinds->as_object()) {
    model.kinds.insert_or_assign(name, TRY(read_kind(name, entry)));
  }

  // 3. The relations, each read fully before the next.
  const JsonValue* relations = pack.get("relations");
  if (!relations || !relations->is_array()) return error("no relations");
  for (const JsonValue& item : relations->as_array()) model.relations.push_back(TRY(read_relation(item)));

  // 4. The procedures.
  for (const JsonValue& item : elements(pack, "procedures")) {
    model.procedures.push_back(TRY(read_procedure(item)));
  }

  // 5. Labels, the plain texts, the terms and the documented questions.
  if (const JsonValue* labels = pack.get("labels"); labels && labels->is_object()) {
    for (const auto& [name, value] : labels->as_object()) {
      if (!value.is_array() || value.as_array().size() != 2) continue;
      model.labels.insert_or_assign(
          name, std::pair{string_or_empty(&value.as_array()[0]), string_or_empty(&value.as_array()[1])});
    }
  }
  model.model = member_text(pack, "model");
  model.distribution = member_text(pack, "distribution");
  model.version = member_text(pack, "version");
  if (const JsonValue* terms = pack.get("terms")) model.terms = *terms;
  model.forms = elements(pack, "forms");

  // The constant texts of the procedures' replies.
  for (Capability& procedure : model.procedures) procedure.reply_description = describing_reply_text(procedure);
  model.procedure_index.reserve(model.procedures.size());
  for (std::size_t i = 0; i < model.procedures.size(); ++i) {
    model.procedure_index.emplace_back(key_hash(model.procedures[i].key), static_cast<std::uint32_t>(i));
  }
  std::sort(model.procedure_index.begin(), model.procedure_index.end());

  // 6. No dispatcher until the model package attaches one.
  model.dispatcher = nullptr;
  return model;
}

const Relation* find_relation(const std::vector<Relation>& relations, std::string_view key) {
  for (const Relation& relation : relations) {
    if (relation.key == key) return &relation;
  }
  return nullptr;
}

const Capability* find_procedure(const std::vector<Capability>& procedures, std::string_view key) {
  for (const Capability& procedure : procedures) {
    if (procedure.key == key) return &procedure;
  }
  return nullptr;
}

const Capability* find_procedure_by_key(const EngineModel& model, std::string_view key) {
  const std::vector<Capability>& procedures = model.procedures;
  const auto& index = model.procedure_index;
  if (index.size() != procedures.size()) return find_procedure(procedures, key);
  // Entries of one hash stand in pack order, so the first whose key matches
  // is the first such procedure.
  const std::uint64_t hash = key_hash(key);
  for (auto it = std::lower_bound(index.begin(), index.end(), std::pair<std::uint64_t, std::uint32_t>(hash, 0));
       it != index.end() && it->first == hash; ++it) {
    if (procedures[it->second].key == key) return &procedures[it->second];
  }
  return nullptr;
}

namespace {

// Loads the bundled pack or stops: a bundled pack that does not load is a
// defect of the build, never of user input.
EngineModel load_bundled_model(const ModelSource& source) {
  Result<EngineModel, ErrorText> loaded = load_model_pack(source.pack_text);
  if (loaded.is_error()) {
    std::fprintf(stderr, "the bundled model data is valid: %s\n",
                 json_quote(loaded.error().text).c_str());
    std::fflush(stderr);
    std::abort();
  }
  EngineModel model = loaded.release_value();
  model.dispatcher = source.dispatcher;
  return model;
}

}  // namespace

const EngineModel& current_model(const ModelSource& source) {
  // A function-local static is initialised exactly once, on the first call;
  // threads that arrive meanwhile wait. Its address never changes, and nothing
  // writes to it afterwards, so every thread reads it without locking.
  static const EngineModel model = load_bundled_model(source);
  return model;
}

}  // namespace merido
