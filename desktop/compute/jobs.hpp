// Background jobs: what runs off the UI thread, and how its results come back.
//
// A compute job answers one capability request and draws its figures; a
// re-render job draws a page's figures again for the other theme; the warm-up
// job loads the geometry model and runs one search so that both are ready
// before the user's first request. Results travel through one channel with
// any number of senders and one receiver: sending never blocks and a result
// sent after the receiver is gone is dropped without a word; receiving never
// waits. A job writes only its own result and hands it over once; after
// sending, it asks for a repaint so that the UI drains the result even when
// the user does nothing. A fault inside a compute job is caught at the job's
// edge and answered as "This computation stopped unexpectedly. Try other
// inputs.", still sent. Every job thread is detached, unnamed and has a 64 MiB
// stack; a thread that cannot be started is reported to the caller only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/compute/figure_raster.hpp"
#include "desktop/compute/request_runner.hpp"
#include "desktop/data/catalogue.hpp"
#include "desktop/data/forms.hpp"

namespace merido {

// A compute job's answer and figures (none unless solved), for the serial the
// job was started with and the theme the figures were drawn for.
struct ComputedResult {
  AnswerView view;
  std::vector<FigureImage> figures;
  std::uint64_t serial = 0;
  bool dark = false;
};

// A page's figures drawn again for the theme `dark`.
struct RerenderedResult {
  std::vector<FigureImage> figures;
  std::uint64_t serial = 0;
  bool dark = false;
};

using JobResult = std::variant<ComputedResult, RerenderedResult>;

namespace detail {
struct JobQueue {
  std::mutex mutex;
  std::deque<JobResult> results;
  bool receiver_alive = true;
};
}  // namespace detail

// One end that sends; copy it for every job. A default-made sender belongs to
// no channel and drops what it is given.
class JobSender {
 public:
  JobSender() = default;
  // Queues the result; drops it when the receiver is gone. Never blocks for
  // longer than another send or receive takes.
  void send(JobResult result) const;

 private:
  friend struct JobChannel;
  explicit JobSender(std::shared_ptr<detail::JobQueue> queue) : queue_(std::move(queue)) {}
  std::shared_ptr<detail::JobQueue> queue_;
};

// The one end that receives. Dropping it drops every queued result and every
// later send. A default-made receiver belongs to no channel and never has a
// result.
class JobReceiver {
 public:
  JobReceiver() = default;
  JobReceiver(JobReceiver&&) = default;
  JobReceiver& operator=(JobReceiver&& other) noexcept;
  JobReceiver(const JobReceiver&) = delete;
  JobReceiver& operator=(const JobReceiver&) = delete;
  ~JobReceiver();

  // The oldest result not yet taken; none when the queue is empty.
  std::optional<JobResult> try_receive();

 private:
  friend struct JobChannel;
  explicit JobReceiver(std::shared_ptr<detail::JobQueue> queue) : queue_(std::move(queue)) {}
  std::shared_ptr<detail::JobQueue> queue_;
};

struct JobChannel {
  JobSender sender;
  JobReceiver receiver;
  static JobChannel create();
};

// Asks the toolkit for one more frame; callable from any thread.
using Repaint = std::function<void()>;

// The engine calls of a compute job, replaceable so that tests can fault or
// count them.
using RunRequestFunction = std::function<AnswerView(const ModelEntry&, const CapabilityForm&)>;
using FigureImagesFunction =
    std::function<std::vector<FigureImage>(const EngineModel& (*engine)(), std::string_view request_text, bool dark,
                                           float scale)>;
// run_request of a served model and figure_images with the default planner,
// as the job's function values (run_request is overloaded, figure_images takes
// a defaulted planner).
AnswerView run_request_of_entry(const ModelEntry& entry, const CapabilityForm& form);
std::vector<FigureImage> figure_images_of_request(const EngineModel& (*engine)(), std::string_view request_text,
                                                  bool dark, float scale);

struct ComputeJob {
  JobSender sender;
  CapabilityForm form;  // a copy of the page's form
  const ModelEntry* model = nullptr;  // one of the served models, which live for the whole process
  Repaint repaint;
  std::uint64_t serial = 0;
  bool dark = false;
  RunRequestFunction run = run_request_of_entry;
  FigureImagesFunction figures = figure_images_of_request;
};

// The rasteriser of a re-render job, replaceable for tests.
using RenderFunction = std::function<std::optional<FigureRaster>(std::string_view svg, bool dark, float scale)>;

struct RerenderJob {
  JobSender sender;
  std::vector<FigureImage> figures;  // texts copied, rendered images shared
  Repaint repaint;
  std::uint64_t serial = 0;
  bool dark = false;
  RenderFunction render = svg_to_image;
};

// The text of the view that a faulted computation shows.
inline constexpr std::string_view kComputationStoppedMessage =
    "This computation stopped unexpectedly. Try other inputs.";

// The view of a computation that stopped with a fault: INTERNAL_ERROR with
// the message above, nothing else.
AnswerView computation_stopped_view();

// Answers the form, draws the figures of a solved answer at scale 2, sends
// the result once and asks for a repaint.
void compute_job(ComputeJob job);

// Draws each figure again at scale 2 for the job's theme (a figure that does
// not render is left without an image), sends the figures and asks for a
// repaint.
void rerender_job(RerenderJob job);

// Loads the geometry model and searches "energy" once, keeping nothing.
void warm_up_job();

// The stack size of every job thread.
inline constexpr std::size_t kJobStackBytes = std::size_t{64} << 20;

// Runs `body` on a new detached thread with a 64 MiB stack; false when the
// thread could not be started (the body is then dropped without running).
bool start_job_thread(std::function<void()> body);

}  // namespace merido
