// The plain records that the figure planner and the figure kinds pass between
// them: the outputs of an answer, references to one numeric output, the
// sampling state of one figure request, the description of the capability's
// declared inputs, the inputs that a sweep may move, the planning context
// handed read-only to every figure kind, and the colours that the classes of a
// shading output keep over a plan's figures.
//
// Records only: no behaviour beyond small constructors, tests of a tag and the
// lookup of a class's colour. Every record owns what it holds (texts, JSON
// values, copies of the request inputs), except `SampleBudget::model` and
// `PlanContext::procedure`, which point into the process's read-only model.
// None of them is shared between threads: a figure request runs on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/core/coerce.hpp"
#include "engine/core/pack.hpp"

namespace merido {

// One output of an answer as the figure code sees it. A unit that is empty or
// exactly "1" counts as no unit; the description (the output's meaning) is the
// display name when it is not empty.
struct OutputEntry {
  std::string name;
  std::string unit;
  std::string description;
  JsonValue value;
};

// A reference to one numeric output: the output of a name as a whole, or entry
// `index` (from 0) of the output of that name whose value is a list.
struct OutputRef {
  enum class Kind { Whole, Entry };
  Kind kind = Kind::Whole;
  std::string name;
  std::size_t index = 0;  // meaningful for an Entry only

  static OutputRef whole(std::string name) { return OutputRef{Kind::Whole, std::move(name), 0}; }
  static OutputRef entry(std::string name, std::size_t index) {
    return OutputRef{Kind::Entry, std::move(name), index};
  }
  bool is_entry() const { return kind == Kind::Entry; }
  bool operator==(const OutputRef&) const = default;
};

// Reads the monotonic clock in whole microseconds. The planner uses the steady
// clock; tests hand in a clock of their own.
using MicrosClock = std::int64_t (*)();

// The sampling state of one figure request: created when planning starts,
// changed by every sample, dropped when planning ends. Fields in the order of
// their description; `clock` is how `start` and every later reading are taken.
struct SampleBudget {
  bool ms_given = false;      // the request carried a usable "ms"
  double ms = 0.0;            // milliseconds that one solve takes, as stated
  bool first_done = false;    // the first cost is known
  std::uint64_t first_cost = 0;  // work of the first solve, at least 2000
  std::int64_t start = 0;     // clock reading when planning began, in µs
  const EngineModel* model = nullptr;
  std::string key;
  std::optional<std::string> target;
  std::uint64_t samples_taken = 0;  // solves started through solve_sample
  std::uint64_t sample_cap = 400;   // 1 to 400
  std::uint64_t budgeted_work = 0;  // saturating sum of the budgeted solves' work
  std::uint64_t budgeted_solves = 0;
  std::uint64_t work_used = 0;      // first cost (when solved here) plus budgeted work, saturating
  bool last_interrupted = false;    // the last budgeted solve hit its work budget
  MicrosClock clock = nullptr;
};

// The planner's description of one declared input of the capability: for a
// procedure its input declaration, for a formula capability one of its
// symbols (type "number", no declaration).
struct InputInfo {
  std::string name;
  std::string meaning;
  InputType type = InputType::Number;  // never Unstated: a number input is Number
  std::string unit;  // of the input's quantity kind; empty for "number" or an unknown kind
  std::optional<double> min;
  std::optional<double> max;
  std::vector<std::string> choices;  // "true" and "false" for a boolean input
  std::optional<InputSpec> declaration;  // what coerce_input needs; absent for formula symbols

  // The label shown for the input: its meaning, else its name.
  const std::string& display_label() const { return meaning.empty() ? name : meaning; }
};

// One number that a sweep may move: a numeric input as a whole, one entry of a
// vector or matrix input, or a whole number written inside a text input (which
// counts as a whole input and carries `text` and `span`). The ranking sets
// `step`, `plot_refs`, `shade_output`, `explicit_values` and the flags other
// than `whole`; a fresh candidate has none of them.
struct SweepInput {
  enum class Placement { WholeInput, ListEntry };
  Placement placement = Placement::WholeInput;
  std::size_t entry_index = 0;       // list entry: index in the flattened list
  std::optional<double> min;         // declared bounds of a number or integer input
  std::optional<double> max;
  std::optional<double> step;        // moves in multiples of it
  std::optional<std::size_t> row_length;  // matrix entry: length of the first row
  std::string input_name;
  std::string typed_unit;            // the unit written after the number (number inputs)
  std::string label;
  std::string unit;                  // for axes; may be empty
  std::vector<double> values;        // list entry: the whole list, row by row
  std::vector<OutputRef> plot_refs;
  std::optional<std::string> text;   // number inside a text: the whole text as entered
  std::pair<std::size_t, std::size_t> span{0, 0};  // number inside a text: [begin, end) in bytes
  std::optional<std::string> shade_output;
  std::optional<std::vector<double>> explicit_values;
  double value = 0.0;                // the user's value
  bool whole = false;                // only whole numbers are valid
  bool symmetric = false;
  bool log_like = false;
  bool walk_outward = false;

  bool is_list_entry() const { return placement == Placement::ListEntry; }
  bool in_text() const { return text.has_value(); }
  // A numeric input as a whole: neither a list entry nor a number inside a text.
  bool is_plain_input() const { return !is_list_entry() && !in_text(); }
};

// One probe range of the sweep ranking.
struct SweepWindow {
  enum class Kind { Plain, Stepped };
  enum class Test { None, Symmetric, LogLike, WalkOutward };
  Kind kind = Kind::Plain;
  double step = 0.0;  // meaningful for a stepped window
  std::vector<double> bounds;
  Test test = Test::None;
};

// What the planner prepares once and hands, read only, to every figure kind.
struct PlanContext {
  std::string target_name;                 // the wanted output; may be empty
  std::vector<OutputEntry> outputs;        // of the first answer
  std::vector<OutputRef> target_refs;      // what the figures plot; the first is the target
  std::string answer_text;                 // at most 64 characters
  std::vector<InputInfo> input_infos;      // one per declared input
  std::optional<std::string> category_output;  // the output that shades charts
  std::vector<RequestInput> inputs;        // the request's inputs, as given
  // The capability planned (in the model, which outlives the plan); null for a
  // formula capability. Its questions name outputs whose meaning is a formula.
  const Capability* procedure = nullptr;
};

// The classes of a shading output (short texts such as "inside") in the order
// in which they took their colours over the figures of one plan, so that a
// class keeps one colour in every figure of a page.
struct CategoryColours {
  std::vector<std::string> order;

  // The class's index into the rows of four classes; a new one takes the next.
  std::size_t colour_of(const std::string& category) {
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (order[i] == category) return i;
    }
    order.push_back(category);
    return order.size() - 1;
  }
};

}  // namespace merido
