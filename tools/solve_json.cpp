// A test driver: one engine request per line on standard input, one reply per
// line on standard output, through the same entry as the application.
//
//   solve-json [--pack FILE] [--audit] [--counted] [--exact-values] [--loose-certificate] [--plant-formula]
//              [--plant-override]
//
// Without --pack the requests go to the bundled geometry model; with it, to
// the model pack read from FILE (fixture packs of the tests; such a model has
// no dispatcher, so native capabilities answer the internal error).
//
// --audit (for tests and the golden corpus) follows each reply, on its line, by
// " work N residual R": the work steps the request took and the residual of
// the capability's check as its repr ("none" when no check ran). Both are
// observable behaviour that a faster path must keep exactly. --counted runs
// every procedure on its counted path, without the native stretches that
// stand for it, so that the two can be compared on the same requests.
// --exact-values settles and judges every shown value by the exact instance
// of its formula, with the float certificate off, so that the two can be
// compared: the replies must be the same, byte for byte. --loose-certificate
// (for the test of that comparison only) takes every float ball ten times too
// small, an unsound criterion the comparison must catch. --plant-formula (for
// the test of the checks only) shifts every value the shown values' formulas
// give by 2^-20 of itself, a fault the capabilities' checks must refuse;
// --plant-override (for the test of that comparison only) lets the facility
// vouch for its own formulas over a failing check, which it must catch.
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <optional>
#include <string>
#include <variant>

#include "engine/core/protocol.hpp"
#include "engine/core/pack.hpp"
#include "engine/runtime/num.hpp"
#include "geometry/frame/frame.hpp"
#include "geometry/frame/shown.hpp"
#include "geometry/model/model.hpp"
#include "tools/line_reader.hpp"
#include "tools/pack_file.hpp"

namespace {

int usage() {
  std::cerr << "usage: solve-json [--pack FILE] [--audit] [--counted] [--exact-values] [--loose-certificate] "
               "[--plant-formula] [--plant-override]\n";
  return 2;
}

// The audited model's dispatcher: the model's own, noting the residual.
merido::Dispatcher audited_dispatcher = nullptr;
std::optional<double> last_residual;

merido::ProcedureResult recording_dispatcher(std::string_view key, const merido::ProcedureInputs& inputs) {
  merido::ProcedureResult result = audited_dispatcher(key, inputs);
  if (const auto* computed = std::get_if<merido::ProcedureComputed>(&result)) last_residual = computed->residual;
  return result;
}

void write_all(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    done += static_cast<std::size_t>(put);
  }
}

const char* passed_text(merido::ShownSwitches::Passed passed) {
  switch (passed) {
    case merido::ShownSwitches::Passed::Check: return " passed check";
    case merido::ShownSwitches::Passed::Relation: return " passed relation";
    case merido::ShownSwitches::Passed::Override: return " passed override";
    case merido::ShownSwitches::Passed::None: break;
  }
  return " passed none";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace merido;
  std::optional<EngineModel> fixture;
  bool audit = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--pack" && i + 1 < argc && !fixture) {
      fixture = read_pack_file(argv[++i], "solve-json");
      if (!fixture) return 2;
    } else if (arg == "--audit") {
      audit = true;
    } else if (arg == "--counted") {
      frame::native_stretches = false;
    } else if (arg == "--exact-values") {
      shown_switches.exact_values = true;
    } else if (arg == "--loose-certificate") {
      shown_switches.planted_radius_factor = 0.1L;
    } else if (arg == "--plant-formula") {
      shown_switches.plant_formula = true;
    } else if (arg == "--plant-override") {
      shown_switches.plant_override = true;
    } else {
      return usage();
    }
  }
  const EngineModel& loaded = fixture ? *fixture : geometry_model();
  std::optional<EngineModel> audited;
  if (audit && loaded.dispatcher != nullptr) {
    audited = loaded;
    audited_dispatcher = loaded.dispatcher;
    audited->dispatcher = recording_dispatcher;
  }
  const EngineModel& model = audited ? *audited : loaded;
  // Replies are collected and written when no further request is waiting,
  // so a batch costs one write and an interactive caller gets each reply at
  // once.
  LineReader reader;
  std::string out;
  while (const std::optional<std::string_view> read = reader.next()) {
    std::string_view line = *read;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    last_residual.reset();
    shown_switches.last_passed = ShownSwitches::Passed::None;
    const std::uint64_t work = append_request_reply(out, model, line);
    if (audit) {
      out += " work ";
      out += std::to_string(work);
      out += " residual ";
      out += last_residual ? py_float_repr(*last_residual) : std::string("none");
      // With a fault planted, what let the answer pass: its check (in floats
      // or by its relation, so within the check's own tolerance), or the
      // planted override.
      if (shown_switches.plant_formula) out += passed_text(shown_switches.last_passed);
    }
    out += '\n';
    if (out.size() >= (1u << 20) || !reader.input_waiting()) {
      write_all(out);
      out.clear();
    }
  }
  write_all(out);
  return 0;
}
