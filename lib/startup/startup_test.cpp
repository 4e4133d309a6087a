#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lib/platform/console.h"
#include "lib/startup/startup.h"

namespace {

struct ChildRun {
  int exit_code = -1;
  std::string console;
};

// Runs `body` in a child process whose standard output is a pipe: its result is the exit code.
ChildRun InChild(const std::function<int()>& body) {
  ChildRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    int code = body();
    platform::ConsoleFlush();
    _exit(code);
  }
  close(out[1]);
  char buffer[256];
  ssize_t n = 0;
  while ((n = read(out[0], buffer, sizeof(buffer))) > 0) run.console.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

TEST(VersionAccepted, RefusesBelowFourWithTwoLines) {
  struct Case {
    int v;
    bool accepted;
  } cases[] = {{395, false}, {351, false}, {399, false}, {400, true}, {401, true}, {602, true}, {1003, true}};
  for (const Case& c : cases) {
    ChildRun run = InChild([&] { return VersionAccepted(c.v) ? 0 : 1; });
    EXPECT_EQ(run.exit_code, c.accepted ? 0 : 1) << c.v;
    // Captured through a pipe: the bell after the exclamation mark goes to terminals only.
    std::string refusal =
        "This program requires MS-DOS 5.00/NDOS 7.00/FreeDOS/WinNT 4.0/Win95 or above!\n"
        "Found DOS/Win Emulation version = " +
        std::to_string(c.v) + "\n";
    EXPECT_EQ(run.console, c.accepted ? "" : refusal) << c.v;
  }
}

TEST(SystemVersionAccepted, ThisSystemPasses) {
  ChildRun run = InChild([] { return SystemVersionAccepted() ? 7 : 1; });
  EXPECT_EQ(run.exit_code, 7);
  EXPECT_EQ(run.console, "");
}

// The program's own path has no bound: a program deep in a tree keeps its whole folder.
TEST(ProgramFile, KeepsALongPathWhole) {
  const std::string saved = ProgramFile();
  const std::string deep = "/" + std::string(200, 'a') + "/" + std::string(200, 'b') + "/vitrine";
  SetProgramFile(deep);
  EXPECT_EQ(ProgramFile(), deep);
  EXPECT_EQ(ProgramName(), "vitrine");
  SetProgramFile(saved);
}

}  // namespace
