/*
 * Runs raw mode in child processes that own a pseudo-terminal, leaves it by scope, exit or signal,
 * and checks that the terminal settings come back. Child exit codes from 10 up name the step that
 * failed, while the wait status tells a normal exit from a death by signal.
 */
#include "lib/platform/keyboard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

#include "lib/platform/pseudo_terminal.h"

namespace platform {
namespace {

using testing::InChild;
using testing::Pty;

// A failed tcgetattr leaves t zeroed, and the missing ISIG then makes the result false.
bool RawNow() {
  termios t{};
  tcgetattr(STDIN_FILENO, &t);
  return !(t.c_lflag & (ICANON | ECHO | IEXTEN)) && !(t.c_iflag & (ICRNL | IXON)) && (t.c_lflag & ISIG) &&
         (t.c_oflag & OPOST) && t.c_cc[VMIN] == 1;
}

TEST(KeyboardRawMode, OnlyTheOutermostSetsAndRestores) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  int status = InChild([&] {
    if (!pty.BecomeTerminalOfChild()) return 10;
    {
      KeyboardRawMode outer;
      if (!RawNow()) return 11;
      { KeyboardRawMode inner; }
      // The inner destructor only lowers the depth from 2 to 1, so the terminal must still be raw.
      if (!RawNow()) return 12;
    }
    return pty.Cooked() ? 0 : 13;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(KeyboardRawMode, RestoredAtExitAndOnSignals) {
  struct Case {
    const char* name;
    std::function<void()> leave;
    bool signalled;
    int code;
  } cases[] = {
      {"exit", [] { std::exit(3); }, false, 3},
      {"SIGTERM", [] { raise(SIGTERM); }, true, SIGTERM},
      {"SIGHUP", [] { raise(SIGHUP); }, true, SIGHUP},
  };
  for (const Case& c : cases) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    int status = InChild([&] {
      if (!pty.BecomeTerminalOfChild()) return 10;
      KeyboardRawMode raw;
      if (!RawNow()) return 11;
      // std::exit does not destroy the local raw, so the atexit handler has to restore the
      // terminal here; a signal is raised again under its old disposition, which is why the parent
      // sees it in the status.
      c.leave();
      return 12;
    });
    if (c.signalled) {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " status " << status;
      EXPECT_EQ(WTERMSIG(status), c.code) << c.name;
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << c.name;
      EXPECT_EQ(WEXITSTATUS(status), c.code) << c.name;
    }
    EXPECT_TRUE(pty.Cooked()) << c.name;
  }
}

TEST(KeyboardRawMode, CtrlCWhileWaitingForAKeyRestoresTheTerminal) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (!pty.BecomeTerminalOfChild()) _exit(10);
    KeyboardRawMode raw;
    // Tells the parent that raw mode is on; a Ctrl+C sent earlier could end the child before there
    // was anything to restore.
    if (write(ready[1], "r", 1) != 1) _exit(11);
    KeyboardReadByte(-1);
    _exit(12);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // ISIG stays on in raw mode, so the terminal turns this byte into SIGINT instead of handing it
  // to the read.
  ASSERT_EQ(write(pty.master, "\x03", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  close(ready[0]);
  close(ready[1]);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(pty.Cooked());
}

}  // namespace
}  // namespace platform
