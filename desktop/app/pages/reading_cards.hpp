// What became of a question asked in words: the banner of a question that no
// capability read (its message and the closest capabilities), and the
// reading note on the page it opened or on an alternative's page (what was
// read, and the other readings). Both quote the ask box as it is now and
// report a click; the page acts on it after drawing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/ui/app.hpp"

namespace merido {

// "Read from the question: a = 3 cm, b = 4."
std::string read_values_line(const std::vector<ReadInput>& inputs);

// The rows offered as other readings on the page of (model id, key): the
// reading's own row when that is not this page, then every alternative that
// is not.
std::vector<const SearchRow*> other_readings(const QuestionRead& reading, std::string_view model_id,
                                             std::string_view key);

// "{title} ({model})" for another model, else the title.
std::string reading_link_text(const SearchRow& row, std::string_view page_model_id);

// Returns the clicked row's model id and key.
std::optional<PageRef> question_banner(std::string_view ask_text, const Palette& palette,
                                       const QuestionNotRead& not_read);
std::optional<PageRef> reading_note(const CapabilityPage& page, std::string_view model_id, bool own,
                                    std::string_view ask_text, const Palette& palette, const QuestionRead& reading);

}  // namespace merido
