// The POSIX keyboard: standard input in raw mode, read byte by byte.
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "lib/platform/console.h"
#include "lib/platform/keyboard.h"

namespace platform {

// ---- Raw mode ---------------------------------------------------------------------------------

namespace {

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT};
constexpr int kSignalCount = sizeof(kRestoringSignals) / sizeof(kRestoringSignals[0]);

struct RawModeState {
  int depth = 0;
  volatile sig_atomic_t active = 0;  // the terminal is in raw mode now
  termios saved{};
  termios raw{};
  struct sigaction old_actions[kSignalCount];
  bool installed[kSignalCount] = {};
  struct sigaction old_stop;
  bool stop_installed = false;
  bool at_exit_registered = false;
};

RawModeState& Raw() {
  static RawModeState state;
  return state;
}

int SignalIndex(int signal_number) {
  for (int i = 0; i < kSignalCount; ++i) {
    if (kRestoringSignals[i] == signal_number) return i;
  }
  return -1;
}

// Signal handlers only restore the terminal and hand the signal on to what was there before;
// tcsetattr, sigaction, sigprocmask and raise are safe to call there.
void RestoreTerminal() {
  RawModeState& state = Raw();
  if (state.active) {
    tcsetattr(STDIN_FILENO, TCSANOW, &state.saved);
    state.active = 0;
  }
}

void OnTerminatingSignal(int signal_number) {
  int saved_errno = errno;
  RestoreTerminal();
  int i = SignalIndex(signal_number);
  if (i >= 0) sigaction(signal_number, &Raw().old_actions[i], nullptr);
  raise(signal_number);  // delivered with the old disposition as soon as this handler returns
  errno = saved_errno;
}

void OnStop(int signal_number);

void InstallStopHandler() {
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
}

// Ctrl+Z: the shell gets its terminal back as it was; when the process continues, raw mode
// comes back with it.
void OnStop(int signal_number) {
  int saved_errno = errno;
  RawModeState& state = Raw();
  bool was_active = state.active;
  RestoreTerminal();
  sigaction(signal_number, &state.old_stop, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(signal_number);  // stops here until SIGCONT
  InstallStopHandler();
  if (was_active) {
    tcsetattr(STDIN_FILENO, TCSANOW, &state.raw);
    state.active = 1;
  }
  errno = saved_errno;
}

void InstallHandlers() {
  RawModeState& state = Raw();
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kRestoringSignals[i], nullptr, &state.old_actions[i]);
    state.installed[i] = state.old_actions[i].sa_handler != SIG_IGN;
    if (!state.installed[i]) continue;
    struct sigaction action {};
    action.sa_handler = OnTerminatingSignal;
    sigemptyset(&action.sa_mask);
    sigaction(kRestoringSignals[i], &action, nullptr);
  }
  sigaction(SIGTSTP, nullptr, &state.old_stop);
  state.stop_installed = state.old_stop.sa_handler != SIG_IGN;
  if (state.stop_installed) InstallStopHandler();
}

void RemoveHandlers() {
  RawModeState& state = Raw();
  for (int i = 0; i < kSignalCount; ++i) {
    if (state.installed[i]) sigaction(kRestoringSignals[i], &state.old_actions[i], nullptr);
    state.installed[i] = false;
  }
  if (state.stop_installed) sigaction(SIGTSTP, &state.old_stop, nullptr);
  state.stop_installed = false;
}

}  // namespace

KeyboardRawMode::KeyboardRawMode() {
  RawModeState& state = Raw();
  if (state.depth++ > 0) return;
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &state.saved) != 0) return;
  // Ctrl+C and Ctrl+Z keep their signals and output keeps its line ends; everything else
  // arrives as typed, byte by byte.
  state.raw = state.saved;
  state.raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IGNCR | IXON | ISTRIP));
  state.raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL | IEXTEN));
  state.raw.c_cc[VMIN] = 1;
  state.raw.c_cc[VTIME] = 0;
  if (!state.at_exit_registered) {
    std::atexit(RestoreTerminal);
    state.at_exit_registered = true;
  }
  InstallHandlers();
  if (tcsetattr(STDIN_FILENO, TCSANOW, &state.raw) == 0) {
    state.active = 1;
  } else {
    RemoveHandlers();
  }
}

KeyboardRawMode::~KeyboardRawMode() {
  RawModeState& state = Raw();
  if (--state.depth > 0) return;
  if (!state.active) return;
  RestoreTerminal();
  RemoveHandlers();
}

// ---- Reading bytes ----------------------------------------------------------------------------

namespace {

// Waits for standard input; true when it can be read (data or its end), false on a timeout.
bool WaitReadable(int timeout_ms) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    int r = poll(&p, 1, timeout_ms);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return true;  // let the read report it
  }
}

}  // namespace

int KeyboardReadByte(int timeout_ms) {
  ConsoleFlush();
  if (timeout_ms >= 0 && !WaitReadable(timeout_ms)) return kKeyboardTimedOut;
  for (;;) {
    unsigned char byte = 0;
    ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      WaitReadable(-1);
      continue;
    }
    return kKeyboardEnd;
  }
}

}  // namespace platform
