// Threads that are asked for, never demanded: a system out of threads (its limit of tasks, of
// memory for stacks) refuses a new one, and the work it was meant for is done by the threads there
// are, or by the caller itself. Implemented in thread_posix.cpp.
#ifndef LIB_PLATFORM_THREAD_H_
#define LIB_PLATFORM_THREAD_H_

#include <functional>

namespace platform {

// One thread, joined at the latest when the object goes.
class Thread {
 public:
  Thread() = default;
  ~Thread() { Join(); }
  Thread(Thread&& other) noexcept : handle_(other.handle_), running_(other.running_) { other.running_ = false; }
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Runs `work` on a new thread; false when the system refuses one (or a thread runs here
  // already), and then `work` has not run and is left as it was, for the caller to run.
  bool Start(std::function<void()>&& work);
  bool Running() const { return running_; }
  // Waits for the thread to end; nothing when none was started.
  void Join();

 private:
  unsigned long handle_ = 0;
  bool running_ = false;
};

// Runs `work` on `thread` where the system gives one, else here and now, before returning.
// True when it went to a thread.
bool StartOrRunHere(Thread& thread, std::function<void()> work);

}  // namespace platform

#endif  // LIB_PLATFORM_THREAD_H_
