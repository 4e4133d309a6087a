// For tests only: child processes with a pseudo-terminal of their own as standard input, for the
// tests of raw mode and of keys read from a terminal. Header only.
#ifndef LIB_PLATFORM_PSEUDO_TERMINAL_H_
#define LIB_PLATFORM_PSEUDO_TERMINAL_H_

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace platform::testing {

// Runs `body` in a child process and returns its wait status; the child ends with body's result.
inline int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

struct Pty {
  int master = -1;
  int slave = -1;  // the parent's handle, to look at the mode the child leaves behind
  std::string slave_name;

  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave_name = ptsname(master);
    slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  bool Ok() const { return slave >= 0; }

  // In the child: a session of its own with this terminal as its controlling terminal on stdin.
  bool BecomeTerminalOfChild() const {
    setsid();
    int fd = open(slave_name.c_str(), O_RDWR);
    return fd >= 0 && dup2(fd, STDIN_FILENO) == 0;
  }

  bool Cooked() const {
    termios t{};
    tcgetattr(slave, &t);
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_iflag & ICRNL);
  }
};

}  // namespace platform::testing

#endif  // LIB_PLATFORM_PSEUDO_TERMINAL_H_
