// For tests only: window events that hold every worker before it computes an item until the taker
// waits for that item, so that each slot of a window is taken while the item of a lap before may
// still lie in it, every time; and that refuse workers from a given one on. Header only.
#ifndef LIB_CONCURRENCY_HELD_EVENTS_H_
#define LIB_CONCURRENCY_HELD_EVENTS_H_

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>

#include "lib/concurrency/ordered_window.h"

namespace concurrency::testing {

class HoldEachItemUntilAwaited : public WindowEvents {
 public:
  // Workers from `refuse_from` on (counting from 0) stand for threads the system refuses.
  explicit HoldEachItemUntilAwaited(unsigned refuse_from = ~0u) : refuse_from_(refuse_from) {}

  void BeforeCompute(std::size_t index) override {
    std::unique_lock<std::mutex> lock(mutex_);
    released_.wait(lock, [&] { return all_ || awaited_.count(index) != 0; });
  }
  void TakerWaits(std::size_t index) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      awaited_.insert(index);
    }
    released_.notify_all();
  }
  bool MayStartWorker(unsigned number) override { return number < refuse_from_; }

  // Lets every worker go, so that a window whose taker never waited can end.
  void ReleaseAll() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      all_ = true;
    }
    released_.notify_all();
  }

 private:
  const unsigned refuse_from_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::size_t> awaited_;
  bool all_ = false;
};

}  // namespace concurrency::testing

#endif  // LIB_CONCURRENCY_HELD_EVENTS_H_
