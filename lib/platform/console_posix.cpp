// The POSIX console: standard output (or standard error), with terminal control only when it is a
// terminal.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "lib/platform/console.h"
#include "lib/platform/process.h"

namespace platform {

namespace {

// One state for the whole process. Only output_error is atomic; the other fields are unlocked, so
// work spread over threads collects its lines through ConsoleCapture.
struct ConsoleState {
  std::string buffer;
  int fd = STDOUT_FILENO;
  int is_terminal = -1;  // unknown until asked
  std::uint8_t attribute = 7;
  std::atomic<int> output_error{0};
};

ConsoleState& State() {
  static ConsoleState state;
  return state;
}

// Where this thread's console text goes while a ConsoleCapture holds it.
thread_local std::string* captured_out = nullptr;
thread_local std::string* captured_errors = nullptr;

// Loops because write may take only part: if 4 of 10 bytes go out, the next round offers the other
// 6. An interrupted call is repeated; another error drops the rest.
void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t put = write(fd, p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      // Told once, at exit, for standard output; standard error has nowhere to tell it.
      if (fd == STDOUT_FILENO) NoteStandardOutputError(errno);
      return;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
}

// The 16-colour palette (black, blue, green, cyan, red, magenta, brown, light grey, then the
// bright eight) in SGR's colour order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kSgrColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

// Asks isatty once and keeps the answer until ConsoleToStandardError sets it back to -1.
bool ConsoleIsTerminal() {
  ConsoleState& state = State();
  if (state.is_terminal < 0) state.is_terminal = isatty(state.fd) ? 1 : 0;
  return state.is_terminal == 1;
}

bool StandardErrorIsTerminal() {
  static const bool terminal = isatty(STDERR_FILENO) != 0;
  return terminal;
}

// Saving the previous targets lets captures nest; they must end in reverse order, on the thread
// that began them.
ConsoleCapture::ConsoleCapture(std::string* out, std::string* errors)
    : previous_out_(captured_out), previous_errors_(captured_errors) {
  captured_out = out;
  captured_errors = errors;
}

ConsoleCapture::~ConsoleCapture() {
  captured_out = previous_out_;
  captured_errors = previous_errors_;
}

void ConsoleWrite(std::string_view text) {
  if (captured_out != nullptr) {
    captured_out->append(text);
    return;
  }
  ConsoleState& state = State();
  state.buffer.append(text);
  // Bounds the buffer: text leaves at 8192 bytes even when nobody flushes.
  if (state.buffer.size() >= 8192) ConsoleFlush();
}

void ConsoleWriteLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWrite(kConsoleLineEnd);
}

namespace {
std::atomic<bool> quiet_console{false};
}  // namespace

void ConsoleSetQuiet(bool quiet) { quiet_console = quiet; }
bool ConsoleIsQuiet() { return quiet_console; }

void ConsoleNote(std::string_view text) {
  if (!quiet_console) ConsoleWrite(text);
}

void ConsoleNoteLine(std::string_view text) {
  if (!quiet_console) ConsoleWriteLine(text);
}

void ConsoleFlush() {
  if (captured_out != nullptr) return;
  ConsoleState& state = State();
  if (state.buffer.empty()) return;
  WriteAll(state.fd, state.buffer.data(), state.buffer.size());
  // Cleared even after a failed write, so the same text is never sent twice.
  state.buffer.clear();
}

void ConsoleToStandardError() {
  ConsoleState& state = State();
  // The descriptor changes before the flush, so text still buffered goes to standard error.
  state.fd = STDERR_FILENO;
  state.is_terminal = -1;
  ConsoleFlush();
}

void ErrorWriteLine(std::string_view text) {
  if (captured_errors != nullptr) {
    captured_errors->append(text);
    captured_errors->append(kConsoleLineEnd);
    return;
  }
  // Console text written earlier must come out before the error line.
  ConsoleFlush();
  std::string line(text);
  line += kConsoleLineEnd;
  WriteAll(STDERR_FILENO, line.data(), line.size());
}

void NoteStandardOutputError(int error) {
  int none = 0;
  // The exchange succeeds only while the stored value is 0: after ENOSPC, a later EIO changes
  // nothing.
  State().output_error.compare_exchange_strong(none, error);
}

int StandardOutputError() { return State().output_error.load(); }

void ConsoleClearToEndOfLine() {
  if (ConsoleIsTerminal()) ConsoleWrite("\x1b[K");
}

void ConsoleMoveCursor(int column, int row) {
  if (!ConsoleIsTerminal()) return;
  char sequence[32];
  // The sequence takes the row first, and values below 1 become 1: column 5, row 0 gives "1;5H".
  std::snprintf(sequence, sizeof(sequence), "\x1b[%d;%dH", row < 1 ? 1 : row, column < 1 ? 1 : column);
  ConsoleWrite(sequence);
}

void ConsoleAlert() {
  if (ConsoleIsTerminal()) {
    ConsoleWrite("\a");
    ConsoleFlush();
  }
}

void PlaySound(unsigned /*frequency*/, unsigned milliseconds) {
  ConsoleAlert();
  Sleep(milliseconds);
}

bool ConsoleCursorPosition(int* column, int* row) {
  if (!ConsoleIsTerminal()) return false;
  // Pending text and cursor moves must reach the terminal before the query, or it would report an
  // older position.
  ConsoleFlush();
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  termios saved;
  bool have_saved = tcgetattr(fd, &saved) == 0;
  if (have_saved) {
    termios raw = saved;
    // The answer ends in R, not a newline, so line mode would hold it back; echo would show it on
    // the screen.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
  }
  WriteAll(fd, "\x1b[6n", 4);

  // The answer is ESC [ row ; column R; a terminal that does not answer within the time counts
  // as no answer.
  std::string answer;
  bool done = false;
  // At most four waits of 100 ms each; the answer may arrive in pieces, which are joined until an
  // R appears.
  for (int waited = 0; !done && waited < 4; ++waited) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char chunk[32];
    ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n <= 0) break;
    answer.append(chunk, static_cast<std::size_t>(n));
    done = answer.find('R') != std::string::npos;
  }
  if (have_saved) tcsetattr(fd, TCSANOW, &saved);
  close(fd);

  // The last ESC [ counts, so keys typed before the answer are skipped: "x", ESC, "[12;40R" gives
  // row 12, column 40.
  std::size_t esc = answer.rfind("\x1b[");
  int r = 0, c = 0;
  if (!done || esc == std::string::npos || std::sscanf(answer.c_str() + esc, "\x1b[%d;%dR", &r, &c) != 2) {
    return false;
  }
  *row = r;
  *column = c;
  return true;
}

std::uint8_t ConsoleAttribute() { return State().attribute; }

void ConsoleSetAttribute(std::uint8_t attribute) {
  ConsoleState& state = State();
  if (state.attribute == attribute) return;
  // Kept even without a terminal, so ConsoleAttribute returns what was set last.
  state.attribute = attribute;
  if (!ConsoleIsTerminal()) return;
  if (attribute == 7) {
    ConsoleWrite("\x1b[0m");
    return;
  }
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  char sequence[48];
  // The leading 0 clears earlier colours and blink. For 0x1E, foreground 14 gives 90 + 3 and
  // background 1 gives 40 + 4: "0;93;44m".
  std::snprintf(sequence, sizeof(sequence), "\x1b[0;%d;%d%sm", (foreground >= 8 ? 90 : 30) + kSgrColour[foreground & 7],
                40 + kSgrColour[background], (attribute & 0x80) ? ";5" : "");
  ConsoleWrite(sequence);
}

}  // namespace platform
