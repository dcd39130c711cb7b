// Times the window's start-up on an X display (bench/startup.sh gives it a
// private Xvfb): launches the program, waits for its window to be mapped,
// then reads rows of the window's pixels about every millisecond until one is
// not black (the first frame has been drawn). Prints, per run, the
// milliseconds from the launch to the mapping and to the first frame, and the
// medians of the runs.
//
//   startup-probe RUNS PROGRAM [ARGUMENTS...]
//
// The program is ended by its pid after each run; nothing is written.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

constexpr double kTimeoutMs = 30000.0;

// The first top-level window mapped on the display, waiting at most until the
// timeout; the program's own exit ends the wait early.
std::optional<Window> wait_for_map(Display* display, pid_t child, Clock::time_point start) {
  while (ms_since(start) < kTimeoutMs) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == MapNotify && !event.xmap.override_redirect) return event.xmap.window;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) return std::nullopt;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    (void)poll(&fd, 1, 1);
  }
  return std::nullopt;
}

// Whether any pixel of the window is not black, read on 16 rows across it
// (a whole-window read every millisecond would keep the display server busy
// and delay the very frame being waited for).
bool shows_anything(Display* display, Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width <= 0 || attributes.height <= 0) {
    return false;
  }
  constexpr int kRows = 16;
  for (int k = 0; k < kRows; ++k) {
    const int y = (2 * k + 1) * attributes.height / (2 * kRows);
    XImage* image = XGetImage(display, window, 0, y, static_cast<unsigned>(attributes.width), 1, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool found = false;
    for (int x = 0; x < image->width && !found; ++x) found = (XGetPixel(image, x, 0) & 0xFFFFFF) != 0;
    XDestroyImage(image);
    if (found) return true;
  }
  return false;
}

struct Run {
  double mapped = 0.0;
  double painted = 0.0;
};

std::optional<Run> run_once(Display* display, char** program) {
  // Events of an earlier run are no news of this one.
  XSync(display, True);
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execv(program[0], program);
    _exit(127);
  }
  std::optional<Run> run;
  if (const std::optional<Window> window = wait_for_map(display, child, start)) {
    Run timed;
    timed.mapped = ms_since(start);
    while (ms_since(start) < kTimeoutMs) {
      if (shows_anything(display, *window)) {
        timed.painted = ms_since(start);
        run = timed;
        break;
      }
      usleep(1000);
    }
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  if (!run) std::fprintf(stderr, "startup-probe: no painted window\n");
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup-probe RUNS PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  // One connection for every run: a display server whose last client leaves
  // resets itself and refuses the next one for a moment.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "startup-probe: no display\n");
    return 1;
  }
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  // Errors of a window that goes away are not this probe's to report.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  std::vector<double> mapped, painted, after;
  for (int k = 0; k < runs; ++k) {
    const std::optional<Run> run = run_once(display, argv + 2);
    if (!run) {
      XCloseDisplay(display);
      return 1;
    }
    mapped.push_back(run->mapped);
    painted.push_back(run->painted);
    after.push_back(run->painted - run->mapped);
    std::printf("run %d: mapped %.1f ms, first frame %.1f ms, %.1f ms after mapping\n", k + 1, run->mapped,
                run->painted, run->painted - run->mapped);
  }
  std::printf("median of %d: mapped %.1f ms, first frame %.1f ms, %.1f ms after mapping\n", runs, median(mapped),
              median(painted), median(after));
  XCloseDisplay(display);
  return 0;
}
