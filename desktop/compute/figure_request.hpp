// The figure request: the figures of a solved request, each rasterised.
//
// A figure request is the engine request's JSON text, optionally with
// "budget" (the planner's sample cap, an unsigned decimal integer) and "ms"
// (the time one solve takes, finite and above 0). The planner gets the
// answer kept in the thread's answer slot when that slot holds the same
// request, so it does not solve the request again; the slot is left as it
// is. The figures cross as a JSON list of {"slug", "title", "svg",
// "caption"} and come back as images. Nothing fails towards the caller: a
// request that does not read gives no figures, and a figure whose SVG does
// not render keeps its texts without an image. The figures driver's line
// is the same request answered as the list text.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/compute/figure_raster.hpp"
#include "engine/base/json.hpp"
#include "engine/core/answer.hpp"
#include "engine/core/coerce.hpp"
#include "engine/core/pack.hpp"
#include "engine/figures/plan_records.hpp"
#include "engine/figures/sampling.hpp"
#include "engine/svg/figure_doc.hpp"

namespace merido {

// "budget": a JSON number written as an unsigned decimal integer within 64
// bits; none for anything else (negative, fractional, an exponent, too large).
std::optional<std::uint64_t> figure_budget(const JsonValue* value);

// "ms": a JSON number that reads as a finite double above 0; none otherwise.
std::optional<double> figure_time_scale(const JsonValue* value);

// The figure planner as the figure request calls it: model, key, inputs,
// target, sample cap, time scale, and the cached answer of this request.
using FigurePlanner = std::function<std::vector<Figure>(
    const EngineModel& model, std::string_view key, const std::vector<RequestInput>& inputs,
    std::optional<std::string> target, std::optional<std::uint64_t> budget, std::optional<double> ms,
    const CachedAnswer* cached)>;

// The planner on the steady clock.
std::vector<Figure> plan_request_figures(const EngineModel& model, std::string_view key,
                                         const std::vector<RequestInput>& inputs, std::optional<std::string> target,
                                         std::optional<std::uint64_t> budget, std::optional<double> ms,
                                         const CachedAnswer* cached);

// The figures as the JSON list text that crosses to the desktop ("[]" when
// it cannot be written); without `with_svg` each figure keeps only its slug,
// title and caption.
std::string figure_list_text(const std::vector<Figure>& figures, bool with_svg = true);

// The figures of `request_text` against the model that `engine` gives, at
// most four, in the planner's order, rendered at `scale` for the theme.
std::vector<FigureImage> figure_images(const EngineModel& (*engine)(), std::string_view request_text, bool dark,
                                       float scale, const FigurePlanner& planner = plan_request_figures);

// How the figures driver answers a line.
struct FigureLineOptions {
  // Solve the request first on this thread and keep its answer as the
  // request runner does, so that the planner takes it from the slot.
  bool cached = false;
  bool with_svg = true;                    // false: the list leaves out "svg"
  MicrosClock clock = steady_micros;       // the planner's clock
  std::function<void(const Figure&)> seen;  // called with each planned figure, in order
};

// The figure list text of one figure request line (any text: a line that is
// not JSON gives "[]").
std::string figure_line_reply(const EngineModel& model, std::string_view line, const FigureLineOptions& options);

}  // namespace merido
