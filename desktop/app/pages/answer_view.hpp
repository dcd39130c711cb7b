// The answer card and the explanation card of a capability page: the
// outcome in words, the values with their units and a copy button each, the
// heading, assumptions and time of a solved answer, or the engine's message.
// A value text longer than 1500 characters is cut before it is laid out; the
// tooltip and the clipboard carry every digit.
#pragma once

#include <string>
#include <string_view>

#include "desktop/compute/request_runner.hpp"
#include "desktop/ui/theme.hpp"

namespace merido {

// The title of an answer's outcome; "Not computed" for "NEEDS_INPUT" and
// "INTERNAL_ERROR".
std::string_view outcome_title(AnswerOutcome outcome);
// "{:.2} ms" below 1, "{:.1} ms" below 100, "{:.0} ms" from 100 on.
std::string elapsed_text(double ms);
// The first 1500 characters (Unicode scalar values) and " …" when longer.
std::string cut_value_text(std::string_view text);
// What "Copy" puts on the clipboard: every digit, then " {unit}".
std::string copy_text(const ValueRow& row);

void answer_view(const AnswerView& view, const Palette& palette);
void explanation_card(std::string_view explanation);

}  // namespace merido
