// The figures of every capability's worked example, and of requests whose
// figures once hid or misstated what they show, read as a user reads them:
// every text measured with the advance widths of the embedded faces
// (tests/support/figure_text_checks.hpp). The planner's clock stands still, so
// the figures are those of tests/e2e/figures/worked_examples.table on every
// machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "desktop/compute/figure_request.hpp"
#include "desktop/compute/request_runner.hpp"
#include "desktop/data/forms.hpp"
#include "geometry/model/model.hpp"
#include "tests/support/figure_text_checks.hpp"

namespace merido {
namespace {

struct Page {
  std::string request;
  std::vector<Figure> figures;
};

// Requests beside the worked examples: a radius whose area is 5e17 (bars on a
// logarithmic axis reaching the frame) and a hull of 16 vertices near 1e4 (a
// grid of 16 x 2 cells with values of 9 characters).
constexpr std::string_view kMoreRequests[] = {
    R"({"key":"circle_measures","inputs":{"radius":"4e8"},"target":null})",
    R"({"key":"convex_hull","inputs":{"points":"13119.9 -10509.6, 16000 0, 13119.9 10509.6, 9000 14000, )"
    R"(3000 16500, -3000 16500, -9000 14000, -13119.9 10509.6, -16000 0, -13119.9 -10509.6, -9000 -14000, )"
    R"(-3000 -16500, 3000 -16500, 9000 -14000, 11400 -12600, 15000 -6000"},"target":null})",
};

std::int64_t still_clock() { return 0; }

const std::vector<Page>& pages() {
  static const std::vector<Page> all = [] {
    std::vector<Page> out;
    for (const Capability& capability : geometry_model().procedures) {
      const std::optional<CapabilityForm> form = capability_form(capability.key);
      if (!form) {
        ADD_FAILURE() << "no form for " << capability.key;
        continue;
      }
      out.push_back(Page{engine_request_text(*form), {}});
    }
    for (const std::string_view request : kMoreRequests) out.push_back(Page{std::string(request), {}});
    for (Page& page : out) {
      FigureLineOptions options;
      options.with_svg = false;
      options.clock = still_clock;
      options.seen = [&page](const Figure& figure) { page.figures.push_back(figure); };
      figure_line_reply(geometry_model(), page.request, options);
    }
    return out;
  }();
  return all;
}

TEST(WorkedExampleFigures, NoTextRunsIntoAnotherOrMisstatesItsLabel) {
  for (const Page& page : pages()) {
    SCOPED_TRACE(page.request);
    for (const Figure& figure : page.figures) {
      const std::vector<std::string> faults = figure_text::text_faults(figure.title, figure.svg);
      for (const std::string& fault : faults) ADD_FAILURE() << figure.slug << ": " << fault;
    }
  }
}

TEST(WorkedExampleFigures, AClassKeepsItsColourOnEveryFigureOfAPage) {
  std::size_t shaded_pages = 0;
  for (const Page& page : pages()) {
    SCOPED_TRACE(page.request);
    std::map<std::string, std::pair<std::size_t, std::string>> seen;  // class -> colour, figure
    std::size_t keyed = 0;
    for (const Figure& figure : page.figures) {
      const auto keys = figure_text::key_colours(figure.svg);
      keyed += keys.empty() ? 0 : 1;
      for (const auto& key : keys) {
        const auto [at, fresh] = seen.emplace(key.first, std::pair{key.second, figure.slug});
        if (!fresh && at->second.first != key.second) {
          ADD_FAILURE() << "\"" << key.first << "\" has colour " << at->second.first << " in " << at->second.second
                        << " and " << key.second << " in " << figure.slug;
        }
      }
    }
    if (keyed >= 2) ++shaded_pages;
  }
  // point_in_polygon, triangle_classify and spheroid_measures each key their
  // classes in more than one figure.
  EXPECT_GE(shaded_pages, 3u);
}

}  // namespace
}  // namespace merido
