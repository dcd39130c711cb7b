/*
 * Draws the input form card of a capability page: an optional target chooser, a grid of fields and
 * the Compute/Reset row. Typed text is written straight into page.form, so it persists between
 * frames. The only other outputs are the compute and restore flags in FormRequests, which the
 * caller acts on after drawing. When the form has a formula, the field chosen as target is left
 * out of the grid. Each remaining field shows a drop-down for the choice and boolean kinds, or a
 * text box otherwise, plus a unit box where has_unit_box allows one.
 */
#include "desktop/app/pages/input_form.hpp"

#include <algorithm>
#include <cmath>

#include "desktop/app/pages/page_view.hpp"

namespace merido {

namespace {

constexpr TextSize kTitleStyle{FontFamily::Bold, 17.0f};

// The drop-down entry for a field: its name, a separator, then its label.
std::string field_entry(const FormField& field) { return field.name + " \xE2\x80\x94 " + field.label; }

// A drop-down list of `entries`; returns the index chosen in this frame.
std::optional<std::size_t> combo(const char* id, const std::string& shown, const std::vector<std::string>& entries,
                                 std::size_t selected, float width) {
  // chosen stays empty unless an entry is clicked in this frame, so callers change state only on a
  // click. A selected index equal to entries.size() highlights nothing.
  std::optional<std::size_t> chosen;
  ImGui::SetNextItemWidth(width);
  // The body font is pushed for both the closed box and the open list, and it is popped whether or
  // not the list opened.
  ImGui::PushFont(style_font(kBodyStyle));
  if (ImGui::BeginCombo(id, shown.c_str())) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(entries[i].c_str(), i == selected)) chosen = i;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::PopFont();
  return chosen;
}

void target_chooser(CapabilityPage& page) {
  WrapRow row;
  row.label("Find", {FontFamily::Bold, 14.5f}, ImGui::GetColorU32(ImGuiCol_Text));
  CapabilityForm& form = page.form;
  std::string shown;
  // selected starts one past the end, meaning no field matches. It stays there when the target is
  // unset or names no field.
  std::size_t selected = form.fields.size();
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    entries.push_back(field_entry(form.fields[i]));
    if (form.target && form.fields[i].name == *form.target) selected = i;
  }
  // An unset or empty target leaves the box blank; a target that names no field is shown as its
  // raw text.
  if (form.target && !form.target->empty()) shown = selected < entries.size() ? entries[selected] : *form.target;
  row.next(200.0f);
  const float width = std::min(ImGui::GetContentRegionAvail().x - 8.0f, 460.0f);
  const std::string id = "##find/" + page.key;
  if (std::optional<std::size_t> chosen = combo(id.c_str(), shown, entries, selected, width)) {
    // Choosing the entry already selected changes nothing. Any other choice makes that field the
    // target, and input_form then leaves it out of the grid in this same frame.
    if (*chosen != selected) form.target = form.fields[*chosen].name;
  }
}

void input_field(FormField& field, std::size_t position, const std::optional<std::string>& focus,
                 const FrameKeys& keys, FormRequests& requests) {
  const bool unit_box = has_unit_box(field);
  // With a unit box, 96 points are kept to its right; the value box never shrinks below 60 points.
  const float reserve = unit_box ? 96.0f : 0.0f;
  const float width = std::max(ImGui::GetContentRegionAvail().x - reserve - 8.0f, 60.0f);
  // Both the position and the name are pushed, so two fields with the same name still get distinct
  // IDs.
  ImGui::PushID(static_cast<int>(position));
  ImGui::PushID(field.name.c_str());
  if (field.kind == InputType::Choice || field.kind == InputType::Boolean) {
    static const std::vector<std::string> kBooleans{"true", "false"};
    const std::vector<std::string>& options = field.kind == InputType::Choice ? field.choices : kBooleans;
    const std::vector<std::string> entries = choice_entries(options, field.required);
    // An optional field's first entry is the default entry and matches an empty value; every other
    // entry must equal the value's text. A value that matches nothing leaves no entry highlighted.
    std::size_t selected = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const bool is_default = !field.required && i == 0;
      if (is_default ? field.value.empty() : entries[i] == field.value) selected = i;
    }
    if (std::optional<std::size_t> chosen = combo("##value", choice_shown(field), entries, selected, width)) {
      // choice_value turns the default entry back into an empty value.
      field.value = choice_value(entries[*chosen]);
    }
  } else {
    TextBoxOptions options;
    options.width = width;
    options.padding = ImVec2(6.0f, 4.0f);
    options.style = kMonospaceStyle;
    // Only the field named by this frame's focus request takes the keyboard focus.
    options.focus = focus && *focus == field.name;
    if (field.kind == InputType::Vector) {
      options.hint = "e.g. 1, 2, 3";
    } else if (field.kind == InputType::Matrix) {
      options.hint = "e.g. [[1, 2], [3, 4]]";
    } else if (!field.required) {
      options.hint = "leave empty for the default";
    }
    const TextBoxResult box = text_box("##value", field.value, options);
    // Compute is requested only when the box loses focus in a frame where Enter was pressed;
    // leaving it by a click does not request it.
    if (box.deactivated && keys.enter > 0) requests.compute = true;
  }
  if (unit_box) {
    ImGui::SameLine(0.0f, 8.0f);
    TextBoxOptions options;
    // The unit box takes the 96 reserved points minus the 8-point gap and 4 more, which is 84
    // points.
    options.width = reserve - 12.0f;
    options.padding = ImVec2(6.0f, 4.0f);
    options.style = kMonospaceStyle;
    const TextBoxResult box = text_box("##unit", field.unit, options);
    tooltip("Unit (any unit of the same kind, e.g. " + field.default_unit + ")");
    if (box.deactivated && keys.enter > 0) requests.compute = true;
  }
  ImGui::PopID();
  ImGui::PopID();
}

void compute_row(bool busy, const Palette& palette, FormRequests& requests) {
  WrapRow row;
  ButtonOptions compute;
  compute.min_size = ImVec2(110.0f, 30.0f);
  // Only the button is disabled while busy; Enter in a text box still sets the compute request.
  compute.enabled = !busy;
  compute.fill = kComputeFill;
  compute.text_colour = IM_COL32(255, 255, 255, 255);
  compute.style = {FontFamily::Bold, 14.0f};
  row.next(110.0f);
  if (button("Compute", compute)) requests.compute = true;
  tooltip("Enter");
  ButtonOptions reset;
  reset.min_size = ImVec2(80.0f, 30.0f);
  row.next(80.0f);
  if (button("Reset", reset)) requests.restore = true;
  tooltip("Back to the worked example");
  if (busy) {
    row.next(kWidgetHeight);
    spinner(kWidgetHeight, palette.accent.u32());
  }
  row.label("Runs on this computer, offline.", kBodyStyle, palette.muted.u32());
}

}  // namespace

int form_columns(float available) {
  // Example: 700 points give floor(2.12) = 2 columns. Anything under 330 still gives 1, and 990 or
  // more gives 3.
  return std::clamp(static_cast<int>(std::floor(available / 330.0f)), 1, 3);
}

// A field whose default unit is empty or "1" gets no unit box, and its value box takes the full
// width.
bool has_unit_box(const FormField& field) { return !field.default_unit.empty() && field.default_unit != "1"; }

std::vector<std::string> choice_entries(const std::vector<std::string>& options, bool required) {
  std::vector<std::string> entries;
  // The default entry sits at index 0, which input_field relies on when it matches an empty value.
  if (!required) entries.emplace_back(kDefaultEntry);
  entries.insert(entries.end(), options.begin(), options.end());
  return entries;
}

std::string choice_shown(const FormField& field) {
  if (!field.value.empty()) return field.value;
  return std::string(field.required ? kChooseEntry : kDefaultEntry);
}

std::string choice_value(std::string_view entry) { return entry == kDefaultEntry ? "" : std::string(entry); }

void input_form(CapabilityPage& page, const Palette& palette, const std::optional<std::string>& focus,
                const FrameKeys& keys, FormRequests& requests) {
  CapabilityForm& form = page.form;
  label("Compute", kTitleStyle, palette.text.u32());
  label(form.formula ? "Choose the quantity to find, fill in the others (any unit of the right kind), then press "
                       "Compute."
                     : "Fill in the inputs (prefilled with a worked example), then press Compute.",
        kBodyStyle, palette.muted.u32());
  vgap(6.0f);
  if (form.formula) {
    target_chooser(page);
    vgap(4.0f);
  }
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    // The target is the quantity to find, so it gets no input box.
    if (!(form.target && form.fields[i].name == *form.target)) shown.push_back(i);
  }
  const int n = form_columns(ImGui::GetContentRegionAvail().x);
  std::size_t first = 0;
  // shown holds field indices, so k walks positions in shown while shown[k] reaches the field.
  // input_field receives the field's own index for its ID.
  for (const std::size_t size : group_sizes(shown.size(), n)) {
    ImGui::PushID(static_cast<int>(first));
    {
      Columns row("form_row", n);
      for (std::size_t k = first; k < first + size; ++k) {
        row.next();
        FormField& field = form.fields[shown[k]];
        WrapRow caption;
        caption.label(field.name, kMonospaceStyle, palette.accent.u32());
        // An optional field's label gets the "(optional)" suffix, alongside the hint in its text
        // box.
        caption.label(field.required ? field.label : field.label + " (optional)", kSmallStyle, palette.muted.u32());
        input_field(field, shown[k], focus, keys, requests);
      }
    }
    ImGui::PopID();
    vgap(4.0f);
    first += size;
  }
  vgap(6.0f);
  compute_row(page.busy, palette, requests);
}

}  // namespace merido
