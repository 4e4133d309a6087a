// Other programs started and waited for, and the in-memory files they are handed: the one way
// this system runs a tool (a signer) that has no library. Implemented in spawn_posix.cpp.
#ifndef LIB_PLATFORM_SPAWN_H_
#define LIB_PLATFORM_SPAWN_H_

#include <string>
#include <string_view>
#include <vector>

#include "lib/platform/descriptor.h"

namespace platform {

// A file that lives in memory only (memfd), handed to a started program under a path of the
// form /dev/fd/N: a program that reads or writes files by name works on it, and nothing is ever
// written to a folder that another user could read or swap while the program runs.
class MemoryFile {
 public:
  // Makes the file, empty; 0 or the errno. `name` only shows in /proc.
  int Create(std::string_view name);
  bool IsOpen() const { return fd_.IsOpen(); }
  // Replaces the content; 0 or the errno.
  int Assign(std::string_view content);
  // The whole content as it stands now, whoever wrote it; 0 or the errno.
  int ReadAll(std::string* content) const;
  int Descriptor() const { return fd_.Get(); }

 private:
  platform::Descriptor fd_;
};

// How a started program ended.
struct ProgramResult {
  int error = 0;       // errno when it could not be started at all (ENOENT: not installed)
  int exit_code = -1;  // its exit code; -1 when it was killed by a signal or not started
  int signal = 0;      // the signal that ended it, else 0
  // What it wrote to its standard error, also passed on to ours as it came (a prompt for a
  // passphrase stays visible); its last bytes, for the line that says why it failed.
  std::string error_output;
  bool Succeeded() const { return error == 0 && exit_code == 0; }
};

// Runs `arguments[0]`, found on PATH, with `arguments` as its argument vector: no shell, so no
// byte of an argument is ever read as syntax. Standard input is this process's (a program may ask
// the person at the terminal); its standard output goes to this process's standard error, so that
// a page written to standard output never takes a byte of it; its standard error is passed on
// and kept (ProgramResult::error_output). Each of `files` is open in the program as
// /dev/fd/(3 + its index) (MemoryPath). Waits for the program to end.
ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::vector<const MemoryFile*>& files = {});

// The path under which RunProgram's program finds the file at `index` of its `files`.
std::string MemoryPath(std::size_t index);

}  // namespace platform

#endif  // LIB_PLATFORM_SPAWN_H_
