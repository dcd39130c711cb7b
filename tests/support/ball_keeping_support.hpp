// A capability's answer with the float balls' keeping on or off, for tests
// that compare the answers the balls spare exact computations in with those
// of the exact computations.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/runtime/py.hpp"
#include "geometry/frame/float_ball.hpp"
#include "geometry/model/dispatch.hpp"
#include "tests/support/capability_support.hpp"

namespace merido::capability_test {

// A request's reply, its residual to the last bit and its work, with the
// balls' keeping on or off; `kept` the floats they kept.
struct Answered {
  std::string text;
  std::uint64_t work = 0;
  std::uint64_t kept = 0;
};

inline Answered answered(std::string_view key, const ProcedureInputs& inputs, bool keeping) {
  ball_keeping.on = keeping;
  const std::uint64_t kept = ball_keeping.kept;
  const std::uint64_t before = work_count();
  const ProcedureResult r = dispatch_capability(key, inputs);
  Answered a{result_text(r), work_count() - before, ball_keeping.kept - kept};
  ball_keeping.on = true;
  char residual[40];
  std::snprintf(residual, sizeof residual, " residual %a", residual_of(r));
  a.text += residual;
  return a;
}

}  // namespace merido::capability_test
