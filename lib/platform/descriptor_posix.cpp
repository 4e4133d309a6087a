// The POSIX implementation of the owned descriptor.
#include <unistd.h>

#include <cerrno>

#include "lib/platform/descriptor.h"

namespace platform {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int Descriptor::Close() {
  if (fd_ < 0) return 0;
  // The descriptor is gone after close, even when close reports an error: no retry.
  return close(Release()) == 0 ? 0 : errno;
}

}  // namespace platform
