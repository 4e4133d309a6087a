// An open file descriptor of the operating system, owned: the one place a descriptor is closed.
// Implemented in descriptor_posix.cpp.
#ifndef LIB_PLATFORM_DESCRIPTOR_H_
#define LIB_PLATFORM_DESCRIPTOR_H_

namespace platform {

// Holds one descriptor (or none, -1) and closes it on destruction; moves, never copies.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The descriptor for system calls, -1 when none; ownership stays here.
  int Get() const { return fd_; }
  // Gives up ownership without closing; the descriptor, -1 when none.
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes; 0 or the errno of the close. Closing an empty one gives 0.
  int Close();

 private:
  int fd_ = -1;
};

}  // namespace platform

#endif  // LIB_PLATFORM_DESCRIPTOR_H_
