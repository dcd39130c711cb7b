/*
 * Tests the job plumbing of the desktop compute layer. A JobChannel pairs senders that can be
 * copied across threads with one JobReceiver whose try_receive never blocks. compute_job runs a
 * form through its runner and asks for figures only when the view is solved. It turns any throw
 * into the fault view, sends exactly one ComputedResult and then asks for one repaint.
 * rerender_job redraws existing figures for a theme. start_job_thread runs such jobs detached, on
 * a large stack.
 */
#include "desktop/compute/jobs.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "geometry/model/model.hpp"

namespace merido {
namespace {

// Jobs keep the address of this entry, so it must stay alive for as long as a job may run.
const ModelEntry& geometry_entry() { return served_models().front(); }

// A form with no fields; its key matches the request text in solved_view.
CapabilityForm fixture_form() {
  CapabilityForm form;
  form.key = "fixture";
  form.model = "geometry";
  return form;
}

// The request text here is what the figure hook must be handed, unchanged.
AnswerView solved_view() {
  AnswerView view;
  view.outcome = Outcome::Solved;
  view.solved = true;
  view.request_text = R"({"key":"fixture","inputs":{},"target":null})";
  return view;
}

// The title and caption are fixed so the rerender test can check that they survive a redraw.
FigureImage figure(std::string slug, std::string svg) {
  FigureImage image;
  image.slug = std::move(slug);
  image.title = "the title";
  image.caption = "the caption";
  image.svg = std::move(svg);
  return image;
}

// The one result a job sent; fails when it sent none or more than one.
JobResult only_result(JobReceiver& receiver) {
  // The second try_receive proves that nothing else was queued; an empty result is returned so the
  // caller fails on its own check rather than here.
  std::optional<JobResult> first = receiver.try_receive();
  EXPECT_TRUE(first.has_value()) << "the job sent nothing";
  EXPECT_FALSE(receiver.try_receive().has_value()) << "the job sent more than once";
  return first ? std::move(*first) : JobResult{};
}

// What a compute job called, and how often it asked for a repaint.
struct ComputeProbe {
  // Counters and the last arguments seen by the repaint and figure hooks; the hooks capture the
  // probe by reference, so it must outlive the job.
  int repaints = 0;
  int figure_calls = 0;
  std::string figure_request;
  bool figure_dark = false;
  float figure_scale = 0.0f;
};

ComputeJob compute_job_of(JobSender sender, ComputeProbe& probe, RunRequestFunction run) {
  // Serial 42 and dark true are what the tests later expect back in the result and in the figure
  // call.
  ComputeJob job{sender, fixture_form(), &geometry_entry(), [&probe] { ++probe.repaints; }, 42, true};
  job.run = std::move(run);
  // Stands in for real drawing: it records what it was asked for and returns one figure with no
  // SVG.
  job.figures = [&probe](const EngineModel& (*)(), std::string_view request, bool dark, float scale) {
    ++probe.figure_calls;
    probe.figure_request = std::string(request);
    probe.figure_dark = dark;
    probe.figure_scale = scale;
    return std::vector<FigureImage>{figure("fixture-live-1", "")};
  };
  return job;
}

TEST(JobChannel, ManySendersOneReceiverInSendOrderPerSender) {
  JobChannel channel = JobChannel::create();
  EXPECT_FALSE(channel.receiver.try_receive().has_value()) << "an empty channel answers at once with nothing";
  constexpr int kSenders = 4, kEach = 50;
  std::vector<std::thread> threads;
  for (int s = 0; s < kSenders; ++s) {
    // Each thread captures its own copy of the sender, so several senders feed the one queue.
    threads.emplace_back([sender = channel.sender, s] {
      // The serial packs sender and index as s * 1000 + i, so sender 2's send with i = 7 is 2007;
      // kEach stays under 1000, so the division and remainder below decode it exactly.
      for (int i = 0; i < kEach; ++i) sender.send(RerenderedResult{{}, std::uint64_t(s * 1000 + i), false});
    });
  }
  for (std::thread& t : threads) t.join();
  // next[s] is the index expected next from sender s; results of different senders may interleave,
  // and only each sender's own order is checked.
  std::vector<int> next(kSenders, 0);
  int received = 0;
  // Every thread has been joined, so draining until try_receive gives nothing sees every send.
  while (std::optional<JobResult> result = channel.receiver.try_receive()) {
    const auto serial = static_cast<int>(std::get<RerenderedResult>(*result).serial);
    EXPECT_EQ(serial % 1000, next[serial / 1000]++) << "sender " << serial / 1000 << " out of order";
    ++received;
  }
  EXPECT_EQ(received, kSenders * kEach);
}

TEST(JobChannel, ASendAfterTheReceiverIsGoneIsDropped) {
  // Each result carries an image that only the queue holds once sent, so a
  // result that is kept shows as an image still alive.
  const auto with_image = [](std::uint64_t serial, std::weak_ptr<const FigureRaster>& watch) {
    FigureImage image = figure("queued", "<svg/>");
    // The raster is shared only through the image, so the weak pointer expires exactly when the
    // last result holding it is destroyed.
    auto raster = std::make_shared<const FigureRaster>(FigureRaster{{1, 2, 3, 4}, 1, 1});
    watch = raster;
    image.image = std::move(raster);
    return ComputedResult{computation_stopped_view(), {std::move(image)}, serial, false};
  };
  std::weak_ptr<const FigureRaster> queued, late;
  // Optional so that a copy of the sender can outlive the block that owns the channel.
  std::optional<JobSender> sender;
  {
    JobChannel channel = JobChannel::create();
    sender = channel.sender;
    sender->send(with_image(1, queued));
    EXPECT_FALSE(queued.expired());  // held by the queue
  }  // the receiver and what it still held are gone
  // Destroying the receiver releases results still queued, even though a sender copy is alive.
  EXPECT_TRUE(queued.expired());
  sender->send(with_image(2, late));
  EXPECT_TRUE(late.expired());  // dropped at once, not kept for a receiver that will never come
}

TEST(JobChannel, EndsWithoutAChannelAndAReceiverReplaced) {
  // Default-built ends belong to no channel: a send goes nowhere and a receive finds nothing.
  JobSender lone_sender;
  lone_sender.send(RerenderedResult{{}, 1, false});  // dropped
  JobReceiver lone_receiver;
  EXPECT_FALSE(lone_receiver.try_receive().has_value());

  JobChannel first = JobChannel::create();
  JobChannel second = JobChannel::create();
  first.sender.send(RerenderedResult{{}, 1, false});
  JobReceiver receiver = std::move(first.receiver);
  // Move-assigning over the receiver drops the first channel's receiver; serial 1, already queued,
  // goes with it, and serial 2 is dropped on sending, so only 3 arrives.
  receiver = std::move(second.receiver);  // the first channel's receiver is gone now
  first.sender.send(RerenderedResult{{}, 2, false});
  second.sender.send(RerenderedResult{{}, 3, false});
  EXPECT_EQ(std::get<RerenderedResult>(only_result(receiver)).serial, 3u);
}

TEST(ComputeJob, AThrowingRunnerGivesTheFaultViewSentOnce) {
  JobChannel channel = JobChannel::create();
  ComputeProbe probe;
  // compute_job must catch this; the result is still sent, and nothing propagates to the caller.
  compute_job(compute_job_of(channel.sender, probe, [](const ModelEntry&, const CapabilityForm&) -> AnswerView {
    throw std::runtime_error("the runner broke");
  }));
  // The fault view carries only the outcome and fixed message, with every other field empty, while
  // the job's serial still comes back for the caller to match.
  const auto result = std::get<ComputedResult>(only_result(channel.receiver));
  EXPECT_EQ(result.view.outcome, AnswerOutcome(Outcome::InternalError));
  EXPECT_EQ(result.view.message, "This computation stopped unexpectedly. Try other inputs.");
  EXPECT_FALSE(result.view.solved);
  EXPECT_TRUE(result.view.rows.empty());
  EXPECT_TRUE(result.view.heading.empty());
  EXPECT_FALSE(result.view.explanation.has_value());
  EXPECT_EQ(result.view.elapsed_ms, 0.0);
  EXPECT_TRUE(result.view.request_text.empty());
  EXPECT_TRUE(result.figures.empty());
  EXPECT_EQ(result.serial, 42u);
  EXPECT_EQ(probe.figure_calls, 0);
  EXPECT_EQ(probe.repaints, 1);
}

TEST(ComputeJob, AFaultInTheFigureRequestDropsTheAnswerToo) {
  JobChannel channel = JobChannel::create();
  ComputeProbe probe;
  ComputeJob job =
      compute_job_of(channel.sender, probe, [](const ModelEntry&, const CapabilityForm&) { return solved_view(); });
  job.figures = [](const EngineModel& (*)(), std::string_view, bool, float) -> std::vector<FigureImage> {
    // The catch must take any thrown type, not only std::exception.
    throw 7;  // not even an exception class
  };
  compute_job(std::move(job));
  const auto result = std::get<ComputedResult>(only_result(channel.receiver));
  EXPECT_EQ(result.view.outcome, AnswerOutcome(Outcome::InternalError));
  // A figure failure replaces the whole solved view with the fault view, not just the figures.
  EXPECT_TRUE(result.figures.empty());
  EXPECT_EQ(probe.repaints, 1);
}

TEST(ComputeJob, AnUnsolvedViewSkipsTheFigureRequest) {
  JobChannel channel = JobChannel::create();
  ComputeProbe probe;
  // An unsolved view keeps its outcome and message, and the figure hook is never called.
  compute_job(compute_job_of(channel.sender, probe, [](const ModelEntry&, const CapabilityForm&) {
    AnswerView view;
    view.outcome = Outcome::InvalidInput;
    view.message = "r: must be positive";
    view.request_text = "{}";
    return view;
  }));
  const auto result = std::get<ComputedResult>(only_result(channel.receiver));
  EXPECT_EQ(result.view.outcome, AnswerOutcome(Outcome::InvalidInput));
  EXPECT_EQ(result.view.message, "r: must be positive");
  EXPECT_TRUE(result.figures.empty());
  EXPECT_EQ(probe.figure_calls, 0);
  EXPECT_EQ(probe.repaints, 1);
}

// The solved path passes the view's request text, the job's dark flag and scale 2 to the figure
// hook, and copies the dark flag into the result.
TEST(ComputeJob, ASolvedViewDrawsItsRequestsFiguresAtScaleTwoForTheJobsTheme) {
  JobChannel channel = JobChannel::create();
  ComputeProbe probe;
  compute_job(
      compute_job_of(channel.sender, probe, [](const ModelEntry&, const CapabilityForm&) { return solved_view(); }));
  const auto result = std::get<ComputedResult>(only_result(channel.receiver));
  EXPECT_TRUE(result.view.solved);
  ASSERT_EQ(result.figures.size(), 1u);
  EXPECT_EQ(result.figures[0].slug, "fixture-live-1");
  EXPECT_EQ(result.serial, 42u);
  EXPECT_TRUE(result.dark);
  EXPECT_EQ(probe.figure_calls, 1);
  EXPECT_EQ(probe.figure_request, solved_view().request_text);
  EXPECT_TRUE(probe.figure_dark);
  EXPECT_EQ(probe.figure_scale, 2.0f);
}

TEST(ComputeJob, TheDilatePointWorkedExampleComesBackWithDrawnFigures) {
  JobChannel channel = JobChannel::create();
  // The real worked example from the catalogue, run through the default runner and drawing, since
  // run and figures are not replaced.
  std::optional<CapabilityForm> form = capability_form("dilate_point");
  ASSERT_TRUE(form.has_value());
  int repaints = 0;
  compute_job(ComputeJob{channel.sender, *form, &geometry_entry(), [&repaints] { ++repaints; }, 3, false});
  const auto result = std::get<ComputedResult>(only_result(channel.receiver));
  EXPECT_TRUE(result.view.solved) << answer_outcome_text(result.view.outcome) << " " << result.view.message;
  ASSERT_FALSE(result.figures.empty());
  for (const FigureImage& image : result.figures) {
    ASSERT_TRUE(image.image) << image.slug << " was not drawn";
    // Every figure must come back drawn, at 1040 by 680 pixels.
    EXPECT_EQ(image.image->width, 1040u) << image.slug;
    EXPECT_EQ(image.image->height, 680u) << image.slug;
  }
  EXPECT_EQ(repaints, 1);
}

TEST(RerenderJob, EachFigureDrawnAgainForTheNewThemeKeepingItsTexts) {
  JobChannel channel = JobChannel::create();
  auto old_image = std::make_shared<const FigureRaster>(FigureRaster{{1, 2, 3, 4}, 1, 1});
  std::vector<FigureImage> figures{figure("a", "draws"), figure("b", "fails")};
  figures[0].image = old_image;
  figures[1].image = old_image;
  std::vector<std::string> rendered;
  int repaints = 0;
  // Serial 9 and dark true must come back in the result.
  RerenderJob job{channel.sender, figures, [&repaints] { ++repaints; }, 9, true};
  // Records each SVG with its theme and scale; the "fails" SVG renders to nothing.
  job.render = [&rendered](std::string_view svg, bool dark, float scale) -> std::optional<FigureRaster> {
    rendered.push_back(std::string(svg) + (dark ? " dark " : " light ") + std::to_string(scale));
    if (svg == "fails") return std::nullopt;
    return FigureRaster{{9, 9, 9, 9}, 1, 1};
  };
  rerender_job(std::move(job));
  // Figures are drawn in order, each at scale 2 for the job's theme; std::to_string prints a float
  // with six decimals.
  EXPECT_EQ(rendered, (std::vector<std::string>{"draws dark 2.000000", "fails dark 2.000000"}));
  const auto result = std::get<RerenderedResult>(only_result(channel.receiver));
  EXPECT_EQ(result.serial, 9u);
  EXPECT_TRUE(result.dark);
  ASSERT_EQ(result.figures.size(), 2u);
  ASSERT_TRUE(result.figures[0].image);
  EXPECT_EQ(result.figures[0].image->pixels, (std::vector<std::uint8_t>{9, 9, 9, 9}));
  // A failed redraw leaves the figure with no image rather than the old one.
  EXPECT_FALSE(result.figures[1].image) << "a figure that no longer renders keeps no old image";
  for (const FigureImage& f : result.figures) {
    EXPECT_EQ(f.title, "the title");
    EXPECT_EQ(f.caption, "the caption");
  }
  EXPECT_EQ(result.figures[1].svg, "fails");
  // The job replaces the shared pointer and never writes into the old raster the page still holds.
  EXPECT_EQ(old_image->pixels, (std::vector<std::uint8_t>{1, 2, 3, 4})) << "the page's images are only shared";
  EXPECT_EQ(repaints, 1);
}

// The job threads signal through a promise that they own a share of, so that
// the test may end while a thread is still finishing.
TEST(JobThread, DetachedWithA64MiBStack) {
  // Shared ownership keeps the promise alive in the detached thread even after the test returns.
  auto seen = std::make_shared<std::promise<std::pair<std::size_t, int>>>();
  std::future<std::pair<std::size_t, int>> answer = seen->get_future();
  ASSERT_TRUE(start_job_thread([seen] {
    pthread_attr_t attr;
    std::size_t stack = 0;
    int detach = -1;
    // pthread_getattr_np is a GNU extension; when it fails, the stack stays 0 and detach stays -1,
    // so both checks below fail.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_getdetachstate(&attr, &detach);
      pthread_attr_destroy(&attr);
    }
    seen->set_value({stack, detach});
  }));
  const auto [stack, detach] = answer.get();
  // 64 << 20 is 67,108,864 bytes, 64 MiB; at least, since the system may round the size up.
  EXPECT_GE(stack, std::size_t{64} << 20);
  EXPECT_EQ(detach, PTHREAD_CREATE_DETACHED);
}

TEST(JobThread, AJobRunsOffTheCallingThreadAndSendsThroughTheChannel) {
  JobChannel channel = JobChannel::create();
  auto repainted = std::make_shared<std::promise<bool>>();
  std::future<bool> ran_elsewhere = repainted->get_future();
  // Written by the runner and read by the repaint hook, both on the job thread, and shared so the
  // detached thread can own it.
  auto elsewhere = std::make_shared<std::atomic<bool>>(false);
  const std::thread::id caller = std::this_thread::get_id();
  ComputeJob job{channel.sender, fixture_form(), &geometry_entry(), [repainted, elsewhere] {
                   repainted->set_value(elsewhere->load());
                 },
                 5, false};
  job.run = [elsewhere, caller](const ModelEntry&, const CapabilityForm&) {
    *elsewhere = std::this_thread::get_id() != caller;
    AnswerView view = solved_view();
    // Unsolved, so no figure drawing is needed.
    view.solved = false;  // no figures needed here
    return view;
  };
  // mutable lets the lambda move its captured job into compute_job.
  ASSERT_TRUE(start_job_thread([job = std::move(job)]() mutable { compute_job(std::move(job)); }));
  EXPECT_TRUE(ran_elsewhere.get());  // the result is sent before the repaint is asked for
  // try_receive does not wait, but the future above only became ready after the send.
  const auto result = std::get<ComputedResult>(only_result(channel.receiver));
  EXPECT_EQ(result.serial, 5u);
}

}  // namespace
}  // namespace merido
