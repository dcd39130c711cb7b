/*
 * Decides which values in a request a sweep may move. capability_input_infos describes the
 * declared inputs. sweep_candidates reads each request input by its declared type into one of
 * three lists, merges them by priority, drops numbers that match node names of a network input
 * through keep_sweep_input, and cuts the result to what samples_left allows. parse_number_text
 * splits a scalar into number and unit text, and text_candidates finds whole numbers inside free
 * text. Each candidate records where its value sits (the whole input, a list entry, or a text
 * span) so input_text_with_entry can write a new value back.
 */
#include "engine/figures/sweep_candidates.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/base/ascii.hpp"
#include "engine/base/text.hpp"
#include "engine/base/utf8.hpp"
#include "engine/core/answer.hpp"
#include "engine/figures/figure_labels.hpp"
#include "engine/figures/sampling.hpp"
#include "engine/runtime/num.hpp"
#include "engine/figures/figure_kinds.hpp"

namespace merido {

namespace {

// Vectors longer than 64 entries give no candidate; from shorter ones only the first 6 entries are
// taken.
constexpr std::size_t kMaxVectorLength = 64;
constexpr std::size_t kVectorEntries = 6;
// Matrices of more than 400 cells are skipped; only the first 4 cells in row-major order are
// taken.
constexpr std::size_t kMaxMatrixCells = 400;
constexpr std::size_t kMatrixEntries = 4;
// Texts over 400 bytes are not scanned; a text gives at most 2 numbers of at most 6 digits each.
constexpr std::size_t kMaxTextBytes = 400;
constexpr std::size_t kMaxDigitRun = 6;
constexpr std::size_t kTextNumbers = 2;
constexpr std::size_t kListBMax = 8;
// Node names come from at most the first 200 edges of each network input.
constexpr std::size_t kNodeEdges = 200;
constexpr double kMaxInteger = 1e15;

// Returns the first info of the name; an input with none is skipped by every caller here.
const InputInfo* find_info(const std::vector<InputInfo>& infos, std::string_view name) {
  for (const InputInfo& info : infos) {
    if (info.name == name) return &info;
  }
  return nullptr;
}

// Copies the declared bounds and label; the caller sets the value and how it is written back.
SweepInput whole_input(const RequestInput& input, const InputInfo& info) {
  SweepInput c;
  c.input_name = input.name;
  c.min = info.min;
  c.max = info.max;
  c.label = info.display_label();
  return c;
}

// Relation infos carry no declaration, so they never coerce; a coercion error also gives none.
std::optional<BoundValue> coerced(const InputInfo& info, const InputValue& value) {
  if (!info.declaration) return std::nullopt;
  auto bound = coerce_input(*info.declaration, value);
  if (bound.is_error()) return std::nullopt;
  return bound.release_value();
}

// The whole numbers written in a text as runs of ASCII digits: not part of a
// decimal number (no "." before, no "." and digit after) and at most 6 digits.
void text_candidates(const RequestInput& input, const std::string& text, std::vector<SweepInput>& out) {
  std::size_t found = 0;
  std::size_t i = 0;
  // Runs that are passed over do not count toward the two numbers.
  while (i < text.size() && found < kTextNumbers) {
    if (!is_ascii_digit(text[i])) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < text.size() && is_ascii_digit(text[i])) ++i;
    const std::size_t end = i;
    // In "3.14" neither run is taken: "3" is followed by a fraction and "14" follows a point. In
    // "v2." the "2" is taken, because no digit follows the point.
    const bool after_point = begin > 0 && text[begin - 1] == '.';
    const bool before_fraction = end + 1 < text.size() && text[end] == '.' && is_ascii_digit(text[end + 1]);
    // i already stands past the run, so continuing cannot loop on it.
    if (after_point || before_fraction || end - begin > kMaxDigitRun) continue;
    double n = 0;
    for (std::size_t k = begin; k < end; ++k) n = n * 10 + (text[k] - '0');  // at most 6 digits: exact
    SweepInput c;
    c.input_name = input.name;
    c.whole = true;
    c.value = n;
    // The whole text is kept with the digit span, so a new value replaces just those digits.
    c.text = text;
    c.span = {begin, end};
    c.label = fill_format("the number {} in {} ({})", {py_int_text(round_to_whole(c.value)), input.name,
                                                         shorten_label(text, 24)});
    out.push_back(std::move(c));
    ++found;
  }
}

}  // namespace

// Returns at the first procedure with the key, even one with no inputs; only when none matches are
// relation symbols read.
std::vector<InputInfo> capability_input_infos(const EngineModel& model, std::string_view key) {
  std::vector<InputInfo> infos;
  for (const Capability& procedure : model.procedures) {
    if (procedure.key != key) continue;
    for (const InputSpec& spec : procedure.inputs) {
      InputInfo info;
      info.name = spec.symbol;
      info.meaning = spec.meaning;
      // Every numeric type collapses to Number; a boolean input is given the choices "true" and
      // "false".
      info.type = is_number_type(spec.type) ? InputType::Number : spec.type;
      info.unit = default_unit_of_kind(model, spec.kind);
      if (spec.min) info.min = spec.min->value;
      if (spec.max) info.max = spec.max->value;
      info.choices = info.type == InputType::Boolean ? std::vector<std::string>{"true", "false"} : spec.choices;
      info.declaration = spec;
      infos.push_back(std::move(info));
    }
    return infos;
  }
  if (const Relation* relation = find_relation(model.relations, key)) {
    for (const RelationSymbol& symbol : relation->symbols) {
      InputInfo info;
      info.name = symbol.name;
      info.meaning = symbol.desc;
      info.type = InputType::Number;
      info.unit = default_unit_of_kind(model, symbol.kind);
      if (symbol.sign != SignDomain::Any) info.min = 0.0;
      infos.push_back(std::move(info));
    }
  }
  return infos;
}

std::optional<std::pair<double, std::string>> parse_number_text(std::string_view raw) {
  // 1. Trimmed, with U+2212 MINUS SIGN read as "-".
  const std::string text = replace_all(trim_white_space(raw), "\u2212", "-");
  // 2. Sign, a run of digits and points holding a digit, an optional exponent.
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digit = false;
  // Several points pass this scan, as in "1.2.3"; parse_decimal below decides whether the run
  // reads.
  while (i < text.size() && (is_ascii_digit(text[i]) || text[i] == '.')) {
    digit = digit || is_ascii_digit(text[i]);
    ++i;
  }
  if (!digit) return std::nullopt;
  // The exponent is taken only when a digit follows; otherwise the "e" stays in the unit text.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && is_ascii_digit(text[j])) {
      while (j < text.size() && is_ascii_digit(text[j])) ++j;
      i = j;
    }
  }
  // 3. The number part must read as a float; the trimmed rest is the unit.
  const std::optional<double> value = parse_decimal(std::string_view(text).substr(0, i));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  std::string unit(trim_white_space(std::string_view(text).substr(i)));
  // 4. A rest that begins like an expression is no unit.
  if (!unit.empty() && std::string_view("(*+-/^").find(unit.front()) != std::string_view::npos) {
    return std::nullopt;
  }
  return std::make_pair(*value, std::move(unit));
}

bool keep_sweep_input(const std::vector<std::string>& node_names, const std::vector<InputInfo>& infos,
                      const SweepInput& candidate) {
  const double v = candidate.value;
  // Non-finite and fractional values never name a node: 3.5 is kept whatever the node names are.
  if (!std::isfinite(v) || v != std::trunc(v)) return true;
  const std::string text = py_int_text(round_to_whole(v));
  if (std::find(node_names.begin(), node_names.end(), text) == node_names.end()) return true;
  const InputInfo* info = find_info(infos, candidate.input_name);
  // Example: with node names {"3"}, a value of 3 in a number or vector input is dropped, but a 3
  // in an integer input is kept.
  return !(info && (info->type == InputType::Number || info->type == InputType::Vector));
}

std::vector<SweepInput> sweep_candidates(const std::vector<RequestInput>& inputs,
                                         const std::vector<InputInfo>& infos, const SampleBudget& budget) {
  // 1. Three working lists, in request-input order.
  std::vector<SweepInput> list_a;  // whole number and integer inputs
  std::vector<SweepInput> list_b;  // vector entries and numbers inside texts
  std::vector<SweepInput> list_c;  // matrix entries
  for (const RequestInput& input : inputs) {
    const InputInfo* info = find_info(infos, input.name);
    if (info == nullptr) continue;
    const InputType type = info->type;
    if (type == InputType::Number || type == InputType::Integer) {
      const std::optional<std::string> text = input_value_text(input.value);
      if (!text) continue;
      const auto number = parse_number_text(*text);
      if (!number) continue;
      SweepInput c = whole_input(input, *info);
      c.value = number->first;
      if (type == InputType::Number) {
        // typed_unit is what write-back appends; unit falls back to the declared default when
        // nothing was typed.
        c.typed_unit = number->second;
        c.unit = number->second.empty() ? info->unit : number->second;
      } else {
        // An integer input needs no unit text, a magnitude of at most 1e15 and no fraction: "7"
        // and "7.0" pass, "7 m" and "7.5" do not.
        if (!number->second.empty() || std::fabs(c.value) > kMaxInteger || c.value != std::trunc(c.value)) {
          continue;
        }
        // whole makes write-back use integer text.
        c.whole = true;
      }
      list_a.push_back(std::move(c));
    } else if (type == InputType::Vector) {
      // A list too long to sweep is passed over before its numbers are read.
      if (const std::optional<std::size_t> entries = vector_entry_count(input.value);
          entries && *entries > kMaxVectorLength) {
        continue;
      }
      const std::optional<BoundValue> bound = coerced(*info, input.value);
      if (!bound || bound->kind() != BoundValue::Vector) continue;
      const auto& vector = std::get<std::vector<double>>(bound->value);
      if (vector.empty() || vector.size() > kMaxVectorLength) continue;
      for (std::size_t k = 0; k < vector.size() && k < kVectorEntries; ++k) {
        SweepInput c;
        c.placement = SweepInput::Placement::ListEntry;
        c.entry_index = k;
        c.input_name = input.name;
        // Each entry's candidate holds the whole vector, so write-back rebuilds the list with one
        // entry changed.
        c.values = vector;
        c.value = vector[k];
        c.label = fill_format("{}, entry {}", {info->display_label(), std::to_string(k + 1)});
        c.unit = info->unit;
        list_b.push_back(std::move(c));
      }
    } else if (type == InputType::Matrix) {
      const std::optional<BoundValue> bound = coerced(*info, input.value);
      if (!bound || bound->kind() != BoundValue::Matrix) continue;
      const auto& rows = std::get<std::vector<std::vector<double>>>(bound->value);
      if (rows.empty() || rows.front().empty()) continue;
      // The row length comes from the first row; the label maps k to row k / r + 1, so k = 5 with
      // r = 3 is row 2, column 3.
      const std::size_t r = rows.front().size();
      // Dividing avoids overflow: with r = 3 at most 133 rows pass, since 400 / 3 is 133.
      if (rows.size() > kMaxMatrixCells / r) continue;  // rows x r at most 400
      std::vector<double> flat;
      for (const auto& row : rows) flat.insert(flat.end(), row.begin(), row.end());
      for (std::size_t k = 0; k < flat.size() && k < kMatrixEntries; ++k) {
        SweepInput c;
        c.placement = SweepInput::Placement::ListEntry;
        c.entry_index = k;
        c.row_length = r;
        c.input_name = input.name;
        c.values = flat;
        c.value = flat[k];
        c.label = fill_format("{}, row {} column {}",
                              {info->display_label(), std::to_string(k / r + 1), std::to_string(k % r + 1)});
        c.unit = info->unit;
        list_c.push_back(std::move(c));
      }
    } else if (type == InputType::Text) {
      const std::optional<std::string> text = input_value_text(input.value);
      if (!text || text->size() > kMaxTextBytes) continue;
      // Truth assignments and boolean formulas hold no numbers to sweep.
      if (parse_truth_assignments(*text) || parse_boolean_formula(*text)) continue;
      text_candidates(input, *text, list_b);
    }
  }

  // 2. Merge: A, then at most 8 of B while fewer than 10 are held; C only when
  // nothing else is.
  std::vector<SweepInput> candidates = std::move(list_a);
  // Example: 3 in A and 12 in B take min(7, 8, 12) = 7 from B, making 10; with 12 in A, nothing
  // from B and A is cut to 10.
  if (candidates.size() < kMaxSweepCandidates) {
    const std::size_t take = std::min({kMaxSweepCandidates - candidates.size(), kListBMax, list_b.size()});
    for (std::size_t i = 0; i < take; ++i) candidates.push_back(std::move(list_b[i]));
  }
  if (candidates.size() > kMaxSweepCandidates) candidates.resize(kMaxSweepCandidates);
  // Matrix entries are used only when A and B together gave nothing.
  if (candidates.empty()) {
    candidates = std::move(list_c);
    if (candidates.size() > kMaxSweepCandidates) candidates.resize(kMaxSweepCandidates);
  }

  // 3. Numbers that name a node of a network input are no quantities to sweep.
  std::vector<std::string> node_names;
  for (const RequestInput& input : inputs) {
    const InputInfo* info = find_info(infos, input.name);
    if (info == nullptr || info->type != InputType::Edges) continue;
    const std::optional<BoundValue> bound = coerced(*info, input.value);
    if (!bound || bound->kind() != BoundValue::Edges) continue;
    const auto& edges = std::get<std::vector<Edge>>(bound->value);
    for (std::size_t e = 0; e < edges.size() && e < kNodeEdges; ++e) {
      // Both endpoints are recorded once each, in first-seen order.
      for (const std::string* name : {&edges[e].u, &edges[e].v}) {
        if (std::find(node_names.begin(), node_names.end(), *name) == node_names.end()) {
          node_names.push_back(*name);
        }
      }
    }
  }
  if (!node_names.empty()) {
    std::erase_if(candidates, [&](const SweepInput& c) { return !keep_sweep_input(node_names, infos, c); });
  }

  // 4. One candidate per 10 samples left, at least one.
  const std::uint64_t n = std::max<std::uint64_t>(samples_left(budget) / 10, 1);
  if (candidates.size() > n) candidates.resize(static_cast<std::size_t>(n));
  return candidates;
}

}  // namespace merido
