// A test driver: one figure request per line on standard input, one figure
// list per line on standard output.
//
//   figures-json [--pack FILE] [--cached] [--brief] [--still-clock] [--png DIR [--dark]]
//
// A request is {"key", "inputs", "target", "budget", "ms"}, read as the
// application's figure runner reads it; a line that is not JSON gives "[]".
// The reply is [{"slug", "title", "svg", "caption"}, ...]. With --cached each
// request is first solved on the same thread and its answer kept in the
// thread's answer slot, as the request runner does, so that the planner takes
// it from there. With --brief the "svg" member is left out, so that tables
// can hold titles and captions alone. With --still-clock the planner's clock
// never moves, so that only the sample cap and the work budget bound the
// samples and the figures do not depend on the machine's speed. Without
// --pack the requests go to the bundled geometry model. With --png every
// figure is also rasterised at scale 2, as the window shows it (for the dark
// theme with --dark), and written to DIR/{slug}.png for looking at; a figure
// that does not render is named on standard error.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include <stb_image_write.h>

#include "desktop/compute/figure_raster.hpp"
#include "desktop/compute/figure_request.hpp"
#include "engine/core/protocol.hpp"
#include "engine/core/answer.hpp"
#include "engine/core/solve.hpp"
#include "engine/figures/figures.hpp"
#include "geometry/model/model.hpp"

namespace {

using namespace merido;

int usage() {
  std::cerr << "usage: figures-json [--pack FILE] [--cached] [--brief] [--still-clock] [--png DIR [--dark]]\n";
  return 2;
}

std::int64_t still_clock() { return 0; }

struct Options {
  bool cached = false;
  bool brief = false;
  MicrosClock clock = steady_micros;
  std::optional<std::string> png_dir;
  bool dark = false;
};

void write_png(const Figure& figure, const Options& options) {
  const std::optional<FigureRaster> raster = svg_to_image(figure.svg, options.dark, 2.0f);
  const std::string path = *options.png_dir + "/" + figure.slug + ".png";
  if (!raster) {
    std::cerr << "figures-json: " << figure.slug << " does not render\n";
    return;
  }
  const int w = static_cast<int>(raster->width), h = static_cast<int>(raster->height);
  if (stbi_write_png(path.c_str(), w, h, 4, raster->pixels.data(), w * 4) == 0) {
    std::cerr << "figures-json: cannot write " << path << "\n";
  }
}

std::string figures_reply(const EngineModel& model, std::string_view line, const Options& options) {
  auto parsed = json_parse(line);
  if (parsed.is_error()) return "[]";
  const JsonValue& request = parsed.value();
  const EngineRequest read = read_engine_request(request);
  const std::string key = request_key(request);
  if (options.cached) {
    // The request runner's part: solve, then keep a solved answer with the
    // work its solve took; any other outcome empties the slot.
    std::optional<std::string_view> target;
    if (read.target) target = *read.target;
    Answer answer = solve(model, read.key, read.inputs, target);
    const std::uint64_t work = answer.work;
    if (answer.outcome == Outcome::Solved) {
      store_thread_answer(key, std::move(answer), work);
    } else {
      clear_thread_answer();
    }
  }
  const std::optional<CachedAnswer> slot = thread_answer_for(key);
  const std::vector<Figure> figures =
      plan_figures(model, read.key, read.inputs, read.target, figure_budget(request.get("budget")),
                   figure_time_scale(request.get("ms")), slot ? &*slot : nullptr, options.clock);
  std::vector<JsonValue> list;
  for (const Figure& figure : figures) {
    if (options.png_dir) write_png(figure, options);
    JsonObject object;
    object.insert("slug", JsonValue::string(figure.slug));
    object.insert("title", JsonValue::string(figure.title));
    if (!options.brief) object.insert("svg", JsonValue::string(figure.svg));
    object.insert("caption", JsonValue::string(figure.caption));
    list.push_back(JsonValue::object(std::move(object)));
  }
  const JsonValue reply = JsonValue::array(std::move(list));
  return json_writable(reply) ? json_write(reply) : "[]";
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<EngineModel> fixture;
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--cached") {
      options.cached = true;
    } else if (arg == "--brief") {
      options.brief = true;
    } else if (arg == "--still-clock") {
      options.clock = still_clock;
    } else if (arg == "--png" && i + 1 < argc) {
      options.png_dir = argv[++i];
    } else if (arg == "--dark") {
      options.dark = true;
    } else if (arg == "--pack" && i + 1 < argc && !fixture) {
      std::ifstream in(argv[++i], std::ios::binary);
      if (!in) {
        std::cerr << "figures-json: cannot read " << argv[i] << "\n";
        return 2;
      }
      std::ostringstream text;
      text << in.rdbuf();
      auto model = load_model_pack(text.str());
      if (model.is_error()) {
        std::cerr << "figures-json: " << argv[i] << ": " << model.error().text << "\n";
        return 2;
      }
      fixture = model.release_value();
    } else {
      return usage();
    }
  }
  const EngineModel& model = fixture ? *fixture : geometry_model();
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::cout << figures_reply(model, line, options) << '\n';
    std::cout.flush();
  }
  return 0;
}
