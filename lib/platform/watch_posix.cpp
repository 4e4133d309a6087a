#include "lib/platform/watch.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

void Post(const Descriptor& event) {
  const std::uint64_t one = 1;
  while (write(event.Get(), &one, sizeof(one)) < 0 && errno == EINTR) {
  }
}

// A folder as inotify takes it: by a path, which the descriptor's own link in /proc gives, so
// that the folder watched is the one held, whatever became of the path that led to it.
std::string PathOf(const Folder& folder) { return "/proc/self/fd/" + std::to_string(folder.Get()); }

// What the kernel tells, with the folder's own deletion or move: an entry closed after writing,
// created, deleted, moved in or out, or its attributes changed. A file deleted while another process
// still holds it open tells nothing more.
constexpr std::uint32_t kWatched = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

}  // namespace

StopSignals::StopSignals() {
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  signals_ = Descriptor(signalfd(-1, &set, SFD_CLOEXEC));
  wake_ = Descriptor(eventfd(0, EFD_CLOEXEC));
  quit_ = Descriptor(eventfd(0, EFD_CLOEXEC));
  // Without a thread to hear them, the signals end the process as they would without a watch.
  if (!listener_.Start([this] { Listen(); })) pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

StopSignals::~StopSignals() {
  Post(quit_);
  listener_.Join();
  // A signal that came after the stop was asked for has been read already, and ends nothing.
  const sigset_t set = StopSet();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void StopSignals::Listen() {
  struct pollfd fds[2] = {{signals_.Get(), POLLIN, 0}, {quit_.Get(), POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if ((fds[1].revents & POLLIN) != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    struct signalfd_siginfo info;
    if (read(signals_.Get(), &info, sizeof(info)) != static_cast<ssize_t>(sizeof(info))) continue;
    if (requested_.exchange(true)) continue;
    signal_ = static_cast<int>(info.ssi_signo);
    Post(wake_);
  }
}

int FolderWatch::Open() {
  const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return errno;
  fd_ = Descriptor(fd);
  return 0;
}

int FolderWatch::Add(const Folder& folder, int* error) {
  const int watch = inotify_add_watch(fd_.Get(), PathOf(folder).c_str(), kWatched);
  if (watch < 0) *error = errno;
  return watch;
}

void FolderWatch::Remove(int watch) { inotify_rm_watch(fd_.Get(), watch); }

FolderWatch::Woken FolderWatch::Wait(int timeout_ms, const StopSignals& stop, std::vector<FolderChange>* changes) {
  struct pollfd fds[2] = {{stop.WakeDescriptor(), POLLIN, 0}, {fd_.Get(), POLLIN, 0}};
  for (;;) {
    if (stop.Requested()) return Woken::kStopped;
    const int ready = poll(fds, 2, timeout_ms < 0 ? -1 : timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (stop.Requested()) return Woken::kStopped;
    if (ready <= 0) return Woken::kTimeout;
    if ((fds[1].revents & POLLIN) != 0) {
      ReadChanges(changes);
      return Woken::kChanges;
    }
  }
}

void FolderWatch::ReadChanges(std::vector<FolderChange>* changes) {
  alignas(struct inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(fd_.Get(), buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      struct inotify_event event;
      std::memcpy(&event, buffer + at, sizeof(event));
      FolderChange change;
      change.watch = event.wd;
      if (event.len > 0) change.name = std::string(buffer + at + sizeof(event));  // NUL-padded
      change.folder = (event.mask & IN_ISDIR) != 0;
      change.gone = (event.mask & (IN_DELETE_SELF | IN_IGNORED)) != 0;
      change.moved = (event.mask & IN_MOVE_SELF) != 0;
      change.overflow = (event.mask & IN_Q_OVERFLOW) != 0;
      changes->push_back(std::move(change));
      at += static_cast<ssize_t>(sizeof(event) + event.len);
    }
  }
}

}  // namespace platform
