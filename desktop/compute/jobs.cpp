/*
 * Implements the result channel and the job bodies that run off the UI thread. Every sender and
 * the one receiver share a single queue guarded by a mutex. Destroying or move-assigning the
 * receiver clears the queue's flag and empties it, so any later send is dropped. compute_job and
 * rerender_job each build one result, send it once and then ask for a repaint. start_job_thread
 * gives a detached pthread a heap copy of the body, and the thread's entry point takes ownership
 * of that copy.
 */
#include "desktop/compute/jobs.hpp"

#include <pthread.h>

#include <utility>

#include "desktop/compute/figure_request.hpp"
#include "engine/core/answer.hpp"
#include "engine/search/search.hpp"
#include "geometry/model/model.hpp"

namespace merido {

void JobSender::send(JobResult result) const {
  // A default-made sender has no queue, so the result is simply destroyed here.
  if (!queue_) return;
  std::lock_guard lock(queue_->mutex);
  // close_queue takes the same lock, so a send either lands before the close (and is then dropped
  // with the rest) or sees the flag already cleared.
  if (queue_->receiver_alive) queue_->results.push_back(std::move(result));
}

namespace {

// Closes the queue to later sends and frees what it still holds, outside the
// lock.
void close_queue(const std::shared_ptr<detail::JobQueue>& queue) {
  if (!queue) return;
  // Declared before the lock guard so that it is destroyed after the guard releases the mutex.
  std::deque<JobResult> dropped;
  std::lock_guard lock(queue->mutex);
  queue->receiver_alive = false;
  dropped.swap(queue->results);
}

}  // namespace

JobReceiver::~JobReceiver() { close_queue(queue_); }

JobReceiver& JobReceiver::operator=(JobReceiver&& other) noexcept {
  if (this != &other) {
    // The old queue is closed first, so its pending results and its senders' later sends are
    // discarded; the moved-from receiver is left with no queue, so its destructor closes nothing.
    close_queue(queue_);
    queue_ = std::move(other.queue_);
  }
  return *this;
}

std::optional<JobResult> JobReceiver::try_receive() {
  if (!queue_) return std::nullopt;
  std::lock_guard lock(queue_->mutex);
  if (queue_->results.empty()) return std::nullopt;
  // The front is the oldest result because send appends at the back.
  JobResult result = std::move(queue_->results.front());
  queue_->results.pop_front();
  return result;
}

JobChannel JobChannel::create() {
  auto queue = std::make_shared<detail::JobQueue>();
  return JobChannel{JobSender(queue), JobReceiver(queue)};
}

AnswerView run_request_of_entry(const ModelEntry& entry, const CapabilityForm& form) {
  return run_request(entry, form);
}

std::vector<FigureImage> figure_images_of_request(const EngineModel& (*engine)(), std::string_view request_text,
                                                  bool dark, float scale) {
  return figure_images(engine, request_text, dark, scale);
}

AnswerView computation_stopped_view() {
  AnswerView view;
  view.outcome = Outcome::InternalError;
  view.message = std::string(kComputationStoppedMessage);
  return view;
}

namespace {

void ask_for_repaint(const Repaint& repaint) {
  if (repaint) repaint();
}

}  // namespace

void compute_job(ComputeJob job) {
  ComputedResult result;
  result.serial = job.serial;
  result.dark = job.dark;
  // The job's edge: whatever goes wrong below becomes the fault view, and the
  // result is still sent, so the page never waits for an answer that will not
  // come. The fault's own data is dropped.
  try {
    result.view = job.run(*job.model, job.form);
    if (result.view.solved) {
      // The figure call runs on the same thread as run, because the request runner keeps a solved
      // answer in the thread's slot for the figure request that follows.
      result.figures = job.figures(job.model->engine, result.view.request_text, job.dark, 2.0f);
    }
  } catch (...) {
    result.view = computation_stopped_view();
    result.figures.clear();
  }
  // Sent after the try block, so a faulted job still delivers its result.
  job.sender.send(std::move(result));
  // The repaint comes after the send, so the frame it triggers can already find the result.
  ask_for_repaint(job.repaint);
}

void rerender_job(RerenderJob job) {
  RerenderedResult result;
  result.serial = job.serial;
  result.dark = job.dark;
  result.figures = std::move(job.figures);
  for (FigureImage& figure : result.figures) {
    std::optional<FigureRaster> raster = job.render(figure.svg, job.dark, 2.0f);
    if (raster) {
      figure.image = std::make_shared<const FigureRaster>(std::move(*raster));
    } else {
      // Clearing the image ensures that a figure which fails to render shows nothing, rather than
      // keeping its image from the other theme.
      figure.image.reset();
    }
  }
  job.sender.send(std::move(result));
  ask_for_repaint(job.repaint);
}

void warm_up_job() {
  const EngineModel& model = geometry_model();
  (void)search_capabilities(model, "energy", 1);
}

namespace {

void* run_job_body(void* raw) {
  // Takes ownership of the copy made in start_job_thread and deletes it when the body returns or
  // throws.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
  try {
    (*body)();
  } catch (...) {
    // A job body catches its own faults; this only keeps an escaped one from
    // ending the process.
  }
  return nullptr;
}

}  // namespace

bool start_job_thread(std::function<void()> body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  bool started = pthread_attr_setstacksize(&attr, kJobStackBytes) == 0 &&
                 pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0;
  if (started) {
    // Heap-allocated so that it outlives this call; run_job_body frees it.
    auto* owned = new std::function<void()>(std::move(body));
    pthread_t thread;
    started = pthread_create(&thread, &attr, run_job_body, owned) == 0;
    // When pthread_create fails, run_job_body never runs, so the copy must be freed here.
    if (!started) delete owned;
  }
  // Reached on every path once init has succeeded, so the attributes are always released.
  pthread_attr_destroy(&attr);
  return started;
}

}  // namespace merido
