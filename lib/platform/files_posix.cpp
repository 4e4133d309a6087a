// The POSIX implementation of replacing files whole, folder locks and the texts of failures.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <vector>

#include "lib/platform/platform.h"

namespace platform {

namespace {

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

const char* OpenableFolder(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

// An old file's permissions carry over to its replacement; a new file gets what creating it would.
mode_t ReplacementMode(const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// What an open with O_TMPFILE gives where the file system (or an old kernel) has no unnamed files.
bool UnnamedFilesRefused(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// The hidden name of a replacement: a killed run leaves nothing under it on most file systems,
// and the few that need it named from the start see it only as a hidden file.
std::string HiddenName(const std::string& folder, const std::string& target) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(kLetters) - 2);
  std::string name = folder + "." + target.substr(folder.size()) + ".";
  for (int i = 0; i < 6; ++i) name += kLetters[pick(generator)];
  return name;
}

// The rename is on disk only once the folder is; a failure here leaves a correct file in place.
void SyncFolder(const std::string& folder) {
  int fd = open(OpenableFolder(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

// ---- ReplacementFile --------------------------------------------------------------------------

ReplacementFile::~ReplacementFile() { Abandon(); }

int ReplacementFile::Open(std::string_view target) {
  Abandon();
  target_ = ResolveName(target);
  struct stat st;
  if (lstat(target_.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (S_ISDIR(st.st_mode)) return EISDIR;
  }
  folder_ = FolderOf(target_);
  int fd = open(OpenableFolder(folder_), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (!UnnamedFilesRefused(errno)) return errno;
    std::string pattern = folder_ + "." + target_.substr(folder_.size()) + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    temp_ = name.data();
  }
  fchmod(fd, ReplacementMode(target_));
  file_ = File(fd, true);
  return 0;
}

int ReplacementFile::Write(std::string_view data) {
  if (!file_.IsOpen()) return EBADF;
  return file_.Write(data.data(), data.size());
}

// An unnamed file gets a name only now, complete and on disk; only the moment between this link
// and the rename could leave it behind.
int ReplacementFile::LinkIn() {
  const std::string self = "/proc/self/fd/" + std::to_string(file_.fd_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = HiddenName(folder_, target_);
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_ = std::move(name);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

int ReplacementFile::Commit() {
  if (!file_.IsOpen()) return EBADF;
  // The data must be on disk before the rename makes it the file; otherwise a crash could leave
  // an empty file in place of the old one.
  int error = file_.Sync();
  if (error == 0 && temp_.empty()) error = LinkIn();
  int close_error = file_.Close();
  if (error == 0) error = close_error;
  if (error == 0 && rename(temp_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    Abandon();
    return error;
  }
  temp_.clear();
  SyncFolder(folder_);
  return 0;
}

void ReplacementFile::Abandon() {
  file_.Close();
  if (!temp_.empty()) {
    unlink(temp_.c_str());
    temp_.clear();
  }
}

// ---- FolderLock -------------------------------------------------------------------------------

FolderLock::~FolderLock() { Unlock(); }

int FolderLock::Lock(std::string_view folder) {
  Unlock();
  std::string name = folder.empty() ? std::string(".") : std::string(folder);
  int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    int error = errno;
    close(fd);
    return error;
  }
  fd_ = fd;
  return 0;
}

void FolderLock::Unlock() {
  if (fd_ < 0) return;
  close(fd_);  // which releases the lock
  fd_ = -1;
}

// ---- Failures told ------------------------------------------------------------------------------

std::string ErrorText(int error) {
  if (error == ELOOP) return "it is a symbolic link";
  return std::strerror(error);
}

}  // namespace platform
