// Prints one figure document per line, "name<TAB>svg", for a fixture of each
// chart body and figure kind, so that the figures can be rasterised and looked
// at (rsvg-convert). A test tool: never installed.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/svg/figure_kinds.hpp"
#include "tests/support/figure_support.hpp"

namespace merido {
namespace {

JsonValue json(std::string_view text) {
  auto parsed = json_parse(text);
  return parsed.is_error() ? JsonValue() : parsed.release_value();
}

OutputEntry output(std::string name, std::string_view value, std::string unit = "", std::string description = "") {
  return OutputEntry{std::move(name), std::move(unit), std::move(description), json(value)};
}

PlanContext context_of(std::vector<OutputEntry> outputs, std::string marker) {
  PlanContext c;
  c.outputs = std::move(outputs);
  c.answer_text = std::move(marker);
  return c;
}

void print(const std::string& name, std::optional<FigureDraft> draft) {
  std::vector<Figure> figures;
  push_figure(" Your inputs: fixture = 1.", "svg-fixture", figures, std::move(draft));
  if (figures.empty()) {
    std::printf("%s\t(no figure)\n", name.c_str());
    return;
  }
  std::printf("%s\t%s\n", name.c_str(), figures[0].svg.c_str());
}

void chart_bodies() {
  using P = std::pair<double, double>;
  ChartSeries tan_curve{"tan", {}};
  ChartSeries sine{"sin", {}};
  std::vector<ShadeBand> bands;
  for (int i = 0; i <= 60; ++i) {
    const double x = -3.0 + i * 0.1;
    tan_curve.points.push_back(i == 30 ? PlotPoint() : PlotPoint(P{x, std::tan(x)}));
    sine.points.push_back(P{x, 3 * std::sin(x)});
    bands.push_back({x, x < -1 ? std::optional<std::string>("below") : x < 1 ? std::nullopt : std::optional<std::string>("above")});
  }
  print("series_chart", FigureDraft{"Line chart", series_chart_body({tan_curve, sine}, bands, "Angle (rad)", -3, 3,
                                                                     "Value", P{1.2, std::tan(1.2)}, "your angle",
                                                                     "tan = 2.572", false, false),
                                    "tan and sin with bands"});
  print("bar_chart", FigureDraft{"Bar chart",
                                 bar_chart_body({"acute", "right", "obtuse", "straight"},
                                                {BarSeries{"", {3.0, -2.0, 5.5, std::nullopt}}}, {2}, "Kind", "Count",
                                                "count = 5.5"),
                                 "bars with a highlight and a negative value"});
  print("matrix_cells", FigureDraft{"Cells",
                                    matrix_cells_body({{1, -2, 3.14159}, {0, NAN, -6}, {7, 8, 9}}, {"row 1", "row 2", "row 3"},
                                                      {"x", "y", "z"}, "det = 0"),
                                    "a 3 x 3 grid with a cell without value"});
}

void output_charts() {
  print("values_side_by_side",
        values_side_by_side_figure(context_of({output("area", "28.2743338823", "", "area of the circle"),
                                               output("circumference", "18.8495559215", "", "circumference"),
                                               output("diameter", "6", "", "diameter")},
                                              "area = 28.27;  circumference = 18.85"),
                                   2));
  print("list_chart_positions",
        list_chart_figure(context_of({output("angles", "[108, 108, 108, 108, 108]", "", "interior angles in degrees")},
                                     "angles = [108, 108, 108, 108, ...]")));
  std::string many = "[";
  for (int k = 0; k < 60; ++k) many += (k ? "," : "") + std::to_string(std::sin(k / 6.0) * 10);
  many += "]";
  print("list_chart_long", list_chart_figure(context_of({output("wave", many)}, "wave = [0, 1.659, ...]")));
  print("list_chart_x", list_chart_figure(context_of({output("t", "[0, 1, 2, 3, 4, 5]", "s", "time"),
                                                      output("x", "[0, 0.5, 2, 4.5, 8, 12.5]", "m", "position"),
                                                      output("v", "[0, 1.5, 2.5, 3.5, 4.5, 5.5]", "m", "speed")},
                                                     "")));
  print("map_bars", map_output_bars_figure(
                        context_of({output("counts", R"({"triangles": 4, "squares": 2, "pentagons": 1.5, "note": "x"})")},
                                   "counts"),
                        2));
}

// The fixture model of the figure tests answers the category of (x, len).
void two_input_grid() {
  using namespace figure_test;
  const EngineModel model = figure_model();
  reset_dispatcher([](std::string_view, const ProcedureInputs& in) -> ProcedureResult {
    const double x = number_of(in, "x");
    const double len = number_of(in, "len");
    if (x * len > 16) return ProcedureNotComputed{};
    return computed({{"kind", JsonValue::string(x > len ? "wide" : x * 2 > len ? "square" : "tall")}});
  });
  PlanContext context = context_of({OutputEntry{"kind", "", "shape of the box", JsonValue::string("square")}},
                                    "kind = square");
  context.inputs = {text_input("x", "3"), text_input("len", "4")};
  SweepInput a;
  a.input_name = "x";
  a.label = "width";
  a.value = 3;
  a.shade_output = "kind";
  SweepInput b;
  b.input_name = "len";
  b.label = "height";
  b.unit = "m";
  b.value = 4;
  SampleBudget budget = create_sample_budget(model, "line", std::nullopt, 200, std::nullopt, fake_clock);
  const CachedAnswer cached{outcome_answer(kOutcomeSolved, ""), 2000};
  take_first_answer(budget, context.inputs, &cached);
  print("two_input_grid", two_input_grid_figure(budget, context, a, b));
}

}  // namespace
}  // namespace merido

int main() {
  merido::chart_bodies();
  merido::output_charts();
  merido::two_input_grid();
  return 0;
}
