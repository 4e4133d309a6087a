// The POSIX implementation of open folders, file identity, the processor count, the wall clock,
// the cache folder and file locks.
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "lib/platform/platform.h"

namespace platform {

namespace {

std::int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(st.st_dev);
  identity.inode = static_cast<std::uint64_t>(st.st_ino);
  identity.size = static_cast<std::uint64_t>(st.st_size);
  identity.modified_ns = Nanoseconds(st.st_mtim);
  identity.changed_ns = Nanoseconds(st.st_ctim);
  identity.regular = S_ISREG(st.st_mode);
  return identity;
}

}  // namespace

int Identify(const File& file, FileIdentity* identity) {
  struct stat st;
  if (fstat(file.fd_, &st) != 0) return errno;
  *identity = IdentityOf(st);
  return 0;
}

// ---- Folder ---------------------------------------------------------------------------------------

Folder::~Folder() {
  if (fd_ >= 0) close(fd_);
}

Folder::Folder(Folder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

Folder Folder::Open(std::string_view path, int* error) {
  std::string resolved = path.empty() ? std::string(".") : ResolveName(path);
  Folder folder;
  folder.fd_ = open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (error) *error = folder.fd_ < 0 ? errno : 0;
  return folder;
}

int Folder::Identify(std::string_view name, FileIdentity* identity) const {
  struct stat st;
  if (fstatat(fd_, std::string(name).c_str(), &st, 0) != 0) return errno;
  *identity = IdentityOf(st);
  return 0;
}

File Folder::OpenRead(std::string_view name, FileIdentity* identity, int* error) const {
  return File::OpenReadAt(fd_, std::string(name).c_str(), identity, error);
}

// Non-blocking, so that a FIFO without a writer does not hang the open. The flag stays set: it
// has no effect on the reads of a regular file, and nothing else gets past the test below. So an
// open costs no fcntl to clear it, and no look at the name before the open, which another
// process could change into a FIFO between the look and the open.
File File::OpenReadAt(int folder_fd, const char* name, FileIdentity* identity, int* error) {
  int fd = openat(folder_fd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  int e = fd < 0 || fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (error) *error = e;
  if (e != 0) {
    if (fd >= 0) close(fd);
    return File();
  }
  if (identity) *identity = IdentityOf(st);
  return File(fd, true);
}

// ---- Processors, clock, cache folder ----------------------------------------------------------------

unsigned UsableProcessors() {
  // The affinity mask, not the machine's count: a run confined to two processors (taskset, a
  // container's cpuset) gains nothing from more threads than that.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

std::int64_t WallClockNanoseconds() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

std::string CacheHome() {
  // The cache-folder convention ignores a relative $XDG_CACHE_HOME.
  std::optional<std::string> xdg = GetEnv("XDG_CACHE_HOME");
  if (xdg && !xdg->empty() && xdg->front() == '/') return *xdg;
  std::optional<std::string> home = GetEnv("HOME");
  if (home && !home->empty()) return *home + "/.cache";
  return std::string();
}

int MakeFolders(std::string_view path) {
  std::string partial;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t slash = path.find('/', pos + 1);
    if (slash == std::string_view::npos) slash = path.size();
    partial = std::string(path.substr(0, slash));
    pos = slash;
    if (partial == "/" || partial.back() == '/') continue;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat st;
  if (stat(std::string(path).c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// ---- LockedFile ---------------------------------------------------------------------------------

LockedFile::~LockedFile() { Unlock(); }

int LockedFile::TryLock(std::string_view path) {
  Unlock();
  const std::string name(path);
  // A few rounds are enough: each retry means another run replaced the file in between.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int e = errno;
      close(fd);
      return e;
    }
    struct stat held, named;
    if (fstat(fd, &held) == 0 && stat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      return 0;
    }
    close(fd);
  }
  return EWOULDBLOCK;
}

int LockedFile::ReadAll(std::string* content) const {
  content->clear();
  if (fd_ < 0) return EBADF;
  if (lseek(fd_, 0, SEEK_SET) < 0) return errno;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content->append(buffer, static_cast<std::size_t>(got));
  }
}

void LockedFile::Unlock() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace platform
