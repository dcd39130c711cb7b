// Model packs and the process's current model.
//
// A model pack is the JSON text that tells the engine what one subject model can
// answer: its quantity kinds, its formula capabilities (relations), its procedure
// capabilities, labels, the documented questions and the question reader's terms.
// `load_model_pack` reads one into an `EngineModel`. The loader is strict where
// the engine cannot do without a value (expressions, the kinds, the relations)
// and lenient everywhere else: a missing or mistyped text, list or flag takes its
// default without a message.
//
// The process has one current model. It is loaded once, on first use, by
// `current_model`, and only read afterwards, by any thread, without locking.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/expr.hpp"
#include "engine/base/json.hpp"
#include "engine/core/coerce.hpp"
#include "engine/base/result.hpp"
#include "engine/core/units.hpp"

namespace merido {

// What the dispatcher receives: input symbol -> bound value. An input that the
// request did not give is absent. The order carries no meaning.
using ProcedureInputs = std::unordered_map<std::string, BoundValue>;

// One output of a computed procedure: the result dict's key and its value.
struct ProcedureOutput {
  std::string name;
  JsonValue value;
};

// What the dispatcher gives for one call.
struct ProcedureRefused {
  std::string message;  // the message of the procedure's Value error
};
struct ProcedureNotComputed {};
struct ProcedureComputed {
  std::vector<ProcedureOutput> outputs;  // in the order of the result dict
  double residual = 0.0;                 // of the check procedure; NaN fails
};
using ProcedureResult = std::variant<ProcedureRefused, ProcedureNotComputed, ProcedureComputed>;

// Computes a native capability: the key exactly as requested and the bound
// inputs. Empty (null) while no model package has attached one.
using Dispatcher = ProcedureResult (*)(std::string_view key, const ProcedureInputs& inputs);

struct QuantityKind {
  std::string name;
  std::string unit;  // the kind's default unit; "" when the pack gives none
  Dimension dimension;
  bool difference = false;  // a kind of differences: a unit's offset does not apply
};

// A number bound of an input together with the text that messages show for it.
struct InputBound {
  double value = 0.0;
  std::string text;  // "3", "-2", "0.5"
};

// The type of an input as the pack names it ("number", "integer", "choice",
// "boolean", "text", "vector", "matrix", "edges"). Unstated when the pack
// names none, bound as a number like Number; Other for a name the engine does
// not know, whose text the input keeps for the message that refuses it.
enum class InputType : std::uint8_t { Unstated, Number, Integer, Choice, Boolean, Text, Vector, Matrix, Edges, Other };

// The type that `text` names: Unstated for "", Other for a name outside the set.
InputType input_type_from_text(std::string_view text);

// A number input: Unstated or Number.
inline bool is_number_type(InputType type) { return type == InputType::Unstated || type == InputType::Number; }

struct InputSpec {
  std::string symbol;
  std::string kind;
  std::string meaning;
  InputType type = InputType::Unstated;  // not checked here
  std::string other_type;                // the pack's text of an Other type; empty otherwise
  bool required = true;
  std::vector<std::string> choices;
  std::optional<InputBound> min;
  std::optional<InputBound> max;
  std::optional<std::uint64_t> min_length;
  std::optional<std::uint64_t> max_length;
};

// The type as the pack wrote it: "" when Unstated, the kept text when Other.
std::string_view input_type_text(const InputSpec& spec);
// Sets the type that `text` names, keeping the text of an Other type.
void set_input_type(InputSpec& spec, std::string_view text);

struct OutputSpec {
  std::string symbol;
  std::string kind;
  std::string meaning;
  std::optional<FormulaExpr> expr;
};

// How a condition's difference compares with 0: "<", "<=", ">", ">=", "!="
// as the pack writes them; an operator the engine does not know never holds.
enum class CompareOp : std::uint8_t { Less, LessEqual, Greater, GreaterEqual, NotEqual, Unknown };

// What a capability key names: a procedure, or a formula (one of the model's
// relations). Written as "procedure" or "formula" only in a reply.
enum class CapabilityKind : std::uint8_t { Procedure, Formula };
std::string_view capability_kind_text(CapabilityKind kind);
// The kind written as `text`; none for any other text.
std::optional<CapabilityKind> capability_kind_from_text(std::string_view text);
CompareOp compare_op_from_text(std::string_view text);

struct Condition {
  std::string text;  // the condition in words
  FormulaExpr diff;
  CompareOp op = CompareOp::Unknown;  // how diff compares with 0
};

// The values a relation's quantity may take: "any", "nonnegative" or
// "positive" in the pack; a missing or unknown text means any.
enum class SignDomain : std::uint8_t { Any, Nonnegative, Positive };
SignDomain sign_domain_from_text(std::string_view text);
// "any", "nonnegative" or "positive".
std::string_view sign_domain_text(SignDomain domain);

struct Equation {
  FormulaExpr lhs;
  FormulaExpr rhs;
};

// A procedure capability.
struct Capability {
  std::string key;
  std::string name;
  std::string method;
  std::string primary;
  std::string structured_example;
  std::string topic;
  bool native = false;
  std::vector<std::string> assumptions;
  std::vector<std::string> keywords;
  std::vector<std::string> templates;
  std::vector<std::string> questions;
  std::vector<InputSpec> inputs;
  std::vector<OutputSpec> outputs;
  std::vector<Condition> conditions;
  std::vector<Equation> equations;
  // The describing members of its answers' replies ("phrase", "assumptions",
  // "name", "equation") as reply text, written once when the pack is loaded;
  // empty when there are none or a text cannot be written.
  std::string reply_description;
};

struct RelationDefault {
  double value = 0.0;
  std::string unit;
  std::optional<std::string> assumption;
  std::vector<std::string> unless;
};

struct RelationSymbol {
  std::string name;
  std::string kind;
  std::string role;  // "plain" when the pack gives none
  SignDomain sign = SignDomain::Any;
  std::string desc;
  std::optional<RelationDefault> default_value;
};

struct RelationForm {
  FormulaExpr form;
  std::optional<FormulaExpr> alt;
  std::vector<FormulaExpr> variants;
  std::vector<FormulaExpr> terms;
  std::vector<FormulaExpr> bounded_terms;
};

// A formula capability.
struct Relation {
  std::string key;
  std::string name;
  std::string equation;
  std::string lhs;
  std::string family;
  std::vector<RelationSymbol> symbols;  // in the relation's "order"
  std::vector<std::string> assumptions;
  std::vector<std::string> requires_;  // "requires"
  std::vector<std::string> excludes;
  std::vector<std::string> examples;
  std::vector<FormulaExpr> residual_terms;
  std::vector<FormulaExpr> residual_bounded;
  // Quantity name -> the forms solved for it.
  std::map<std::string, std::vector<RelationForm>, std::less<>> forms;
  bool dimensions_consistent = false;
};

struct EngineModel {
  std::string model;
  std::string distribution;
  std::string version;
  std::vector<Relation> relations;     // pack order
  std::vector<Capability> procedures;  // pack order
  std::vector<JsonValue> forms;        // the documented questions, unread
  JsonValue terms;                     // the question reader's terms, unread
  std::map<std::string, QuantityKind, std::less<>> kinds;
  // Name -> (kind name, role).
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> labels;
  Dispatcher dispatcher = nullptr;
  // (hash of the key, position in `procedures`) of every procedure, in that
  // order, made when the pack is loaded for find_procedure_by_key; a model
  // built otherwise leaves it empty, and code that changes the procedures of
  // a loaded model clears it.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> procedure_index;
};

// Reads a pack text. The error is the first failure met, in the order: the JSON
// reader's message; "no kinds"; "bad dimension of {}"; "no relations"; "no
// symbols"; "invalid float literal", "cannot parse float from empty string",
// "{}: bad default"; "no forms"; "bad forms"; "expected a list"; and the
// messages of read_formula_expr. Nothing of a failed pack is kept.
Result<EngineModel, ErrorText> load_model_pack(std::string_view text);

// The first relation whose key equals `key` byte for byte; procedures are not
// searched.
const Relation* find_relation(const std::vector<Relation>& relations, std::string_view key);

// The first procedure whose key equals `key` byte for byte, or none.
const Capability* find_procedure(const std::vector<Capability>& procedures, std::string_view key);

// find_procedure over the model's procedures, through its procedure_index (a
// binary search of the key's hash) while the index has one entry per
// procedure, in pack order otherwise. The index is the loader's: code that changes a loaded
// model's procedures clears it.
const Capability* find_procedure_by_key(const EngineModel& model, std::string_view key);

// Where the current model comes from: the pack built into the program and the
// model package's dispatcher.
struct ModelSource {
  std::string_view pack_text;
  Dispatcher dispatcher = nullptr;
};

// The process's model. The first call loads `source` (callers that arrive while
// it loads wait for it) and attaches its dispatcher; every later call ignores its
// argument and returns the same model, which never changes again. A bundled pack
// that does not load is a defect of the build: the program stops with
// "the bundled model data is valid: " and the loader's text quoted.
const EngineModel& current_model(const ModelSource& source);

}  // namespace merido
