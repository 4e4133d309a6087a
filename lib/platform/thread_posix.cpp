// POSIX threads, started without exceptions: pthread_create tells a refusal by its result.
#include <pthread.h>

#include <memory>

#include "lib/platform/thread.h"

namespace platform {

namespace {

void* RunWork(void* argument) {
  // Takes over the function that Start released, so it is deleted on this thread once the work has
  // run.
  const std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(argument));
  (*work)();
  return nullptr;
}

}  // namespace

static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "a thread's handle fits its field");

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    // Waits for the thread held here first, since overwriting its handle would leave it impossible
    // to join; the assignment can therefore block.
    Join();
    handle_ = other.handle_;
    running_ = other.running_;
    other.running_ = false;
  }
  return *this;
}

bool Thread::Start(std::function<void()>&& work) {
  if (running_ || !work) return false;
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  pthread_t handle;
  if (pthread_create(&handle, nullptr, &RunWork, owned.get()) != 0) {
    // Moved back because StartOrRunHere still calls it after a refusal.
    work = std::move(*owned);
    return false;
  }
  owned.release();  // the thread owns it now
  handle_ = static_cast<unsigned long>(handle);
  running_ = true;
  return true;
}

void Thread::Join() {
  if (!running_) return;
  pthread_join(static_cast<pthread_t>(handle_), nullptr);
  running_ = false;
}

bool StartOrRunHere(Thread& thread, std::function<void()> work) {
  // The move is only a cast to the reference Start takes, so a refused `work` is still whole for
  // the call below.
  if (thread.Start(std::move(work))) return true;
  work();
  return false;
}

}  // namespace platform
