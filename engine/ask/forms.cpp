/*
 * Turns each documented question entry of the model into a DocumentedForm, then matches new
 * questions against those forms to read their request inputs. read_documented_form trims the
 * question into tokens and collects, for every Number or Group token, the pack inputs whose value
 * that token could hold. It keeps only unambiguous candidates, and of those only the ones the
 * entry's checks confirm; a check is the same question with one token changed. Slotted inputs are
 * read from a matched question through SlotValueReader, and the other inputs keep a fixed value.
 * confirm_slots reuses match_documented_form on one-input forms, so confirming and reading share
 * one path, and documented_forms caches the parsed forms per model fingerprint.
 */
#include "engine/ask/forms.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "engine/ask/value_texts.hpp"
#include "engine/base/utf8.hpp"
#include "engine/search/word_index.hpp"

namespace merido {
namespace {

// Only the first 32 entries of an entry's "checks" array are looked at; later ones never confirm
// or refute a slot.
constexpr std::size_t kCheckLimit = 32;
// Largest magnitude an integer slot accepts. It lies below 2^53, so every whole double within it
// converts to int64 exactly.
constexpr double kIntegerLimit = 9e15;

// A slot candidate while an entry is read: element is set for an element of
// a Group.
struct Candidate {
  // The pack input this candidate would fill.
  std::string name;
  std::size_t position = 0;
  // The index within the Group's list. Two candidates at one Group position can coexist when they
  // read different elements.
  std::optional<std::size_t> element;
  SlotReading reading;
};

// What the candidate rules need of one entry.
struct EntryContext {
  const EngineModel& model;
  const Relation* relation = nullptr;  // set for a relation form
  // The trimmed question tokens. The context only refers to the model and the tokens, so both must
  // outlive it.
  const TokenList& tokens;
};

// Documented questions and check questions go through the same trim, so their token counts and
// positions line up with each other.
TokenList trimmed_tokens(std::string_view text) {
  const TokenList all = tokenize_question(text);
  const TokenRange range = trim_question(all);
  return clone_tokens(all, range.start, range.end);
}

// Yields nothing for non-numbers and for NaN or infinite values, so later comparisons never see
// them.
std::optional<double> finite_number(const JsonValue& value) {
  if (!value.is_number()) return std::nullopt;
  const std::optional<double> x = value.number_as_f64();
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return x;
}

// A number written without fraction or exponent that fits 64 bits, signed or
// unsigned ("9", "-3"; not "2.0").
bool written_as_integer(const JsonValue& value) {
  if (!value.is_number()) return false;
  // Values that number_as_i64 reads count at once. Otherwise only plain unsigned digit strings up
  // to 18446744073709551615 pass.
  if (value.number_as_i64()) return true;
  const std::string& text = value.number_text();
  if (text.empty() || text.size() > 20 || text[0] == '-') return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  // Digit strings of equal length compare as text the same way they compare as numbers. So
  // "18446744073709551616" is rejected, while any shorter digit string passes.
  return text.size() < 20 || text <= "18446744073709551615";
}

const RelationSymbol* relation_symbol(const Relation& relation, std::string_view name) {
  for (const RelationSymbol& symbol : relation.symbols) {
    if (symbol.name == name) return &symbol;
  }
  return nullptr;
}

// Returns null when the relation has no symbol of that name or the model has no kind for it;
// callers then treat the input as no quantity.
const QuantityKind* symbol_kind(const EngineModel& model, const Relation& relation, std::string_view name) {
  const RelationSymbol* symbol = relation_symbol(relation, name);
  if (symbol == nullptr) return nullptr;
  const auto found = model.kinds.find(symbol->kind);
  return found == model.kinds.end() ? nullptr : &found->second;
}

// The SI number of a value read in a unit of the kind: number × scale, plus
// the offset unless the kind is one of differences.
double to_si(double number, const ParsedUnit& unit, const QuantityKind& kind) {
  // Example: 2 in a unit of scale 1000 and offset 5 gives 2005, or 2000 when the kind is one of
  // differences.
  return kind.difference ? number * unit.scale : number * unit.scale + unit.offset;
}

// Reads the "si" member of an object value. A value without it, or with a non-finite one, yields
// nothing.
std::optional<double> si_of(const JsonValue& value) {
  const JsonValue* si = value.get("si");
  return si ? finite_number(*si) : std::nullopt;
}

// Rule 1: a Number token of a relation form, as a quantity of the input's kind.
std::optional<SlotReading> relation_candidate(const EntryContext& ctx, std::size_t i, std::string_view name,
                                              const JsonValue& value) {
  // This rule needs both a kind for the input and an "si" number; without either, no candidate can
  // be read from a Number token.
  const QuantityKind* kind = symbol_kind(ctx.model, *ctx.relation, name);
  const std::optional<double> si = si_of(value);
  if (kind == nullptr || !si) return std::nullopt;
  const double x = ctx.tokens[i].value;
  const std::optional<UnitReading> unit = read_unit_text(ctx.tokens, i);
  double t;
  std::string unit_text;
  // A unit after the number counts only when its dimension matches the kind. A dimensionless kind
  // takes the bare number, and any other case gives no candidate.
  if (unit && same_dimension(unit->unit.dimension, kind->dimension)) {
    t = to_si(x, unit->unit, *kind);
    unit_text = unit->text;
  } else if (is_dimensionless(kind->dimension)) {
    t = x;
  } else {
    return std::nullopt;
  }
  // The sign may be flipped. Question "5" against si -5 gives a negated reading, so matching later
  // writes the question's number with its sign turned.
  if (numbers_close(t, *si)) return SlotQuantityText{unit_text, false};
  if (numbers_close(-t, *si)) return SlotQuantityText{unit_text, true};
  return std::nullopt;
}

// Rules 2 to 5, for a token of a plain form.
std::optional<SlotReading> plain_candidate(const EntryContext& ctx, std::size_t i, const JsonValue& value) {
  const Token& token = ctx.tokens[i];
  if (token.kind == TokenKind::Number) {
    const double x = token.value;
    if (const std::optional<double> v = finite_number(value)) {
      // A number value.
      if (numbers_close(x, *v)) return SlotNumber{written_as_integer(value)};
      // Example: "50 %" against the value 0.5 reads as a percent.
      if (i + 1 < ctx.tokens.size() && ctx.tokens[i + 1].raw == "%" && numbers_close(x / 100, *v)) {
        return SlotPercent{};
      }
      if (const auto unit = read_unit_text(ctx.tokens, i)) {
        // With a unit after the number, the value is compared with number × scale + offset. Unlike
        // to_si, the offset is always added here.
        if (numbers_close(x * unit->unit.scale + unit->unit.offset, *v)) return SlotUnit{unit->text};
      }
      return std::nullopt;
    }
    if (value.is_string()) {
      // A number and a unit given as text: the unit written after the
      // question's number must be the value's unit as written.
      const std::string_view trimmed = trim_white_space(value.as_string());
      const TokenList parts = tokenize_question(trimmed);
      if (parts.empty() || parts[0].kind != TokenKind::Number || !numbers_close(parts[0].value, x)) {
        return std::nullopt;
      }
      // Guards the substr below: the number's raw text must fit inside the trimmed value.
      if (parts[0].raw.size() > trimmed.size()) return std::nullopt;
      const std::string_view rest = trim_white_space(trimmed.substr(parts[0].raw.size()));
      const std::optional<UnitReading> unit = read_unit_text(ctx.tokens, i);
      // The question's unit must equal the rest exactly. For example, the value "3 kg" needs "kg"
      // written after a 3 in the question.
      if (rest.empty() || !unit || unit->text != rest) return std::nullopt;
      return SlotQuantityText{std::string(rest), false};
    }
    return std::nullopt;
  }
  // A Group token.
  if (value.is_array()) {
    // A list value.
    const std::optional<JsonValue> list = read_number_text(token.raw);
    if (list && json_numbers_equal(*list, value)) return SlotList{};
    return std::nullopt;
  }
  if (value.is_string()) {
    // A list given as text, with or without its brackets.
    const std::string_view trimmed = trim_white_space(value.as_string());
    const bool brackets = !trimmed.empty() && trimmed.front() == '[';
    const std::optional<JsonValue> list = read_number_text(token.raw);
    // Text without a leading "[" is wrapped in brackets before reading, so "1, 2" and "[1, 2]"
    // both fit a question group of 1 and 2. brackets records which way the value was written, so
    // matching can write it the same way.
    const std::optional<JsonValue> wanted =
        read_number_text(brackets ? std::string(trimmed) : "[" + std::string(trimmed) + "]");
    if (list && wanted && json_numbers_equal(*list, *wanted)) return SlotListText{brackets};
  }
  return std::nullopt;
}

// The candidates of every Number and Group token (not one right after "^",
// nor a number with a power after it or inside one), for each pack input in
// order: the first rule that yields one.
std::vector<Candidate> collect_candidates(const EntryContext& ctx, const JsonObject& inputs) {
  std::vector<Candidate> candidates;
  const QuestionPowers powers = read_powers(ctx.tokens);
  for (std::size_t i = 0; i < ctx.tokens.size(); ++i) {
    const Token& token = ctx.tokens[i];
    // Tokens right after "^" are exponents, and tokens at or inside a power belong to it, so
    // neither becomes a slot.
    if (i > 0 && ctx.tokens[i - 1].raw == "^") continue;
    if (powers.at[i] || powers.inside[i]) continue;
    if (token.kind != TokenKind::Number && token.kind != TokenKind::Group) continue;
    // Every input is tried against the token. One token may thus yield candidates for several
    // inputs, and choose_slots resolves that.
    for (const auto& [name, value] : inputs) {
      if (ctx.relation != nullptr && token.kind == TokenKind::Number) {
        // Only this rule applies to a Number token of a relation form.
        if (auto reading = relation_candidate(ctx, i, name, value)) {
          candidates.push_back({name, i, std::nullopt, std::move(*reading)});
        }
        continue;
      }
      if (auto reading = plain_candidate(ctx, i, value)) {
        candidates.push_back({name, i, std::nullopt, std::move(*reading)});
        // An input that reads the whole token is not also tried element by element.
        continue;
      }
      // Elements of a Group that equal a number value; never in a
      // relation form.
      if (token.kind != TokenKind::Group || ctx.relation != nullptr) continue;
      const std::optional<double> v = finite_number(value);
      const std::optional<JsonValue> list = read_number_text(token.raw);
      if (!v || !list) continue;
      const std::vector<JsonValue>& items = list->as_array();
      // Example: value 3 against the group [3, 4, 3] gives element candidates at indexes 0 and 2.
      // These then clash by name in choose_slots.
      for (std::size_t k = 0; k < items.size(); ++k) {
        const std::optional<double> x = finite_number(items[k]);
        if (x && numbers_close(*x, *v)) {
          candidates.push_back({name, i, k, SlotElement{k, written_as_integer(value)}});
        }
      }
    }
  }
  return candidates;
}

// Two candidates clash when they sit at one position, unless both read different elements of the
// same Group.
bool conflict(const Candidate& a, const Candidate& b) {
  if (a.position != b.position) return false;
  return !(a.element && b.element && *a.element != *b.element);
}

// Whether a token of the same kind and text stands elsewhere in the question
// (exponents after "^" not counted).
bool repeated(const TokenList& tokens, std::size_t at) {
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (k == at || (k > 0 && tokens[k - 1].raw == "^")) continue;
    if (tokens[k].kind == tokens[at].kind && tokens[k].text == tokens[at].text) return true;
  }
  return false;
}

std::vector<FormSlot> choose_slots(const std::vector<Candidate>& candidates, const TokenList& tokens,
                                   std::vector<std::string>& names) {
  std::vector<FormSlot> slots;
  for (std::size_t a = 0; a < candidates.size(); ++a) {
    // A candidate is kept only when no other candidate shares its position (apart from distinct
    // elements) and no other candidate has its input name. An input that fits two tokens is
    // therefore dropped.
    bool alone = true;
    for (std::size_t b = 0; b < candidates.size() && alone; ++b) {
      if (a == b) continue;
      alone = !conflict(candidates[a], candidates[b]) && candidates[a].name != candidates[b].name;
    }
    // In "gcd of 4 and 4" neither 4 becomes a slot, because the same token text stands twice.
    if (!alone || repeated(tokens, candidates[a].position)) continue;
    // slots and names stay parallel: names[s] is the input of slots[s]. confirm_slots and
    // read_documented_form rely on this.
    slots.push_back({candidates[a].reading, candidates[a].position});
    names.push_back(candidates[a].name);
  }
  return slots;
}

// The names whose values differ between the form's inputs and a check's, and
// those present in only one of them.
std::set<std::string> changed_names(const JsonObject& form, const JsonObject& check, bool si) {
  std::set<std::string> changed;
  for (const auto& [name, value] : form) {
    const JsonValue* other = check.find(name);
    // Values are compared through form_values_equal, by SI number for relation forms.
    if (other == nullptr || !form_values_equal(*other, value, si)) changed.insert(name);
  }
  for (const auto& [name, value] : check) {
    if (!form.contains(name)) changed.insert(name);
  }
  return changed;
}

// The value that a slot reads from a check's question, as the check's inputs
// write it: JSON of the input value, or for a quantity of a relation form its
// SI number as {"si": number}.
std::optional<JsonValue> slot_value_json(const EntryContext& ctx, const std::string& name, const InputValue& read) {
  // A kind exists only for a relation input whose symbol has a known kind; every other input
  // converts as a plain value.
  const QuantityKind* kind = ctx.relation ? symbol_kind(ctx.model, *ctx.relation, name) : nullptr;
  if (kind == nullptr) return input_value_json(read);
  const auto* text = std::get_if<std::string>(&read.value);
  // A relation quantity is read as text (SlotQuantityText), so any other read value can't be
  // turned into SI and fails the check.
  if (text == nullptr) return std::nullopt;
  const TokenList tokens = tokenize_question(*text);
  if (tokens.empty() || tokens[0].kind != TokenKind::Number) return std::nullopt;
  double si = tokens[0].value;
  // Without a unit, the number is taken as already in SI.
  if (const std::optional<UnitReading> unit = read_unit_text(tokens, 0)) si = to_si(si, unit->unit, *kind);
  if (!std::isfinite(si)) return std::nullopt;
  JsonObject object;
  object.insert("si", input_value_json(InputValue{si}));
  return JsonValue::object(std::move(object));
}

bool slot_passes(const EntryContext& ctx, const std::string& key, const std::string& name, const FormSlot& slot,
                 const TokenList& check_tokens, const JsonObject& check_inputs,
                 const std::set<std::string>& changed) {
  // A slot whose input has the same value in the form and the check can't be confirmed by that
  // check.
  if (!changed.contains(name)) return false;
  // Builds a one-input form on the check's own tokens. Every literal position matches itself, so
  // this only tests what the slot's reading rule gives for the check's token.
  DocumentedForm single;
  single.tokens = check_tokens;
  single.unit_flags.assign(check_tokens.size(), false);
  single.outcome = Outcome::Solved;
  single.key = key;
  single.inputs.push_back(FormInput{name, slot});
  const std::optional<std::vector<RequestInput>> read = match_documented_form(single, check_tokens);
  const JsonValue* wanted = check_inputs.find(name);
  if (!read || wanted == nullptr) return false;
  const std::optional<JsonValue> value = slot_value_json(ctx, name, read->front().value);
  return value && form_values_equal(*value, *wanted, ctx.relation != nullptr);
}

// Keeps the slots that the checks confirm and none refutes.
void confirm_slots(const EntryContext& ctx, const std::string& key, const JsonObject& inputs,
                   const std::vector<JsonValue>& checks, std::vector<FormSlot>& slots,
                   std::vector<std::string>& names) {
  std::set<std::string> confirmed;
  std::set<std::string> refuted;
  const bool si = ctx.relation != nullptr;
  for (std::size_t c = 0; c < checks.size() && c < kCheckLimit; ++c) {
    const JsonValue* q = checks[c].get("q");
    const JsonValue* check_inputs = checks[c].get("inputs");
    if (q == nullptr || !q->is_string() || check_inputs == nullptr || !check_inputs->is_object()) continue;
    const TokenList tokens = trimmed_tokens(q->as_string());
    // A check counts only when it has the same token count and exactly one differing token, which
    // differing and several track.
    if (tokens.size() != ctx.tokens.size()) continue;
    std::optional<std::size_t> differing;
    bool several = false;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      if (tokens[k].raw == ctx.tokens[k].raw) continue;
      several = several || differing.has_value();
      differing = k;
    }
    if (!differing || several) continue;
    std::vector<std::size_t> here;
    for (std::size_t s = 0; s < slots.size(); ++s) {
      if (slots[s].position == *differing) here.push_back(s);
    }
    if (here.empty()) continue;
    const std::set<std::string> changed = changed_names(inputs, check_inputs->as_object(), si);
    // The number of changed inputs must equal the number of slots at the differing position.
    // Example: form "gcd of 12 and 18" and check "gcd of 12 and 20" with b changed from 18 to 20
    // give one slot and changed {b}, and reading 20 from the check must give b's value 20.
    bool passes = here.size() == changed.size();
    for (std::size_t k = 0; k < here.size() && passes; ++k) {
      passes = slot_passes(ctx, key, names[here[k]], slots[here[k]], tokens, check_inputs->as_object(), changed);
    }
    // All slots at that position are confirmed, or all refuted, together.
    for (const std::size_t s : here) (passes ? confirmed : refuted).insert(names[s]);
  }
  std::vector<FormSlot> kept;
  std::vector<std::string> kept_names;
  for (std::size_t s = 0; s < slots.size(); ++s) {
    // A slot that no check touches is never confirmed and is dropped; its input then keeps the
    // documented value as a fixed input.
    if (confirmed.contains(names[s]) && !refuted.contains(names[s])) {
      kept.push_back(std::move(slots[s]));
      kept_names.push_back(std::move(names[s]));
    }
  }
  slots = std::move(kept);
  names = std::move(kept_names);
}

// ---- matching ----

bool has_inner_capital(std::string_view raw) {
  // The first code point is skipped, so "Word" gives false and "aB" gives true.
  std::size_t pos = 0;
  if (raw.empty()) return false;
  utf8_next(raw, pos);
  while (pos < raw.size()) {
    if (u_isUUppercase(static_cast<UChar32>(utf8_next(raw, pos)))) return true;
  }
  return false;
}

bool case_sensitive_word(const Token& token) {
  if (token.kind != TokenKind::Word || is_stop_word(token.text)) return false;
  // Words shorter than 3 code points, or with a capital after the first letter, must match raw.
  return utf8_length(token.raw) < 3 || has_inner_capital(token.raw);
}

std::string without_white_space(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    if (!is_white_space(utf8_next(text, pos))) out.append(text.substr(start, pos - start));
  }
  return out;
}

bool literal_matches(const Token& form, const Token& question, bool unit_flag) {
  // Unit-flagged positions also compare raw, so a unit after a slot must be written exactly as in
  // the documented question.
  if (unit_flag || case_sensitive_word(form) || case_sensitive_word(question)) return form.raw == question.raw;
  if (form.kind == question.kind && form.text == question.text) return true;
  // Groups also match ignoring white space: "[1,2]" matches "[1, 2]".
  return form.kind == TokenKind::Group && question.kind == TokenKind::Group &&
         without_white_space(form.text) == without_white_space(question.text);
}

// The lists along the path of first elements: a flat list is 1 deep, and so
// is an empty one.
std::size_t list_depth(const JsonValue& list) {
  // Example: [[1,2],[3]] is 2 deep, and [1,[2]] is 1 deep.
  std::size_t depth = 1;
  const JsonValue* at = &list;
  while (!at->as_array().empty() && at->as_array().front().is_array()) {
    at = &at->as_array().front();
    ++depth;
  }
  return depth;
}

std::optional<InputValue> number_value(double x, bool integer) {
  if (!std::isfinite(x)) return std::nullopt;
  if (!integer) return InputValue{x};
  // An integer slot accepts only whole numbers within kIntegerLimit.
  if (x != std::trunc(x) || std::fabs(x) > kIntegerLimit) return std::nullopt;
  return InputValue{static_cast<std::int64_t>(x)};
}

std::string quantity_text(const Token& token, const SlotQuantityText& slot) {
  std::string number = token.raw;
  if (slot.negated) {
    // Leading "+" signs are dropped before the "-" is put in front. Raw "5" and "+5" both give
    // "-5", while "-5" gives "--5", which the loop below reduces to "5".
    const std::size_t plus = number.find_first_not_of('+');
    number = "-" + (plus == std::string::npos ? std::string() : number.substr(plus));
  }
  for (std::size_t at; (at = number.find("--")) != std::string::npos;) number.erase(at, 2);
  return slot.unit.empty() ? number : number + " " + slot.unit;
}

// Has one operator per reading kind. form_token is the documented token at the slot and token is
// the question's, and each operator yields nothing when the question's token can't give a value of
// that kind.
struct SlotValueReader {
  const Token& form_token;
  const Token& token;

  std::optional<InputValue> operator()(const SlotNumber& slot) const {
    return number_value(token.value, slot.integer);
  }
  std::optional<InputValue> operator()(const SlotPercent&) const {
    if (!std::isfinite(token.value)) return std::nullopt;
    return InputValue{token.value / 100};
  }
  std::optional<InputValue> operator()(const SlotQuantityText& slot) const {
    return InputValue{quantity_text(token, slot)};
  }
  std::optional<InputValue> operator()(const SlotUnit& slot) const {
    // The unit comes from the slot, not from the question. Unit-flagged positions have already
    // forced the question's unit text to equal it.
    auto unit = parse_unit(slot.unit);
    if (unit.is_error()) return std::nullopt;
    return InputValue{token.value * unit.value().scale + unit.value().offset};
  }
  std::optional<InputValue> operator()(const SlotElement& slot) const {
    const std::optional<JsonValue> list = read_number_text(token.raw);
    if (!list || slot.index >= list->as_array().size()) return std::nullopt;
    const JsonValue& item = list->as_array()[slot.index];
    if (!item.is_number()) return std::nullopt;
    // A number that can't be read as a double becomes NaN, which number_value rejects.
    return number_value(item.number_as_f64().value_or(std::numeric_limits<double>::quiet_NaN()), slot.integer);
  }
  std::optional<InputValue> operator()(const SlotList&) const {
    std::optional<JsonValue> list = same_shape_list();
    if (!list) return std::nullopt;
    return InputValue{std::move(*list)};
  }
  std::optional<InputValue> operator()(const SlotListText& slot) const {
    if (!same_shape_list()) return std::nullopt;
    const std::string_view trimmed = trim_white_space(token.raw);
    // Drops the first and last characters of the trimmed token, then puts brackets back only if
    // the documented value was written with them.
    std::string inner(trimmed.substr(1, trimmed.size() - 2));
    return InputValue{slot.brackets ? "[" + inner + "]" : inner};
  }

  // The question's list when both its token and the form's read as lists of
  // the same depth.
  std::optional<JsonValue> same_shape_list() const {
    std::optional<JsonValue> list = read_number_text(token.raw);
    const std::optional<JsonValue> form_list = read_number_text(form_token.raw);
    // The depth check keeps "[[1,2]]" from filling a slot documented as "[1,2]".
    if (!list || !form_list || list_depth(*list) != list_depth(*form_list)) return std::nullopt;
    return list;
  }
};

// The checks at a slotted position: the kinds agree and, with element slots,
// both tokens read as lists of one length whose other elements agree.
bool slotted_position_matches(const DocumentedForm& form, const TokenList& question, std::size_t k) {
  // Example: documented "[2, 5, 7]" with an element slot at index 1 matches "[2, 9, 7]", but not
  // "[3, 9, 7]" or "[2, 9]".
  if (form.tokens[k].kind != question[k].kind) return false;
  std::vector<std::size_t> elements;
  for (const FormInput& input : form.inputs) {
    const FormSlot* slot = input.slot();
    if (slot == nullptr || slot->position != k) continue;
    if (const auto* element = std::get_if<SlotElement>(&slot->reading)) elements.push_back(element->index);
  }
  if (elements.empty()) return true;
  const std::optional<JsonValue> mine = read_number_text(form.tokens[k].raw);
  const std::optional<JsonValue> theirs = read_number_text(question[k].raw);
  if (!mine || !theirs || mine->as_array().size() != theirs->as_array().size()) return false;
  for (std::size_t e = 0; e < theirs->as_array().size(); ++e) {
    if (!theirs->as_array()[e].is_number()) return false;
    if (std::find(elements.begin(), elements.end(), e) != elements.end()) continue;
    if (!json_numbers_equal(mine->as_array()[e], theirs->as_array()[e])) return false;
  }
  return true;
}

std::optional<JsonValue> text_as_list(const std::string& text) {
  // Falls back to wrapping the text in brackets, so "1, 2" reads as a list.
  if (auto list = read_number_text(text)) return list;
  return read_number_text("[" + text + "]");
}

// Numbers agree within numbers_close and other tokens must agree raw, so "3.0 m" and "3 m" agree.
bool tokens_agree(const std::string& a, const std::string& b) {
  const TokenList x = tokenize_question(a);
  const TokenList y = tokenize_question(b);
  if (x.size() != y.size()) return false;
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (x[k].kind == TokenKind::Number && y[k].kind == TokenKind::Number) {
      if (!numbers_close(x[k].value, y[k].value)) return false;
    } else if (x[k].raw != y[k].raw) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Yields nothing when "q" is missing, when a solved entry lacks a key or inputs, or when a
// relation input has no slot and no finite "si". Entries with another outcome come back with
// tokens and outcome only.
std::optional<DocumentedForm> read_documented_form(const JsonValue& entry, const EngineModel& model) {
  // 1. The trimmed question.
  const JsonValue* q = entry.get("q");
  if (q == nullptr || !q->is_string()) return std::nullopt;
  DocumentedForm form;
  form.tokens = trimmed_tokens(q->as_string());
  // 2. Outcome, key, unit flags.
  const JsonValue* outcome = entry.get("outcome");
  const JsonValue* key = entry.get("key");
  if (outcome != nullptr && outcome->is_string()) form.outcome = stated_outcome(outcome->as_string());
  form.unit_flags.assign(form.tokens.size(), false);
  // 3. A question with an outcome of its own keeps no key and no inputs.
  if (!is_outcome(form.outcome, Outcome::Solved)) return form;
  // 4. A solved question needs its key and inputs.
  const JsonValue* inputs = entry.get("inputs");
  if (key == nullptr || !key->is_string() || key->as_string().empty() || inputs == nullptr ||
      !inputs->is_object()) {
    return std::nullopt;
  }
  form.key = key->as_string();
  // The relation is null when the key names no relation, and then the plain rules apply.
  const EntryContext ctx{model, find_relation(model.relations, form.key), form.tokens};

  // 5. Slots: candidates, the choice, and the confirmation by the checks.
  std::vector<std::string> names;
  std::vector<FormSlot> slots = choose_slots(collect_candidates(ctx, inputs->as_object()), form.tokens, names);
  if (const JsonValue* checks = entry.get("checks"); checks && checks->is_array()) {
    confirm_slots(ctx, form.key, inputs->as_object(), checks->as_array(), slots, names);
  }

  // 6. The inputs in the entry's order, the unit flags and the target.
  for (const auto& [name, value] : inputs->as_object()) {
    // names holds at most one entry per input, since choose_slots drops candidates whose names
    // repeat.
    const auto slot = std::find(names.begin(), names.end(), name);
    if (slot != names.end()) {
      const FormSlot& chosen = slots[static_cast<std::size_t>(slot - names.begin())];
      const std::string* unit = nullptr;
      if (const auto* text = std::get_if<SlotQuantityText>(&chosen.reading)) unit = &text->unit;
      if (const auto* si = std::get_if<SlotUnit>(&chosen.reading)) unit = &si->unit;
      if (unit != nullptr && !unit->empty()) {
        if (const auto reading = read_unit_text(form.tokens, chosen.position)) {
          // Marks the tokens of the unit after the slot, without passing the end of the token
          // list.
          for (std::size_t k = 1; k <= reading->tokens && chosen.position + k < form.tokens.size(); ++k) {
            form.unit_flags[chosen.position + k] = true;
          }
        }
      }
      form.inputs.push_back(FormInput{name, chosen});
    } else if (ctx.relation != nullptr) {
      const std::optional<double> si = si_of(value);
      const JsonValue* number = value.get("si");
      // Only the bare "si" number is stored, and the entry is rejected when it is absent.
      if (!si || number == nullptr) return std::nullopt;
      form.inputs.push_back(FormInput{name, *number});
    } else {
      // An unslotted plain input keeps its documented value for every matching question.
      form.inputs.push_back(FormInput{name, value});
    }
  }
  if (const JsonValue* target = entry.get("target"); target && target->is_string()) {
    form.target = target->as_string();
  }
  return form;
}

std::optional<std::vector<RequestInput>> match_documented_form(const DocumentedForm& form,
                                                               const TokenList& question) {
  // The same number of tokens.
  if (question.size() != form.tokens.size()) return std::nullopt;
  // Slotted positions and literals.
  std::vector<bool> slotted(form.tokens.size(), false);
  for (const FormInput& input : form.inputs) {
    if (const FormSlot* slot = input.slot(); slot && slot->position < slotted.size()) slotted[slot->position] = true;
  }
  for (std::size_t k = 0; k < question.size(); ++k) {
    const bool matches = slotted[k] ? slotted_position_matches(form, question, k)
                                    : literal_matches(form.tokens[k], question[k], form.unit_flags[k]);
    if (!matches) return std::nullopt;
  }
  // The inputs.
  std::vector<RequestInput> read;
  read.reserve(form.inputs.size());
  for (const FormInput& input : form.inputs) {
    const FormSlot* slot = input.slot();
    if (slot == nullptr) {
      // Unslotted inputs give their stored JSON, the same for every matching question.
      read.push_back(RequestInput{input.name, input_from_json(std::get<JsonValue>(input.value))});
      continue;
    }
    std::optional<InputValue> value =
        std::visit(SlotValueReader{form.tokens[slot->position], question[slot->position]}, slot->reading);
    // One unreadable slot rejects the whole match.
    if (!value) return std::nullopt;
    read.push_back(RequestInput{input.name, std::move(*value)});
  }
  return read;
}

// Numbers compare within 1e-6. Strings compare as lists when both read as lists, and otherwise
// token by token. A string against a list is parsed first, and arrays compare element by element.
// In SI mode only the "si" members count, while nested elements are compared without it.
bool form_values_equal(const JsonValue& actual, const JsonValue& expected, bool si) {
  if (si) {
    const std::optional<double> a = si_of(actual);
    const std::optional<double> b = si_of(expected);
    return a && b && numbers_close(*a, *b, 1e-6);
  }
  if (actual.is_number() && expected.is_number()) {
    const std::optional<double> a = actual.number_as_f64();
    const std::optional<double> b = expected.number_as_f64();
    return a && b && numbers_close(*a, *b, 1e-6);
  }
  if (actual.is_string() && expected.is_string()) {
    const std::optional<JsonValue> a = text_as_list(actual.as_string());
    const std::optional<JsonValue> b = text_as_list(expected.as_string());
    if (a && b) return form_values_equal(*a, *b, false);
    return tokens_agree(actual.as_string(), expected.as_string());
  }
  if (actual.is_string() && expected.is_array()) {
    const std::optional<JsonValue> a = text_as_list(actual.as_string());
    return a && form_values_equal(*a, expected, false);
  }
  if (actual.is_array() && expected.is_string()) {
    const std::optional<JsonValue> b = text_as_list(expected.as_string());
    return b && form_values_equal(actual, *b, false);
  }
  if (actual.is_array() && expected.is_array()) {
    const auto& a = actual.as_array();
    const auto& b = expected.as_array();
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (!form_values_equal(a[k], b[k], false)) return false;
    }
    return true;
  }
  return json_exactly_equal(actual, expected);
}

namespace {

std::vector<DocumentedForm> read_documented_forms(const EngineModel& model) {
  std::vector<DocumentedForm> forms;
  for (const JsonValue& entry : model.forms) {
    // Entries that fail to read are left out of the list.
    if (std::optional<DocumentedForm> form = read_documented_form(entry, model)) forms.push_back(std::move(*form));
  }
  return forms;
}

}  // namespace

std::shared_ptr<const std::vector<DocumentedForm>> documented_forms(const EngineModel& model) {
  // Computes the model's fingerprint and defers to the overload below.
  return documented_forms(model, model_fingerprint(model));
}

std::shared_ptr<const std::vector<DocumentedForm>> documented_forms(const EngineModel& model,
                                                                    std::uint64_t fingerprint) {
  static ModelCache<std::vector<DocumentedForm>> cache;  // created once, by whichever thread comes first
  // Passes read_documented_forms to the cache as the way to build the list for this model and
  // fingerprint.
  return cache.get(model, fingerprint, read_documented_forms);
}

}  // namespace merido
