// The one shape of parallel work here: items of a fixed count computed on worker threads in any
// order, a bounded window ahead of the one thread that takes them in order. Whatever a taker
// builds from the items is therefore the same for any number of threads.
#ifndef LIB_CONCURRENCY_ORDERED_WINDOW_H_
#define LIB_CONCURRENCY_ORDERED_WINDOW_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "lib/platform/thread.h"

// Moments of a window's threads that a test may hold on to, so that an order of events the threads
// bring about only now and then comes about every time, and a worker the system refuses. Programs
// pass none.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // On a worker, before it computes item `index`; the worker waits while this runs.
  virtual void BeforeCompute(std::size_t index) = 0;
  // On the taker, when item `index` is not ready and it is about to wait for it.
  virtual void TakerWaits(std::size_t index) = 0;
  // Before worker `number` (from 0) is started: false stands for a thread the system refuses.
  virtual bool MayStartWorker(unsigned /*number*/) { return true; }
};

// `Item` is what one computation gives (movable, default-constructible); `State` is what one
// thread keeps from item to item (a read buffer, a table of open files of its own). The window
// holds `window` items at most: item i lives in slot i % window from its computation until it is
// taken, and a worker whose next item would not fit waits.
template <typename Item, typename State>
class OrderedWindow {
 public:
  // Makes the state of a thread: on each worker as it starts (`on_worker` true), and on the taker
  // when it computes items itself.
  using MakeState = std::function<std::unique_ptr<State>(bool on_worker)>;
  // Computes item `index` into *item, with the state of the thread it runs on. Called on several
  // threads at once, each with its own state and item.
  using Compute = std::function<void(std::size_t index, State& state, Item* item)>;

  OrderedWindow(std::size_t count, MakeState make_state, Compute compute, WindowEvents* events = nullptr)
      : count_(count), make_state_(std::move(make_state)), compute_(std::move(compute)), events_(events) {}
  ~OrderedWindow() { Stop(); }
  OrderedWindow(const OrderedWindow&) = delete;
  OrderedWindow& operator=(const OrderedWindow&) = delete;

  std::size_t Count() const { return count_; }

  // Starts up to `threads` workers (no more than there are items from `first` on), which compute
  // from item `first` on, `per_thread` items a thread ahead of the taker; the items before
  // `first` must have been skipped. A thread the system refuses is one worker fewer; with none
  // the taker computes every item itself, and so it does when fewer than `fewest` workers are
  // wanted (one worker gains nothing over the taker, unless the taker has work of its own while
  // it waits: then 1). Once only. The workers started.
  std::size_t Start(unsigned threads, std::size_t first, std::size_t per_thread, std::size_t fewest = 2) {
    const std::size_t left = first < count_ ? count_ - first : 0;
    const std::size_t wanted = std::min<std::size_t>(threads, left);
    if (wanted >= std::max<std::size_t>(fewest, 1)) {
      window_ = wanted * std::max<std::size_t>(per_thread, 2);
      slots_ = std::make_unique<Slot[]>(window_);
      next_claim_.store(first);
      for (unsigned i = 0; i < wanted; ++i) {
        if (events_ != nullptr && !events_->MayStartWorker(i)) break;
        platform::Thread worker;
        if (!worker.Start([this] { Work(); })) break;
        workers_.push_back(std::move(worker));
      }
    }
    return workers_.size();
  }

  // Counts item `index` as taken without its computation: only before Start, in order.
  void Skip(std::size_t index) { taken_.store(index + 1); }

  // Item `index`, waiting until it is there; taken in order, from the first one not skipped. With
  // no workers it is computed here.
  Item Take(std::size_t index) { return Take(index, std::chrono::milliseconds(0), nullptr); }

  // The same, calling `waiting` on this thread every `every` while item `index` is not there yet:
  // for a progress line that moves while the taker waits. Never while the item is computed here.
  Item Take(std::size_t index, std::chrono::milliseconds every, const std::function<void()>& waiting) {
    Item item;
    if (workers_.empty()) {
      if (!serial_state_) serial_state_ = make_state_(false);
      compute_(index, *serial_state_, &item);
      taken_.store(index + 1);
      return item;
    }
    Slot& slot = slots_[index % window_];
    const auto wanted = static_cast<std::uint32_t>(index + 1);
    if (slot.filled.load() != wanted) {
      if (events_ != nullptr) events_->TakerWaits(index);
      std::unique_lock<std::mutex> lock(mutex_);
      taker_waits_for_.store(index + 1);
      const auto there = [&] { return slot.filled.load() == wanted; };
      if (waiting) {
        while (!ready_.wait_for(lock, every, there)) {
          lock.unlock();
          waiting();
          lock.lock();
        }
      } else {
        ready_.wait(lock, there);
      }
      taker_waits_for_.store(0);
    }
    item = std::move(slot.item);
    taken_.store(index + 1);
    // Waiting workers are woken each time half the window has come free, not at every item: a
    // wake per item costs more than the digest of a small file.
    if ((index + 1) % (window_ / 2) == 0 && room_waiters_.load() > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      room_.notify_all();
    }
    return item;
  }

  // Ends the work: workers finish the item they are computing and leave; items not taken are
  // dropped. The window takes nothing after it.
  void Stop() {
    stop_.store(true);
    { std::lock_guard<std::mutex> lock(mutex_); }
    room_.notify_all();
    for (platform::Thread& worker : workers_) worker.Join();
  }

  std::size_t Workers() const { return workers_.size(); }

 private:
  struct Slot {
    std::atomic<std::uint32_t> filled{0};  // the low 32 bits of index + 1 of the item held
    Item item;
  };

  // Workers claim the next index with one atomic step and, once it lies within the window ahead of
  // the taker, compute it into its slot and publish it there. The lock is taken only by a thread
  // that has to sleep and by the one that wakes it: with small files a lock per item costs more
  // than the item.
  void Work() {
    const std::unique_ptr<State> state = make_state_(true);
    for (;;) {
      const std::size_t index = next_claim_.fetch_add(1);
      if (index >= count_) return;
      // The slot is free once the item a window before has been taken.
      if (index >= taken_.load() + window_) {
        std::unique_lock<std::mutex> lock(mutex_);
        room_waiters_.fetch_add(1);
        room_.wait(lock, [&] { return stop_.load() || index < taken_.load() + window_; });
        room_waiters_.fetch_sub(1);
      }
      if (stop_.load()) return;
      if (events_ != nullptr) events_->BeforeCompute(index);
      Slot& slot = slots_[index % window_];
      compute_(index, *state, &slot.item);
      slot.filled.store(static_cast<std::uint32_t>(index + 1));
      if (taker_waits_for_.load() == index + 1) {
        std::lock_guard<std::mutex> lock(mutex_);
        ready_.notify_one();
      }
    }
  }

  const std::size_t count_;
  MakeState make_state_;
  Compute compute_;
  WindowEvents* events_;
  std::vector<platform::Thread> workers_;
  std::unique_ptr<State> serial_state_;  // the taker's, when it computes items itself
  std::unique_ptr<Slot[]> slots_;
  std::size_t window_ = 0;

  std::atomic<std::size_t> next_claim_{0};
  std::atomic<std::size_t> taken_{0};
  std::atomic<unsigned> room_waiters_{0};
  std::atomic<std::size_t> taker_waits_for_{0};  // index + 1 of the item the taker sleeps for
  std::atomic<bool> stop_{false};
  // Only for sleeping: a thread that must wait takes the lock and tells so; a thread that makes
  // progress takes it only when someone waits.
  std::mutex mutex_;
  std::condition_variable ready_;  // the taker waits for its item
  std::condition_variable room_;   // workers wait for room in the window
};

#endif  // LIB_CONCURRENCY_ORDERED_WINDOW_H_
