// The POSIX implementation of files, their identity and the texts of failures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/platform/at_posix.h"
#include "lib/platform/console.h"
#include "lib/platform/file.h"

namespace platform {

// Opens, reads, writes, syncs and closes files through a descriptor that a File either owns or
// borrows. Opening by path splits off the last name and hands it to the posix helpers. Read, Write
// and Sync go through whichever FileSystem is in place at that moment, so a substitute sees them;
// Size and Identify ask the system directly. Write and Sync report failure as an errno value,
// which ErrorText can put into words.
File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Must come before owned_ is overwritten, since Close decides by the old value whether to
    // close or just let go.
    Close();
    fd_ = std::move(other.fd_);
    owned_ = other.owned_;
  }
  return *this;
}

File File::OpenRead(std::string_view path, int* error) {
  posix::At at;
  int e = posix::SplitAt(AT_FDCWD, path, &at);
  if (e != 0) {
    if (error) *error = e;
    return File();
  }
  return posix::OpenReadAt(at.fd, at.name, nullptr, error);
}

File File::Create(std::string_view path, int* error) {
  posix::At at;
  int e = posix::SplitAt(AT_FDCWD, path, &at);
  if (e != 0) {
    if (error) *error = e;
    return File();
  }
  return posix::CreateAt(at.fd, at.name, error);
}

File File::StandardOutput() {
  File file{Descriptor(STDOUT_FILENO)};
  // Makes Close let go of the descriptor, so the process keeps its standard output.
  file.owned_ = false;
  return file;
}

namespace {

// Constant-initialized, so that even a read before main finds it in place.
constinit FileSystem real_file_system;
std::atomic<FileSystem*> current_file_system{&real_file_system};

}  // namespace

int FileSystem::OpenUnnamed(int folder_fd, unsigned mode) {
  return openat(folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
}

long FileSystem::Read(int fd, void* buffer, std::size_t n) { return static_cast<long>(read(fd, buffer, n)); }

long FileSystem::Write(int fd, const void* data, std::size_t n) { return static_cast<long>(write(fd, data, n)); }

int FileSystem::SyncData(int fd) { return fdatasync(fd); }

int FileSystem::SyncFolder(int folder_fd) { return fsync(folder_fd); }

int FileSystem::SyncFileSystem(int fd) { return syncfs(fd); }

int FileSystem::Rename(int folder_fd, const char* from, const char* to) {
  return renameat(folder_fd, from, folder_fd, to);
}

FileSystem& CurrentFileSystem() { return *current_file_system.load(std::memory_order_acquire); }

FileSystem* PutFileSystemInPlace(FileSystem* file_system) {
  // Null puts the real one back. The previous pointer is returned so that a caller can restore it;
  // nothing here takes ownership.
  return current_file_system.exchange(file_system ? file_system : &real_file_system);
}

long File::Read(void* buffer, std::size_t n, int* error) {
  for (;;) {
    long got = CurrentFileSystem().Read(fd_.Get(), buffer, n);
    // May be fewer than n bytes; 0 is the end of the file, and *error is then left untouched.
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if (error) *error = errno;
    return -1;
  }
}

int File::Write(const void* data, std::size_t n) {
  if (IsStandardOutput()) ConsoleFlush();  // what the console wrote before comes first
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    long put = CurrentFileSystem().Write(fd_.Get(), p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may be partial: if 4 of 10 bytes go out, the next round starts at byte 4 with 6
    // left.
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return 0;
}

int File::Sync() {
  if (!fd_.IsOpen()) return EBADF;
  // EINVAL counts as success: fdatasync gives it for descriptors that cannot be synced, such as
  // pipes.
  return CurrentFileSystem().SyncData(fd_.Get()) == 0 || errno == EINVAL ? 0 : errno;
}

long long File::Size() const {
  struct stat st;
  if (!fd_.IsOpen() || fstat(fd_.Get(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

int File::Close() {
  if (!owned_) {
    fd_.Release();
    return 0;
  }
  return fd_.Close();
}

int Identify(const File& file, FileIdentity* identity) {
  struct stat st;
  if (fstat(file.Get(), &st) != 0) return errno;
  *identity = posix::IdentityOf(st);
  return 0;
}

std::string ErrorText(int error) {
  // strerror would speak of too many levels of links, but an open with O_NOFOLLOW gives ELOOP for
  // a single one.
  if (error == ELOOP) return "it is a symbolic link";
  return std::strerror(error);
}

}  // namespace platform
