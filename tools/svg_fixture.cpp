// Prints one figure document per line, "name<TAB>svg", for a fixture of each
// chart body and figure kind, so that the figures can be rasterised and looked
// at (rsvg-convert). A test tool: never installed.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/figures/figure_kinds.hpp"
#include "tools/figure_fixture.hpp"

namespace merido {
namespace {

// Parses the fixture's JSON text and hands back a default JsonValue on a parse error instead of
// stopping, so a malformed literal still yields an entry.
JsonValue json(std::string_view text) {
  auto parsed = json_parse(text);
  return parsed.is_error() ? JsonValue() : parsed.release_value();
}

// The value comes second here but last in the OutputEntry, after unit and description, which both
// default to empty.
OutputEntry output(std::string name, std::string_view value, std::string unit = "", std::string description = "") {
  return OutputEntry{std::move(name), std::move(unit), std::move(description), json(value)};
}

// Only the outputs and the answer text are set; callers fill inputs, input infos and targets
// afterwards when the figure kind reads them.
PlanContext context_of(std::vector<OutputEntry> outputs, std::string marker) {
  PlanContext c;
  c.outputs = std::move(outputs);
  c.answer_text = std::move(marker);
  return c;
}

// Every fixture name gets exactly one line: the first figure push_figure produced, or "(no
// figure)" when it left the list empty, so a kind that declines its fixture still shows up in the
// listing.
void print(const std::string& name, std::optional<FigureDraft> draft) {
  std::vector<Figure> figures;
  push_figure(" Your inputs: fixture = 1.", "svg-fixture", figures, std::move(draft));
  if (figures.empty()) {
    std::printf("%s\t(no figure)\n", name.c_str());
    return;
  }
  std::printf("%s\t%s\n", name.c_str(), figures[0].svg.c_str());
}

// Samples 61 points from -3 to 3 in steps of 0.1, the same grid for the tan curve, the scaled sine
// and the shade bands.
void chart_bodies() {
  using P = std::pair<double, double>;
  ChartSeries tan_curve{"tan", {}};
  ChartSeries sine{"sin", {}};
  std::vector<ShadeBand> bands;
  for (int i = 0; i <= 60; ++i) {
    const double x = -3.0 + i * 0.1;
    // Index 30 is the middle of the range, x near 0, and gets a default PlotPoint instead of a
    // sample.
    tan_curve.points.push_back(i == 30 ? PlotPoint() : PlotPoint(P{x, std::tan(x)}));
    sine.points.push_back(P{x, 3 * std::sin(x)});
    // Each sample's band is "below" for x under -1, unlabelled from -1 up to 1, and "above" from 1
    // on.
    bands.push_back({x, x < -1 ? std::optional<std::string>("below") : x < 1 ? std::nullopt : std::optional<std::string>("above")});
  }
  print("series_chart", FigureDraft{"Line chart", series_chart_body({tan_curve, sine}, bands, "Angle (rad)", -3, 3,
                                                                     "Value", P{1.2, std::tan(1.2)}, "your angle",
                                                                     "tan = 2.572", false, false),
                                    "tan and sin with bands"});
  // The last bar has no value and one value is negative; the marker "count = 5.5" names the value
  // at index 2, the index passed in the braces.
  print("bar_chart", FigureDraft{"Bar chart",
                                 bar_chart_body({"acute", "right", "obtuse", "straight"},
                                                {BarSeries{"", {3.0, -2.0, 5.5, std::nullopt}}}, {2}, "Kind", "Count",
                                                "count = 5.5"),
                                 "bars with a highlight and a negative value"});
  // The NAN in the middle row is the cell without a value that the description names.
  print("matrix_cells", FigureDraft{"Cells",
                                    matrix_cells_body({{1, -2, 3.14159}, {0, NAN, -6}, {7, 8, 9}}, {"row 1", "row 2", "row 3"},
                                                      {"x", "y", "z"}, "det = 0"),
                                    "a 3 x 3 grid with a cell without value"});
}

// Values are written as JSON text and parsed through json(), so each fixture reads like a reply's
// values.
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
  // Builds a JSON array of 60 numbers 10 sin(k/6), with a comma before every one but the first; k
  // = 1 gives 1.658961, which is the 1.659 in the marker.
  std::string many = "[";
  for (int k = 0; k < 60; ++k) many += (k ? "," : "") + std::to_string(std::sin(k / 6.0) * 10);
  many += "]";
  print("list_chart_long", list_chart_figure(context_of({output("wave", many)}, "wave = [0, 1.659, ...]")));
  // Three lists of equal length six with units, and an empty answer text.
  print("list_chart_x", list_chart_figure(context_of({output("t", "[0, 1, 2, 3, 4, 5]", "s", "time"),
                                                      output("x", "[0, 0.5, 2, 4.5, 8, 12.5]", "m", "position"),
                                                      output("v", "[0, 1.5, 2.5, 3.5, 4.5, 5.5]", "m", "speed")},
                                                     "")));
  // The map mixes numbers with a text entry, "note".
  print("map_bars", map_output_bars_figure(
                        context_of({output("counts", R"({"triangles": 4, "squares": 2, "pentagons": 1.5, "note": "x"})")},
                                   "counts"),
                        2));
}

// The fixture model of the figure tests answers the category of (x, len).
void two_input_grid() {
  using namespace figure_test;
  // The dispatcher answers NotComputed when x times len exceeds 16, otherwise "wide" if x > len,
  // "square" if 2x > len, else "tall"; for x = 3 and len = 4, 12 is within 16 and 6 > 4, so
  // "square", as the context's output says.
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
  SampleBudget budget = budget_allowing(model, "line", 200, context.inputs);
  print("two_input_grid", two_input_grid_figure(budget, context, a, b));
}

// The kinds for other models' inputs over the figure tests' fixture model:
// "relabel" takes two texts; its answer here counts what they say.
void other_models() {
  using namespace figure_test;
  // Both lambdas capture the model by reference, so each budget and context is built from the
  // current model and the inputs of that call.
  const EngineModel model = figure_model();
  const auto budget_for = [&](const PlanContext& context) { return budget_allowing(model, "relabel", 400, context.inputs); };
  const auto context_for = [&](std::vector<RequestInput> inputs, std::vector<OutputEntry> outputs) {
    PlanContext c = context_of(std::move(outputs), "holds = yes");
    c.inputs = std::move(inputs);
    c.input_infos = capability_input_infos(model, "relabel");
    c.target_name = "holds";
    return c;
  };

  // Truth values: "holds" when at least half of the assignments are true.
  reset_dispatcher([](std::string_view, const ProcedureInputs& in) -> ProcedureResult {
    const std::string word = text_of(in, "word");
    const auto read = parse_truth_assignments(word);
    if (!read) return ProcedureNotComputed{};
    std::size_t ones = 0;
    // Counts the assignments whose value starts with '1'; with three assignments read from "A=1,
    // B=0, C=1", two ones give 4 >= 3, so holds is true.
    for (const TruthAssignment& a : *read) ones += word[a.value_start] == '1';
    return computed({{"holds", JsonValue::boolean(2 * ones >= read->size())}});
  });
  for (const char* text : {"A=1, B=0, C=1", "a=1 b=0 c=1 d=0 e=1"}) {
    PlanContext c = context_for({text_input("word", text)}, {OutputEntry{"holds", "", "", JsonValue::boolean(true)}});
    SampleBudget budget = budget_for(c);
    // The first text has 13 characters and is printed as "truth_table_rows", the second has 19 and
    // is printed as "truth_table_map".
    print(std::string("truth_table_") + (std::string(text).size() > 13 ? "map" : "rows"), truth_table_figure(c, budget));
  }

  // Genotypes: the score counts the capitals of both texts.
  reset_dispatcher([](std::string_view, const ProcedureInputs& in) -> ProcedureResult {
    double score = 0;
    // Each capital letter of both texts together adds 0.125; "AaBb" followed by "aaBb" has three
    // capitals, so the score is 0.375.
    for (char ch : text_of(in, "word") + text_of(in, "other")) score += ch >= 'A' && ch <= 'Z' ? 0.125 : 0.0;
    return computed({{"score", num(score)}});
  });
  {
    PlanContext c = context_for({text_input("word", "AaBb"), text_input("other", "aaBb")},
                                {OutputEntry{"score", "", "chance of the dominant look", num(0.5)}});
    c.target_refs = {OutputRef::whole("score")};
    SampleBudget budget = budget_for(c);
    std::vector<FigureDraft> drafts = genotype_figures(c, budget);
    // genotype_figures may give several drafts; each is printed under its own number from 1.
    for (std::size_t k = 0; k < drafts.size(); ++k) print("genotype_" + std::to_string(k + 1), std::move(drafts[k]));
  }

  PlanContext network = context_of({OutputEntry{"best_node", "", "", JsonValue::string("C")},
                                    OutputEntry{"degree", "", "", json("[1, 3, 2, 1, 1]")}},
                                   "best_node = C");
  network.input_infos = {declared("g", "edges"), declared("start", "text")};
  // The edge text lists the pair B and C twice, once each way, with weights 2 and 3.
  network.inputs = {text_input("g", "A-B 4, B-C 2, C-D 7.5, B-E 1, C-B 3"), text_input("start", "A")};
  print("network", network_figure(network));

  PlanContext points = context_of({OutputEntry{"cluster", "", "", json(R"(["left", "left", "right", "right", "left", "right"])")}},
                                  "clusters = 2");
  points.input_infos = {declared("m", "matrix"), declared("w", "vector"), declared("b", "number"), declared("probe", "vector")};
  points.inputs = {text_input("m", "0 0; 1 0.5; 3 2; 4 3; 0.5 1.5; 3.5 1"), text_input("w", "1, 1"), text_input("b", "-3.5"),
                   text_input("probe", "2, 2.5")};
  print("plane_points", plane_points_figure(points));

  PlanContext vectors = context_of({OutputEntry{"sum", "m", "", json("[3, 4]")}, OutputEntry{"zero", "m", "", json("[0, 0]")}},
                                   "sum = [3, 4] m");
  vectors.input_infos = {declared("u", "vector", "m"), declared("v", "vector", "m")};
  vectors.inputs = {text_input("u", "1, 3"), text_input("v", "2, 1")};
  // The same plane_points_figure draws vectors here, told apart from the points fixture only by
  // the declared input types and their unit.
  print("plane_vectors", plane_points_figure(vectors));
}

}  // namespace
}  // namespace merido

// The calls fix the order of the output lines; the two functions that call reset_dispatcher each
// set it themselves before drawing, so moving them does not carry a dispatcher from one to the
// next.
int main() {
  merido::other_models();
  merido::chart_bodies();
  merido::output_charts();
  merido::two_input_grid();
  return 0;
}
