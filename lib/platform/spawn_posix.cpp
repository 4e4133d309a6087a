// The POSIX implementation of started programs and in-memory files.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "lib/platform/spawn.h"

extern char** environ;

namespace platform {

namespace {

// The program's descriptors for the files it is handed start here, after the standard three.
constexpr int kFirstHandedDescriptor = 3;
// Above every descriptor a program is handed, so that putting one in place never overwrites
// another that is still to be handed.
constexpr int kAboveHanded = 64;
// What is kept of a program's standard error: its last lines say why it failed.
constexpr std::size_t kKeptErrorBytes = 4096;

void WriteAllTo(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a console that refuses is no reason to lose the program's result
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

int MemoryFile::Create(std::string_view name) {
  // Closed on exec: only RunProgram hands it on, under the number it chooses.
  const int fd = memfd_create(std::string(name).c_str(), MFD_CLOEXEC);
  if (fd < 0) return errno;
  fd_ = platform::Descriptor(fd);
  return 0;
}

int MemoryFile::Assign(std::string_view content) {
  if (ftruncate(fd_.Get(), 0) != 0) return errno;
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = pwrite(fd_.Get(), content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int MemoryFile::ReadAll(std::string* content) const {
  content->clear();
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = pread(fd_.Get(), buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    content->append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
}

std::string MemoryPath(std::size_t index) {
  return "/dev/fd/" + std::to_string(kFirstHandedDescriptor + static_cast<int>(index));
}

ProgramResult RunProgram(const std::vector<std::string>& arguments, const std::vector<const MemoryFile*>& files) {
  ProgramResult result;
  if (arguments.empty()) {
    result.error = EINVAL;
    return result;
  }
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    result.error = errno;
    return result;
  }
  platform::Descriptor error_read(pipe_fds[0]);
  platform::Descriptor error_write(pipe_fds[1]);

  // Copies above the handed numbers, closed on exec like the originals: dup2 in the child gives
  // each its number, and a dup2'd descriptor is no longer closed on exec.
  std::vector<platform::Descriptor> sources;
  for (const MemoryFile* file : files) {
    const int copy = fcntl(file->Descriptor(), F_DUPFD_CLOEXEC, kAboveHanded);
    if (copy < 0) {
      result.error = errno;
      return result;
    }
    sources.emplace_back(copy);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, error_write.Get(), STDERR_FILENO);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    posix_spawn_file_actions_adddup2(&actions, sources[i].Get(), kFirstHandedDescriptor + static_cast<int>(i));
  }
  // The program starts with the default handling of every signal, whatever this process ignores.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  error_write.Close();
  sources.clear();
  if (spawned != 0) {
    result.error = spawned;
    return result;
  }

  char buffer[4096];
  for (;;) {
    const ssize_t n = read(error_read.Get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    WriteAllTo(STDERR_FILENO, buffer, static_cast<std::size_t>(n));
    result.error_output.append(buffer, static_cast<std::size_t>(n));
    if (result.error_output.size() > 2 * kKeptErrorBytes) {
      result.error_output.erase(0, result.error_output.size() - kKeptErrorBytes);
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      result.error = errno;
      return result;
    }
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace platform
