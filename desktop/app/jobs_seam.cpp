/*
 * Carries background job results to the window and holds the bodies of those jobs. A job builds
 * its ComputedResult or RerenderedResult from its own copies and sends it once through the
 * mutex-guarded ResultChannel. The UI thread takes it with try_receive, which returns at once when
 * nothing waits.
 */
#include "desktop/app/jobs_seam.hpp"

#include <pthread.h>

#include <exception>
#include <memory>

#include "desktop/app/search_seam.hpp"
#include "desktop/compute/figure_request.hpp"
#include "geometry/frame/model.hpp"

namespace merido {
// Apart from desktop/compute/jobs, whose names these share.
inline namespace window_seam {

void ResultChannel::send(JobResult result) {
  std::lock_guard<std::mutex> guard(lock_);
  waiting_.push_back(std::move(result));
}

std::optional<JobResult> ResultChannel::try_receive() {
  std::lock_guard<std::mutex> guard(lock_);
  if (waiting_.empty()) return std::nullopt;
  // First in, first out.
  JobResult result = std::move(waiting_.front());
  waiting_.pop_front();
  return result;
}

namespace {

void* run_body(void* raw) {
  // Takes back the function that start_detached allocated, so it is deleted when the body returns.
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
  (*body)();
  return nullptr;
}

}  // namespace

bool start_detached(std::function<void()> body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setstacksize(&attr, std::size_t{64} << 20);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto* owned = new std::function<void()>(std::move(body));
  pthread_t thread;
  const bool started = pthread_create(&thread, &attr, run_body, owned) == 0;
  pthread_attr_destroy(&attr);
  // Without a thread, nothing else owns the copy.
  if (!started) delete owned;
  return started;
}

AnswerView stopped_view() {
  AnswerView view;
  view.outcome = "INTERNAL_ERROR";
  view.message = std::string(kStoppedMessage);
  return view;
}

ComputedResult compute_job(const ModelEntry& entry, const CapabilityForm& form, std::uint64_t serial, bool dark) {
  ComputedResult result;
  result.serial = serial;
  result.dark = dark;
  try {
    result.view = run_request(entry, form);
    // The catch also covers figure drawing: a fault there discards any figures and turns the
    // answer into the stopped view.
    if (result.view.solved) result.figures = figure_images(entry.engine, result.view.request_text, dark, 2.0f);
  } catch (...) {
    result.view = stopped_view();
    result.figures.clear();
  }
  return result;
}

RerenderedResult rerender_job(std::vector<FigureImage> figures, std::uint64_t serial, bool dark) {
  for (FigureImage& figure : figures) {
    std::optional<FigureRaster> raster = svg_to_image(figure.svg, dark, 2.0f);
    // A failed render leaves a null image; the figure's other fields stay.
    figure.image = raster ? std::make_shared<const FigureRaster>(std::move(*raster)) : nullptr;
  }
  return {std::move(figures), serial, dark};
}

void warm_up_job() {
  (void)geometry_model();
  (void)engine_search("energy", 1);
}

}  // namespace window_seam
}  // namespace merido
