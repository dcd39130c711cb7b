// A test driver: one figure request per line on standard input, one figure
// list per line on standard output.
//
//   figures-json [--pack FILE] [--cached] [--brief] [--still-clock]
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
// --pack the requests go to the bundled geometry model.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "desktop/compute/runner.hpp"
#include "engine/core/answer.hpp"
#include "engine/core/solve.hpp"
#include "engine/figures/figures.hpp"
#include "engine/runtime/py.hpp"
#include "geometry/frame/model.hpp"

namespace {

using namespace merido;

int usage() {
  std::cerr << "usage: figures-json [--pack FILE] [--cached] [--brief] [--still-clock]\n";
  return 2;
}

// "budget": a JSON number written as an unsigned decimal integer that fits in
// 64 bits; anything else (negative, fractional, exponent, too large) is none.
std::optional<std::uint64_t> read_budget(const JsonValue* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const std::string& text = value->number_text();
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

// "ms": a JSON number that reads as a finite double above 0.
std::optional<double> read_ms(const JsonValue* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const std::optional<double> ms = value->number_as_f64();
  if (!ms || !std::isfinite(*ms) || *ms <= 0.0) return std::nullopt;
  return ms;
}

std::int64_t still_clock() { return 0; }

struct Options {
  bool cached = false;
  bool brief = false;
  MicrosClock clock = steady_micros;
};

std::string figures_reply(const EngineModel& model, std::string_view line, const Options& options) {
  auto parsed = json_parse(line);
  if (parsed.is_error()) return "[]";
  const JsonValue& request = parsed.value();
  const EngineRequest read = read_engine_request(request);
  const std::string key = request_key(request);
  if (options.cached) {
    // The request runner's part: solve, then keep a solved answer with the
    // work its solve took; any other outcome empties the slot.
    const std::uint64_t before = work_count();
    std::optional<std::string_view> target;
    if (read.target) target = *read.target;
    Answer answer = solve(model, read.key, read.inputs, target);
    const std::uint64_t work = work_count() - before;
    if (answer.outcome == Outcome::Solved) {
      store_thread_answer(key, std::move(answer), work);
    } else {
      clear_thread_answer();
    }
  }
  const std::optional<CachedAnswer> slot = thread_answer_for(key);
  const std::vector<Figure> figures =
      plan_figures(model, read.key, read.inputs, read.target, read_budget(request.get("budget")),
                   read_ms(request.get("ms")), slot ? &*slot : nullptr, options.clock);
  std::vector<JsonValue> list;
  for (const Figure& figure : figures) {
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
