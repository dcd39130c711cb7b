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
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>

#include <stb_image_write.h>

#include "desktop/compute/figure_raster.hpp"
#include "desktop/compute/figure_request.hpp"
#include "geometry/model/model.hpp"
#include "tools/line_reader.hpp"
#include "tools/pack_file.hpp"

namespace {

using namespace merido;

int usage() {
  std::cerr << "usage: figures-json [--pack FILE] [--cached] [--brief] [--still-clock] [--png DIR [--dark]]\n";
  return 2;
}

std::int64_t still_clock() { return 0; }

void write_png(const Figure& figure, const std::string& dir, bool dark) {
  const std::optional<FigureRaster> raster = svg_to_image(figure.svg, dark, 2.0f);
  const std::string path = dir + "/" + figure.slug + ".png";
  if (!raster) {
    std::cerr << "figures-json: " << figure.slug << " does not render\n";
    return;
  }
  const int w = static_cast<int>(raster->width), h = static_cast<int>(raster->height);
  if (stbi_write_png(path.c_str(), w, h, 4, raster->pixels.data(), w * 4) == 0) {
    std::cerr << "figures-json: cannot write " << path << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<EngineModel> fixture;
  FigureLineOptions options;
  std::optional<std::string> png_dir;
  bool dark = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--cached") {
      options.cached = true;
    } else if (arg == "--brief") {
      options.with_svg = false;
    } else if (arg == "--still-clock") {
      options.clock = still_clock;
    } else if (arg == "--png" && i + 1 < argc) {
      png_dir = argv[++i];
    } else if (arg == "--dark") {
      dark = true;
    } else if (arg == "--pack" && i + 1 < argc && !fixture) {
      fixture = read_pack_file(argv[++i], "figures-json");
      if (!fixture) return 2;
    } else {
      return usage();
    }
  }
  if (png_dir) {
    options.seen = [&png_dir, dark](const Figure& figure) { write_png(figure, *png_dir, dark); };
  }
  const EngineModel& model = fixture ? *fixture : geometry_model();
  LineReader reader;
  while (const std::optional<std::string_view> read = reader.next()) {
    std::string_view line = *read;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::cout << figure_line_reply(model, line, options) << '\n';
    std::cout.flush();
  }
  return 0;
}
