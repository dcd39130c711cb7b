// SEAM, to be replaced by desktop/compute/jobs once it is built: the results
// that background jobs hand to the window, the channel they travel through,
// and the bodies of the compute, re-render and warm-up jobs.
//
// A job owns copies of what it works on and hands its result over once,
// through the channel; the window takes it at the top of a frame and owns it
// from then on. A fault inside a compute job is caught at the job's edge and
// becomes the "INTERNAL_ERROR" answer; nothing else crosses back. Threads
// are detached and have a 64 MiB stack.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "desktop/compute/figure_raster.hpp"
#include "desktop/compute/request_runner.hpp"
#include "desktop/data/catalogue.hpp"
#include "desktop/data/forms.hpp"

namespace merido {
// Apart from desktop/compute/jobs, whose names these share.
inline namespace window_seam {

struct ComputedResult {
  AnswerView view;
  std::vector<FigureImage> figures;  // empty when the answer is not solved
  std::uint64_t serial = 0;
  bool dark = true;  // the theme the figures were drawn for
};

struct RerenderedResult {
  std::vector<FigureImage> figures;
  std::uint64_t serial = 0;
  bool dark = true;
};

using JobResult = std::variant<ComputedResult, RerenderedResult>;

// Unbounded, many senders, one receiver; receiving never blocks.
class ResultChannel {
 public:
  void send(JobResult result);
  std::optional<JobResult> try_receive();

 private:
  std::mutex lock_;
  std::deque<JobResult> waiting_;
};

// Starts `body` on a detached thread with a 64 MiB stack; false when the
// thread cannot be started.
bool start_detached(std::function<void()> body);

// The message of a computation that stopped unexpectedly.
inline constexpr std::string_view kStoppedMessage = "This computation stopped unexpectedly. Try other inputs.";

// The answer of a computation that stopped unexpectedly.
AnswerView stopped_view();

// The form answered, with its figures at scale 2 when solved; any fault gives
// `stopped_view` and no figures.
ComputedResult compute_job(const ModelEntry& entry, const CapabilityForm& form, std::uint64_t serial, bool dark);

// The figures drawn again for `dark`; one whose SVG does not render keeps its
// texts without an image.
RerenderedResult rerender_job(std::vector<FigureImage> figures, std::uint64_t serial, bool dark);

// Loads the geometry model and runs one search, so that the user's first
// search finds both ready.
void warm_up_job();

}  // namespace window_seam
}  // namespace merido
