/*
 * Turns a figure request's JSON into planned figures, then either into the JSON list text or into
 * rasterised images. Both entry points parse the request, read the optional "budget" and "ms",
 * look up the thread's kept answer by the request's key, and pass it all to a planner.
 * `figure_images` writes the list to text and reads it back before rasterising each SVG;
 * `figure_line_reply` returns the text itself, after optionally solving the request first so that
 * the planner finds its answer in the slot.
 */
#include "desktop/compute/figure_request.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include "desktop/compute/request_runner.hpp"
#include "engine/core/protocol.hpp"
#include "engine/figures/figures.hpp"

namespace merido {

// The written digits are read instead of a double, so a sign, a point or an exponent fails the
// digit check, and integers above 2^53 stay exact.
std::optional<std::uint64_t> figure_budget(const JsonValue* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const std::string& text = value->number_text();
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Overflow guard: n * 10 + digit fits only when n ≤ (UINT64_MAX − digit) / 10. For
    // "18446744073709551616", n = 1844674407370955161 exceeds (UINT64_MAX − 6) / 10 =
    // 1844674407370955160, so it fails; a last digit of 5 passes, since the bound is then
    // 1844674407370955161.
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

std::optional<double> figure_time_scale(const JsonValue* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const std::optional<double> ms = value->number_as_f64();
  // NaN and infinities fail `isfinite`; zero and negative times are refused as well.
  if (!ms || !std::isfinite(*ms) || *ms <= 0.0) return std::nullopt;
  return ms;
}

std::vector<Figure> plan_request_figures(const EngineModel& model, std::string_view key,
                                         const std::vector<RequestInput>& inputs, std::optional<std::string> target,
                                         std::optional<std::uint64_t> budget, std::optional<double> ms,
                                         const CachedAnswer* cached) {
  return plan_figures(model, key, inputs, std::move(target), budget, ms, cached);
}

namespace {

// The planned figures of a figure request (a JSON value), with the answer in
// the thread's slot when it is this request's.
std::vector<Figure> request_figures(const EngineModel& model, const JsonValue& request, const FigurePlanner& planner) {
  const EngineRequest read = read_engine_request(request);
  const std::optional<std::uint64_t> budget = figure_budget(request.get("budget"));
  const std::optional<double> ms = figure_time_scale(request.get("ms"));
  // A request whose key cannot be written matches no slot.
  const std::string key = request_key(request);
  const std::optional<CachedAnswer> cached = key.empty() ? std::nullopt : thread_answer_for(key);
  // The pointer refers to the local `cached` copy and stays valid only for the duration of this
  // planner call.
  return planner(model, read.key, read.inputs, read.target, budget, ms, cached ? &*cached : nullptr);
}

}  // namespace

std::string figure_list_text(const std::vector<Figure>& figures, bool with_svg) {
  std::vector<JsonValue> list;
  list.reserve(figures.size());
  for (const Figure& figure : figures) {
    JsonObject object;
    object.insert("slug", JsonValue::string(figure.slug));
    object.insert("title", JsonValue::string(figure.title));
    if (with_svg) object.insert("svg", JsonValue::string(figure.svg));
    object.insert("caption", JsonValue::string(figure.caption));
    list.push_back(JsonValue::object(std::move(object)));
  }
  const JsonValue value = JsonValue::array(std::move(list));
  // A value that cannot be written falls back to the empty list rather than to partial text.
  return json_writable(value) ? json_write(value) : "[]";
}

std::vector<FigureImage> figure_images(const EngineModel& (*engine)(), std::string_view request_text, bool dark,
                                       float scale, const FigurePlanner& planner) {
  const EngineModel& model = engine();
  auto parsed = json_parse(request_text);
  if (parsed.is_error()) return {};
  const std::vector<Figure> figures = request_figures(model, parsed.value(), planner);

  // The list crosses as text, as it would between processes; what does not
  // read back as one list gives no figures.
  auto list = json_parse(figure_list_text(figures));
  if (list.is_error() || !list.value().is_array()) return {};
  std::vector<FigureImage> images;
  for (const JsonValue& element : list.value().as_array()) {
    FigureImage image;
    image.slug = member_text(element, "slug");
    image.title = member_text(element, "title");
    image.svg = member_text(element, "svg");
    image.caption = member_text(element, "caption");
    // A failed render leaves `image` null, but the slug, title and caption are kept.
    if (std::optional<FigureRaster> raster = svg_to_image(image.svg, dark, scale)) {
      image.image = std::make_shared<const FigureRaster>(std::move(*raster));
    }
    images.push_back(std::move(image));
  }
  return images;
}

std::string figure_line_reply(const EngineModel& model, std::string_view line, const FigureLineOptions& options) {
  auto parsed = json_parse(line);
  if (parsed.is_error()) return "[]";
  const JsonValue& request = parsed.value();
  // This must come before planning, because `request_figures` takes the cached answer from the
  // thread's slot; skipping it makes the planner solve again.
  if (options.cached) solve_and_keep(model, request);
  const MicrosClock clock = options.clock;
  // The clock is captured by value, so the planner does not depend on `options` outliving it.
  const FigurePlanner planner = [clock](const EngineModel& m, std::string_view key,
                                        const std::vector<RequestInput>& inputs, std::optional<std::string> target,
                                        std::optional<std::uint64_t> budget, std::optional<double> ms,
                                        const CachedAnswer* cached) {
    return plan_figures(m, key, inputs, std::move(target), budget, ms, cached, clock);
  };
  const std::vector<Figure> figures = request_figures(model, request, planner);
  // `seen` sees every planned figure, including its SVG, even when `with_svg` leaves the SVG out
  // of the reply.
  if (options.seen) {
    for (const Figure& figure : figures) options.seen(figure);
  }
  return figure_list_text(figures, options.with_svg);
}

}  // namespace merido
