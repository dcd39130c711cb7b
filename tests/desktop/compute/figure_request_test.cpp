#include "desktop/compute/figure_request.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "desktop/compute/figure_raster.hpp"
#include "desktop/compute/request_runner.hpp"
#include "engine/core/answer.hpp"
#include "engine/svg/chart_bodies.hpp"
#include "geometry/model/model.hpp"
#include "tests/support/figure_support.hpp"
#include "tests/support/figure_view_support.hpp"
#include "tests/support/svg_support.hpp"

namespace merido {
namespace {

using figure_test::json;

const EngineModel& fixture_model() {
  static const EngineModel model = figure_test::figure_model();
  return model;
}

// What the planner was handed, and what it gives back.
struct PlannerCall {
  std::string key;
  std::vector<std::string> input_names;
  std::optional<std::string> target;
  std::optional<std::uint64_t> budget;
  std::optional<double> ms;
  std::optional<std::uint64_t> cached_work;
};

struct FakePlanner {
  std::vector<PlannerCall> calls;
  std::vector<Figure> figures;

  FigurePlanner planner() {
    return [this](const EngineModel&, std::string_view key, const std::vector<RequestInput>& inputs,
                  std::optional<std::string> target, std::optional<std::uint64_t> budget, std::optional<double> ms,
                  const CachedAnswer* cached) {
      PlannerCall call{std::string(key), {}, std::move(target), budget, ms, std::nullopt};
      for (const RequestInput& input : inputs) call.input_names.push_back(input.name);
      if (cached != nullptr) call.cached_work = cached->work;
      calls.push_back(std::move(call));
      return figures;
    };
  }
};

std::vector<FigureImage> images_of(std::string_view request, FakePlanner& fake, bool dark = false,
                                   float scale = 1.0f) {
  return figure_images(&fixture_model, request, dark, scale, fake.planner());
}

TEST(FigureRequest, BudgetAndTimeScaleReadAsTheirOwnKindOfNumber) {
  const struct {
    const char* members;
    std::optional<std::uint64_t> budget;
    std::optional<double> ms;
  } cases[] = {
      {R"("budget":0)", 0, std::nullopt},
      {R"("budget":12)", 12, std::nullopt},
      {R"("budget":-3)", std::nullopt, std::nullopt},
      {R"("budget":2.5)", std::nullopt, std::nullopt},
      {R"("budget":1e3)", std::nullopt, std::nullopt},
      {R"("budget":"5")", std::nullopt, std::nullopt},
      {R"("budget":18446744073709551615)", UINT64_MAX, std::nullopt},
      {R"("budget":18446744073709551616)", std::nullopt, std::nullopt},
      {R"("ms":2.5)", std::nullopt, 2.5},
      {R"("ms":3)", std::nullopt, 3.0},
      {R"("ms":0)", std::nullopt, std::nullopt},
      {R"("ms":-1)", std::nullopt, std::nullopt},
      {R"("ms":1e400)", std::nullopt, std::nullopt},
      {R"("ms":null)", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.members);
    FakePlanner fake;
    images_of(std::string(R"({"key":"line","inputs":{},"target":null,)") + c.members + "}", fake);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].budget, c.budget);
    EXPECT_EQ(fake.calls[0].ms, c.ms);
  }
}

TEST(FigureRequest, KeyInputsAndTargetAsTheEngineReadsThem) {
  const struct {
    const char* request;
    const char* key;
    std::vector<std::string> inputs;
    std::optional<std::string> target;
  } cases[] = {
      {R"({"key":"line","inputs":{"x":"1","n":"2"},"target":"y"})", "line", {"x", "n"}, "y"},
      {R"({"key":"line","inputs":[["x","1"],[5,"2"],["n"]],"target":null})", "line", {"x", "", "n"}, std::nullopt},
      {R"({"inputs":7,"target":3})", "", {}, std::nullopt},
      {"[]", "", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    FakePlanner fake;
    images_of(c.request, fake);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].key, c.key);
    EXPECT_EQ(fake.calls[0].input_names, c.inputs);
    EXPECT_EQ(fake.calls[0].target, c.target);
  }
}

TEST(FigureRequest, TextThatIsNotJsonGivesNoFiguresAndNoPlan) {
  FakePlanner fake;
  fake.figures = {{"s", "t", "<svg/>", "c"}};
  EXPECT_TRUE(images_of("{\"key\":", fake).empty());
  EXPECT_TRUE(images_of("", fake).empty());
  EXPECT_TRUE(fake.calls.empty());
}

TEST(FigureRequest, TheSlotIsReusedOnlyForTheSameRequest) {
  const std::string request = R"({"key":"line","inputs":{"x":"3"},"target":null})";
  Answer answer;
  answer.outcome = Outcome::Solved;
  store_thread_answer(request_key(json(request)), answer, 77);
  FakePlanner fake;
  images_of(request, fake);
  // Extra members of the figure request are no part of the request's key.
  images_of(R"({"key":"line","inputs":{"x":"3"},"target":null,"budget":5})", fake);
  images_of(R"({"key":"line","inputs":{"x":"4"},"target":null})", fake);
  images_of(R"({"key":"line","inputs":{"x":"3"},"target":"y"})", fake);
  ASSERT_EQ(fake.calls.size(), 4u);
  EXPECT_EQ(fake.calls[0].cached_work, 77u);
  EXPECT_EQ(fake.calls[1].cached_work, 77u);
  EXPECT_FALSE(fake.calls[2].cached_work.has_value());
  EXPECT_FALSE(fake.calls[3].cached_work.has_value());
  // The slot itself is left as it was.
  EXPECT_TRUE(thread_answer_for(request_key(json(request))).has_value());
  clear_thread_answer();
}

std::string square_document() {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 520 340" width="520" height="340">)"
         R"(<rect x="0" y="0" width="520" height="340" fill="#8a8794"/></svg>)";
}

TEST(FigureRequest, AFigureThatDoesNotRenderKeepsItsTexts) {
  FakePlanner fake;
  fake.figures = {{"line-live-1", "Broken", "<svg", "first caption"},
                  {"line-live-2", "Square", square_document(), "second caption"}};
  const std::vector<FigureImage> images = images_of(R"({"key":"line","inputs":{},"target":null})", fake, true, 2.0f);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].slug, "line-live-1");
  EXPECT_EQ(images[0].title, "Broken");
  EXPECT_EQ(images[0].caption, "first caption");
  EXPECT_EQ(images[0].svg, "<svg");
  EXPECT_EQ(images[0].image, nullptr);
  EXPECT_EQ(images[1].slug, "line-live-2");
  EXPECT_EQ(images[1].svg, square_document());
  ASSERT_NE(images[1].image, nullptr);
  EXPECT_EQ(images[1].image->width, 1040u);
  EXPECT_EQ(images[1].image->height, 680u);
  // Drawn for the dark theme.
  EXPECT_EQ(images[1].image->pixels[0], 0xa1);
}

TEST(FigureRequest, APlannerWithoutFiguresGivesAnEmptyList) {
  FakePlanner fake;
  EXPECT_TRUE(images_of(R"({"key":"line","inputs":{},"target":null})", fake).empty());
  EXPECT_EQ(fake.calls.size(), 1u);
}

TEST(FigureRequest, TheFigureListText) {
  EXPECT_EQ(figure_list_text({}), "[]");
  EXPECT_EQ(figure_list_text({{"s", "t \"q\"", "<svg/>", "c"}}),
            R"([{"slug":"s","title":"t \"q\"","svg":"<svg/>","caption":"c"}])");
  // A text that is not UTF-8 cannot be written: no figures.
  EXPECT_EQ(figure_list_text({{"s", "\xff", "<svg/>", "c"}}), "[]");
  // Without the documents: slug, title and caption, and a document that is
  // not UTF-8 no longer matters.
  EXPECT_EQ(figure_list_text({{"s", "t", "\xff", "c"}}, false), R"([{"slug":"s","title":"t","caption":"c"}])");
}

// The driver's line against the fixture model, on a clock that never moves.
std::string line_reply(std::string_view line, FigureLineOptions options = {}) {
  options.clock = figure_test::fake_clock;
  return figure_line_reply(fixture_model(), line, options);
}

TEST(FigureLine, TheListOfTheRequestsFiguresAsThePlannerGivesThem) {
  figure_test::reset_dispatcher();
  clear_thread_answer();
  const std::string line = R"({"key":"line","inputs":{"x":"2"},"target":null,"budget":0})";
  const std::vector<Figure> planned = plan_figures(fixture_model(), "line", {figure_test::text_input("x", "2")},
                                                   std::nullopt, 0, std::nullopt, nullptr, figure_test::fake_clock);
  ASSERT_FALSE(planned.empty());
  std::vector<std::string> seen;
  FigureLineOptions options;
  options.seen = [&seen](const Figure& figure) { seen.push_back(figure.slug); };
  EXPECT_EQ(line_reply(line, options), figure_list_text(planned));
  std::vector<std::string> slugs;
  for (const Figure& figure : planned) slugs.push_back(figure.slug);
  EXPECT_EQ(seen, slugs);
  options.with_svg = false;
  EXPECT_EQ(line_reply(line, options), figure_list_text(planned, false));
  // Without --cached the slot is neither filled nor read.
  EXPECT_FALSE(thread_answer_for(request_key(json(line))).has_value());
  for (const char* text : {"", "{\"key\":", "not json"}) EXPECT_EQ(line_reply(text), "[]") << text;
}

TEST(FigureLine, CachedSolvesFirstAndKeepsASolvedAnswerOnly) {
  figure_test::reset_dispatcher();
  clear_thread_answer();
  FigureLineOptions cached;
  cached.cached = true;
  const std::string line = R"({"key":"line","inputs":{"x":"2"},"target":null,"budget":3})";
  const std::string reply = line_reply(line, cached);
  EXPECT_NE(reply, "[]");
  const std::optional<CachedAnswer> kept = thread_answer_for(request_key(json(line)));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->answer.outcome, Outcome::Solved);
  // The planner started from the kept answer: the reply is the plan from it.
  EXPECT_EQ(reply, figure_list_text(plan_figures(fixture_model(), "line", {figure_test::text_input("x", "2")},
                                                 std::nullopt, 3, std::nullopt, &*kept, figure_test::fake_clock)));

  // A request that is refused empties the slot and draws nothing: the line's
  // solve, then the planner's own first solve, since the slot is empty.
  figure_test::reset_dispatcher([](std::string_view, const ProcedureInputs&) { return ProcedureRefused{"no"}; });
  EXPECT_EQ(line_reply(line, cached), "[]");
  EXPECT_FALSE(thread_answer_for(request_key(json(line))).has_value());
  EXPECT_EQ(figure_test::dispatcher().calls, 2);
}

TEST(FigureRequest, AWorkedExampleDrawsItsFiguresFromTheSlot) {
  clear_thread_answer();
  const std::optional<CapabilityForm> form = capability_form("circle_measures");
  ASSERT_TRUE(form.has_value());
  const AnswerView view = run_request(served_models().front(), *form);
  ASSERT_TRUE(view.solved);
  const std::vector<FigureImage> images = figure_images(&geometry_model, view.request_text, false, 1.0f);
  ASSERT_FALSE(images.empty());
  EXPECT_LE(images.size(), 4u);
  EXPECT_EQ(images[0].slug, "circle-measures-live-1");
  for (const FigureImage& image : images) {
    ASSERT_NE(image.image, nullptr) << image.slug;
    EXPECT_EQ(image.image->width, 520u);
    EXPECT_EQ(image.image->height, 340u);
    EXPECT_FALSE(image.caption.empty());
  }
}

// ---------------------------------------------------------------------------
// The convex hull's vertex grid, drawn from real answers.

using Points = std::vector<std::pair<double, double>>;

// n points on an ellipse, every one a vertex of their hull.
Points on_ellipse(int n) {
  Points points;
  for (int k = 0; k < n; ++k) {
    const double t = 2.0 * M_PI * k / n;
    points.emplace_back(std::round(1000.0 * 10.0 * std::cos(t)) / 1000.0, std::round(1000.0 * 7.0 * std::sin(t)) / 1000.0);
  }
  return points;
}

// n points spread evenly over a square, from a seeded generator.
Points cloud(int n, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> coordinate(-100.0, 100.0);
  Points points;
  for (int k = 0; k < n; ++k) {
    const double x = std::round(coordinate(generator) * 1000.0) / 1000.0;
    points.emplace_back(x, std::round(coordinate(generator) * 1000.0) / 1000.0);
  }
  return points;
}

std::string hull_request(const Points& points) {
  std::string text;
  for (const auto& p : points) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s%.3f %.3f", text.empty() ? "" : ", ", p.first, p.second);
    text += buffer;
  }
  return R"({"key":"convex_hull","inputs":{"points":")" + text + R"("},"target":null})";
}

// The figure of the request whose body is a grid of cells, if any.
std::optional<FigureImage> grid_figure(const std::vector<FigureImage>& figures) {
  for (const FigureImage& figure : figures) {
    if (figure.svg.find("class=\"mdp-hp\"") != std::string::npos ||
        figure.svg.find("class=\"mdp-hn\"") != std::string::npos) {
      return figure;
    }
  }
  return std::nullopt;
}

TEST(HullGrid, EveryValueReadsOnItsCellInBothThemesAtTheWindowsFigureSizes) {
  // Every value of the hull's vertex grid against its cell as the window
  // shows it: the cell's pixels at the figure's scale on screen, over the
  // card of the theme. The value's colour is the one of the two text colours
  // that reads better there, at 4.5:1 or more. Light: the violet cells were
  // 1.06:1 with the grey, the pink ones 1.16 to 1.51:1; dark: the saturated
  // cells 1.8 to 2.6:1.
  const auto& scales = figure_view::shown_scales();
  ASSERT_EQ(scales.size(), 3u);
  Points large;  // values in five characters and more, of both signs
  for (const auto& p : on_ellipse(12)) large.emplace_back(p.first * 1300.0 - 500.0, p.second * 900.0);
  const std::string requests[] = {hull_request(on_ellipse(3)), hull_request(on_ellipse(8)), hull_request(on_ellipse(16)),
                                  hull_request(on_ellipse(20)), hull_request(large), hull_request(cloud(5000, 2))};
  std::size_t measured = 0;
  for (const std::string& request : requests) {
    const std::optional<FigureImage> grid = grid_figure(figure_images(&geometry_model, request, false, 1.0f));
    ASSERT_TRUE(grid.has_value()) << request.substr(0, 80);
    measured += figure_view::expect_values_read_on_cells(grid->svg, grid->title, "mdp-ht");
  }
  // 3, 8, 16, 20, 12 and the cloud's 20 vertices (its seed's) of 2 entries,
  // at 3 sizes in 2 themes.
  EXPECT_EQ(measured, (3u + 8 + 16 + 20 + 12 + 20) * 2 * 3 * 2);
}

// The box of a label at its class's size (13, the proportional face): from
// its anchor, the digits' height above the baseline.
struct LabelBox {
  double left, right, top, bottom;
};

LabelBox label_box(const svg_test::Element& text) {
  const double w = text_advance(text.content, TextFace::Sans, 13.0);
  const double x = text.num("x"), y = text.num("y");
  const std::string anchor = text.attr("text-anchor");
  const double left = anchor == "end" ? x - w : anchor == "middle" ? x - w / 2.0 : x;
  return {left, left + w, y - 0.73 * 13.0, y};
}

bool apart(const LabelBox& a, const LabelBox& b, double gap) {
  return a.right + gap <= b.left || b.right + gap <= a.left || a.bottom + gap <= b.top || b.bottom + gap <= a.top;
}

TEST(HullGrid, LabelsNeverRunTogetherAndValuesStayAtTheirSize) {
  // Hulls of 3 to 41 vertices and clouds of up to 5000 points, through the
  // figure request. A grid of up to 20 rows writes every value at 13 or
  // more; from 21 rows the rows are too low for such digits and no value is
  // written. Either way the two columns are as wide as their values need, so
  // the column labels "1" and "2" stand apart (square cells put them 8 units
  // apart at 30 and 40 vertices, where they read as "12"); beyond 40 vertices
  // there is no grid.
  std::vector<std::pair<std::string, std::string>> requests;
  for (int n = 3; n <= 41; ++n) requests.emplace_back(std::to_string(n) + " on an ellipse", hull_request(on_ellipse(n)));
  // Their hulls: 6, 11, 20 and 22 vertices.
  for (const int n : {10, 100, 1000, 5000}) {
    requests.emplace_back("a cloud of " + std::to_string(n), hull_request(cloud(n, static_cast<unsigned>(n))));
  }
  std::size_t grids = 0;
  for (const auto& [name, request] : requests) {
    const std::optional<FigureImage> grid = grid_figure(figure_images(&geometry_model, request, false, 0.1f));
    if (!grid) {
      EXPECT_EQ(name, "41 on an ellipse");
      continue;
    }
    ++grids;
    const std::string& svg = grid->svg;
    const auto cells = svg_test::elements_of(svg, "rect", "mdp-hp").size() + svg_test::elements_of(svg, "rect", "mdp-hn").size();
    const std::size_t rows = cells / 2;
    const auto values = svg_test::elements_of(svg, "text", "mdp-ht");
    EXPECT_EQ(values.size(), rows <= 20 ? cells : 0u) << name;
    for (const auto& v : values) EXPECT_GE(v.num("font-size"), 13.0) << name;
    std::vector<LabelBox> row_labels, column_labels;
    for (const auto& label : svg_test::elements_of(svg, "text", "mdp-lt")) {
      (label.attr("text-anchor") == "end" ? row_labels : column_labels).push_back(label_box(label));
    }
    ASSERT_EQ(column_labels.size(), 2u) << name;
    EXPECT_TRUE(apart(column_labels[0], column_labels[1], 4.0))
        << name << ": column labels at " << column_labels[0].right << " and " << column_labels[1].left;
    for (std::size_t i = 0; i < row_labels.size(); ++i) {
      if (i > 0) {
        EXPECT_TRUE(apart(row_labels[i - 1], row_labels[i], 2.0)) << name << ": row label " << i;
      }
      for (const LabelBox& column : column_labels) EXPECT_TRUE(apart(row_labels[i], column, 1.0)) << name << ": row label " << i;
    }
  }
  EXPECT_EQ(grids, requests.size() - 1);
}

}  // namespace
}  // namespace merido
