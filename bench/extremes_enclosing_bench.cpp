// The hull and enclosing-shape requests at extreme magnitudes, end to end
// through solve: every request of tests/e2e/solve/extremes_enclosing.table
// (points on circles of radius 1e-300 to 1e300 at each capability's cap), each
// a benchmark of its own, named by its row, that fails when the answer's
// outcome is not the table's. Each must stay under a second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/json.hpp"
#include "engine/core/answer.hpp"
#include "engine/core/coerce.hpp"
#include "engine/core/solve.hpp"
#include "geometry/model/model.hpp"

// The build names the source tree; a build that does not reads the table
// from the working directory.
#ifndef MERIDO_SOURCE_DIR
#define MERIDO_SOURCE_DIR "."
#endif

namespace merido {
namespace {

struct Row {
  std::string name;
  std::string key;
  std::vector<RequestInput> inputs;
  std::string outcome;  // as the table's reply writes it
};

// The rows of the table: each "> " request with the outcome of the "< "
// reply after it, named by the comment above it and its position.
std::vector<Row> table_rows() {
  std::ifstream in(std::string(MERIDO_SOURCE_DIR) + "/tests/e2e/solve/extremes_enclosing.table");
  std::vector<Row> rows;
  std::string line, comment;
  while (std::getline(in, line)) {
    if (line.rfind("# ", 0) == 0) {
      comment = line.substr(2, line.find(':') == std::string::npos ? std::string::npos : line.find(':') - 2);
    } else if (line.rfind("> ", 0) == 0) {
      auto request = json_parse(std::string_view(line).substr(2));
      if (request.is_error()) continue;
      const JsonValue json = request.release_value();
      Row row;
      row.key = json.get("key")->as_string();
      for (const auto& [name, value] : json.get("inputs")->as_object()) {
        row.inputs.push_back({name, input_from_json(value)});
      }
      row.name = std::to_string(rows.size() + 1) + "_" + comment;
      rows.push_back(std::move(row));
    } else if (line.rfind("< ", 0) == 0 && !rows.empty()) {
      auto reply = json_parse(std::string_view(line.substr(2, line.find(" work ") - 2)));
      if (!reply.is_error()) rows.back().outcome = reply.release_value().get("outcome")->as_string();
    }
  }
  return rows;
}

void solve_row(benchmark::State& state, const Row& row) {
  const EngineModel& model = geometry_model();
  for (auto _ : state) {
    const Answer answer = solve(model, row.key, row.inputs, std::nullopt);
    if (outcome_text(answer.outcome) != row.outcome) {
      state.SkipWithError(("outcome " + std::string(outcome_text(answer.outcome)) + ", the table has " + row.outcome)
                              .c_str());
      break;
    }
    benchmark::DoNotOptimize(answer);
  }
}

const bool registered = [] {
  static const std::vector<Row> rows = table_rows();
  for (const Row& row : rows) {
    benchmark::RegisterBenchmark(("BM_extremes_enclosing/" + row.name).c_str(),
                                 [&row](benchmark::State& state) { solve_row(state, row); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  return true;
}();

}  // namespace
}  // namespace merido
