// Times a program's start to its first fully drawn window: starts the
// command, watches the whole X screen and prints how many milliseconds after
// the start the screen last changed before it then stayed still for the
// settle time. The program is ended (TERM, then KILL) once that is known.
//
//   screen_settle [--settle MS] [--timeout MS] -- COMMAND [ARG]...
//
// Prints "<milliseconds>" on success; exits 1 with a message when nothing
// was drawn before the time-out, or when the command ended first. Watching
// the screen (not the window's map) counts what a person sees: a window
// mapped before its content (or its pictures) is drawn counts when the
// drawing is done. A blinking text cursor toggles after half a second, so a
// settle time below that (the default is 300 ms) is not disturbed by it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The screen's pixels, or false when the server would not give them.
bool grab(Display* display, Window root, int width, int height, std::vector<char>& out) {
  XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  const size_t size = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(image->height);
  out.assign(image->data, image->data + size);
  XDestroyImage(image);
  return true;
}

bool exited(pid_t pid, int& status) { return waitpid(pid, &status, WNOHANG) == pid; }

void stop(pid_t pid) {
  int status = 0;
  if (exited(pid, status)) return;
  kill(pid, SIGTERM);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    if (exited(pid, status)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

int usage() {
  std::fprintf(stderr, "usage: screen_settle [--settle MS] [--timeout MS] -- COMMAND [ARG]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int settle_ms = 300;
  int timeout_ms = 20000;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if ((arg == "--settle" || arg == "--timeout") && i + 1 < argc) {
      (arg == "--settle" ? settle_ms : timeout_ms) = std::atoi(argv[++i]);
      continue;
    }
    return usage();
  }
  if (i >= argc || settle_ms <= 0 || timeout_ms <= 0) return usage();

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "screen_settle: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  std::vector<char> blank, previous, current;
  if (!grab(display, root, width, height, blank)) {
    std::fprintf(stderr, "screen_settle: cannot read the screen\n");
    return 1;
  }
  previous = blank;

  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  if (posix_spawnp(&pid, argv[i], nullptr, nullptr, argv + i, environ) != 0) {
    std::fprintf(stderr, "screen_settle: cannot start %s\n", argv[i]);
    return 1;
  }

  Clock::time_point changed = start;
  bool drawn = false;
  int result = 1;
  for (;;) {
    const Clock::time_point before = Clock::now();
    int status = 0;
    if (exited(pid, status)) {
      std::fprintf(stderr, "screen_settle: %s ended before its window settled\n", argv[i]);
      pid = 0;
      break;
    }
    if (!grab(display, root, width, height, current)) {
      std::fprintf(stderr, "screen_settle: cannot read the screen\n");
      break;
    }
    if (current != previous) {
      // It changed between the last look and this one; the start of this
      // look is the nearest bound we have.
      changed = before;
      drawn = current != blank;
      previous.swap(current);
    } else if (drawn && ms_between(changed, Clock::now()) >= settle_ms) {
      std::printf("%.1f\n", ms_between(start, changed));
      result = 0;
      break;
    }
    if (ms_between(start, Clock::now()) > timeout_ms) {
      std::fprintf(stderr, "screen_settle: nothing settled within %d ms\n", timeout_ms);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (pid != 0) stop(pid);
  XCloseDisplay(display);
  return result;
}
