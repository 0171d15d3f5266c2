// Times a program's start to its first fully drawn window: starts the
// command, watches the whole X screen and prints how many milliseconds after
// the start the screen last changed before it then stayed still for the
// settle time. The program is ended (TERM, then KILL) once that is known.
//
//   screen_settle [--settle MS] [--timeout MS] -- COMMAND [ARG]...
//
// Prints "<milliseconds>" on success; exits 1 with a message when nothing
// was drawn before the time-out, or when the command ended first. The time-out
// also bounds every wait on the X server: one that takes the connection and
// never answers (while opening the display or reading the screen) ends the
// run with a message that names the display, the command stopped first. Watching
// the screen (not the window's map) counts what a person sees: a window
// mapped before its content (or its pictures) is drawn counts when the
// drawing is done. A blinking text cursor toggles after half a second, so a
// settle time below that (the default is 300 ms) is not disturbed by it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/time.h>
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

// What a wait on the X server that passes its deadline ends with: the
// command stopped (once started) and the message for the step it was in.
volatile sig_atomic_t g_command = 0;
std::string g_overdue;

void on_overdue(int) {
  if (g_command > 0) kill(static_cast<pid_t>(g_command), SIGKILL);
  ssize_t written = write(STDERR_FILENO, g_overdue.data(), g_overdue.size());
  (void)written;
  _exit(1);
}

// Arms the deadline of the X server's answers for the step (0 disarms).
void answer_within(int ms, const std::string& overdue) {
  itimerval timer{};
  setitimer(ITIMER_REAL, &timer, nullptr);  // the message changes only while disarmed
  g_overdue = overdue;
  timer.it_value.tv_sec = ms / 1000;
  timer.it_value.tv_usec = (ms % 1000) * 1000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

std::string overdue_message(const std::string& display, int ms, const char* step) {
  return "screen_settle: the X server of display " + display + " did not answer within " + std::to_string(ms) +
         " ms (" + step + ")\n";
}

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

  const char* display_name = std::getenv("DISPLAY");
  const std::string named = display_name ? display_name : "(DISPLAY unset)";
  struct sigaction overdue {};
  overdue.sa_handler = on_overdue;
  sigaction(SIGALRM, &overdue, nullptr);
  answer_within(timeout_ms, overdue_message(named, timeout_ms, "opening the display"));
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "screen_settle: cannot open the display %s\n", named.c_str());
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen);
  const int height = DisplayHeight(display, screen);
  std::vector<char> blank, previous, current;
  answer_within(timeout_ms, overdue_message(named, timeout_ms, "reading the screen before the start"));
  if (!grab(display, root, width, height, blank)) {
    std::fprintf(stderr, "screen_settle: cannot read the screen\n");
    return 1;
  }
  previous = blank;

  // The loop ends at the time-out by itself; a read of the screen that does
  // not come back is stopped a little later.
  const int grace_ms = 2000;
  answer_within(timeout_ms + grace_ms, overdue_message(named, timeout_ms + grace_ms, "reading the screen"));
  pid_t pid = 0;
  const Clock::time_point start = Clock::now();
  if (posix_spawnp(&pid, argv[i], nullptr, nullptr, argv + i, environ) != 0) {
    std::fprintf(stderr, "screen_settle: cannot start %s\n", argv[i]);
    return 1;
  }
  g_command = pid;

  Clock::time_point changed = start;
  bool drawn = false;
  int result = 1;
  for (;;) {
    const Clock::time_point before = Clock::now();
    int status = 0;
    if (exited(pid, status)) {
      std::fprintf(stderr, "screen_settle: %s ended before its window settled\n", argv[i]);
      g_command = 0;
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
  answer_within(0, std::string());
  if (pid != 0) stop(pid);
  answer_within(timeout_ms, overdue_message(named, timeout_ms, "closing the display"));
  XCloseDisplay(display);
  return result;
}
