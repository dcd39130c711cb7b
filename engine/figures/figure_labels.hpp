// The small text operations that turn output names, units and values into the
// pieces of figure titles, axis titles, legends and captions.
//
// All are pure functions of their arguments. Lengths and widths count Unicode
// scalar values, never bytes; case mappings are Unicode's full default
// mappings (no language's rules). None fails: an operation that has nothing to
// write gives none, and the caller leaves that piece out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/core/coerce.hpp"
#include "engine/figures/plan_records.hpp"
#include "engine/svg/plot.hpp"  // shorten_label, shorten_words, shorten_title

namespace merido {

// Whether a unit counts as absent: empty or exactly "1".
bool unit_absent(std::string_view unit);
// The unit as labels write it, " ({})", and as value texts write it, " {}";
// both empty for an absent unit.
std::string label_unit_suffix(std::string_view unit);
std::string value_unit_suffix(std::string_view unit);

// "yes" or "no" for a boolean; a string of 1 to 48 characters as it is; none
// for everything else.
std::optional<std::string> short_text_value(const JsonValue& value);

// An integer in decimal, a float as its shortest round-trip text, a text as it
// is (also when empty), a JSON boolean "true"/"false", a JSON string as it is;
// none for JSON null, numbers, arrays and objects.
std::optional<std::string> input_value_text(const InputValue& value);

// One output written with its name and value ("r = 2.5 cm", "z = 1 + 2i",
// "v = [1, 2, 3, 4, ...] m", "flag = yes"), or none.
std::optional<std::string> output_summary(const OutputEntry& entry);

// The first character replaced by its upper-case mapping (ß gives SS).
std::string capitalize_first(std::string_view text);

// The first character lower-cased only when the first word is one capital
// followed by one or more small letters ("Area of" gives "area of"); "GCD",
// "X", "McKay", "X2" and texts that begin with white space stay as they are.
std::string lowercase_first(std::string_view text);

// The text without a trailing bracketed part: everything before the last " ("
// when the text ends with ")"; otherwise the text.
std::string strip_parenthetical(std::string_view text);

// The label of an output for titles and axes: its description (else the
// reference's name), capitalised and cut to 48 characters, then ", entry {}"
// for a list entry and " ({})" with the unit.
std::string output_label(const std::vector<OutputEntry>& outputs, const OutputRef& ref);

// Whether a text reads as words ("radius of the base", "inside / outside")
// rather than as a formula ("pi r^2 h", "V - E + F", "1 / curvature"): no
// formula sign (^ = * | + ' and round or curly brackets), no "/" but one
// between two words, no minus between blanks, no token that runs digits into
// letters (2r, x0), no function or constant name (pi, sqrt, cos, ...), and at
// least one word of three letters or more.
bool reads_as_words(std::string_view text);

// The quantity an output stands for, named in words for titles and captions:
// its description without a trailing bracketed part when that reads as words;
// else the description's first clause (up to ", ") when that does; else the
// output's name with blanks for underscores ("lateral area"). Capitalised and
// never cut, then ", entry {}" for an entry of a list output; no unit.
std::string output_title_label(const std::vector<OutputEntry>& outputs, const OutputRef& ref);
// The same for an output of the planned capability, except that an output
// named by its name alone is named as the capability's questions write it,
// with the word that follows the name there when that word is one of the
// capability's name: "gaussian", meaning "K = cos v / ...", of "Curvature of a
// torus at a point" asked as "Find the Gaussian curvature of a torus ...",
// is the "Gaussian curvature".
std::string output_title_label(const PlanContext& context, const OutputRef& ref);

// The label of a swept input cut for a title as shorten_title cuts, keeping
// whole the part that says which entry moves (", entry 3", ", row 2 column 1").
std::string title_input_label(std::string_view label, std::size_t n);

// The name of a whole output, "{name}[{k + 1}]" for an entry of a list output.
std::string element_label(const OutputRef& ref);
// The candidate's label capitalised and cut to `width` characters as
// title_input_label cuts, its entry part kept, with " ({unit})".
std::string quantity_label(const SweepInput& candidate, std::size_t width = 52);
// The description of the first output of that name, else its name; the name
// itself when no output has it.
std::string output_display_name(const std::vector<OutputEntry>& outputs, std::string_view name);
// "the number in {}", the input's name, "{}[{}]" or "{}[{},{}]".
std::string input_entry_label(const SweepInput& candidate);

}  // namespace merido
