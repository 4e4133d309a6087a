// The POSIX implementation of files, their identity and the texts of failures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "lib/platform/at_posix.h"
#include "lib/platform/console.h"
#include "lib/platform/file.h"

namespace platform {

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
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
  file.owned_ = false;
  return file;
}

namespace {

// The reads still to go until the failure a test asked for; 0 when none is asked for.
std::atomic<unsigned> reads_until_failure{0};
std::atomic<int> read_failure{0};

}  // namespace

void FailReadForTest(unsigned n, int error) {
  read_failure = error;
  reads_until_failure = n;
}

long File::Read(void* buffer, std::size_t n, int* error) {
  if (reads_until_failure.load(std::memory_order_relaxed) != 0 && --reads_until_failure == 0) {
    if (error) *error = read_failure;
    return -1;
  }
  for (;;) {
    ssize_t got = read(fd_.Get(), buffer, n);
    if (got >= 0) return static_cast<long>(got);
    if (errno == EINTR) continue;
    if (error) *error = errno;
    return -1;
  }
}

int File::Write(const void* data, std::size_t n) {
  if (IsStandardOutput()) ConsoleFlush();  // what the console wrote before comes first
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t put = write(fd_.Get(), p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += put;
    n -= static_cast<std::size_t>(put);
  }
  return 0;
}

int File::Sync() {
  if (!fd_.IsOpen()) return EBADF;
  return fdatasync(fd_.Get()) == 0 || errno == EINVAL ? 0 : errno;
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
  if (error == ELOOP) return "it is a symbolic link";
  return std::strerror(error);
}

}  // namespace platform
