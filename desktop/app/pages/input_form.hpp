// The input form card: the capability's inputs pre-filled with the worked
// example, each edited in place, and the Compute and Reset buttons. The form
// checks nothing that is typed (the engine's answer reports what it rejects)
// and only raises requests: compute (the button, or Enter that ends the
// editing of a box) and restore (Reset).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/ui/app.hpp"
#include "desktop/ui/frame_keys.hpp"

namespace merido {

// Columns of the field grid: floor(w / 330) within 1..3.
int form_columns(float available);

// Whether a field has a unit box: a default unit that is neither "" nor "1".
bool has_unit_box(const FormField& field);

// The entries of a drop-down list: "— default —" first for an optional
// field, then the options.
std::vector<std::string> choice_entries(const std::vector<std::string>& options, bool required);
// What a closed drop-down list shows: the value, or "— choose —" for a
// required field and "— default —" for an optional one.
std::string choice_shown(const FormField& field);
// The entry chosen, as the value it gives ("— default —" empties it).
std::string choice_value(std::string_view entry);

inline constexpr std::string_view kDefaultEntry = "\xE2\x80\x94 default \xE2\x80\x94";
inline constexpr std::string_view kChooseEntry = "\xE2\x80\x94 choose \xE2\x80\x94";

struct FormRequests {
  bool compute = false;
  bool restore = false;
};

void input_form(CapabilityPage& page, const Palette& palette, const std::optional<std::string>& focus,
                const FrameKeys& keys, FormRequests& requests);

}  // namespace merido
