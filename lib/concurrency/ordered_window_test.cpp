#include "lib/concurrency/ordered_window.h"

#include "lib/concurrency/held_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using Held = concurrency::testing::HoldEachItemUntilAwaited;

struct Tally {
  std::atomic<int> workers{0};  // states made on workers
  std::atomic<int> takers{0};   // states made on the taker
};

struct State {
  std::thread::id thread = std::this_thread::get_id();
};

struct Item {
  std::string text;
  std::thread::id computed_on;
};

using Window = OrderedWindow<Item, State>;

Window::MakeState Counting(Tally* tally) {
  return [tally](bool on_worker) {
    (on_worker ? tally->workers : tally->takers).fetch_add(1);
    return std::make_unique<State>();
  };
}

void Text(std::size_t index, State& state, Item* item) {
  item->text = "item " + std::to_string(index);
  item->computed_on = state.thread;
}

TEST(OrderedWindowTest, ItemsComeInOrderWhateverTheThreadsAndWorkersRefused) {
  struct Case {
    unsigned threads;
    unsigned refuse_from;  // workers from this one on are refused
    std::size_t workers;   // then started
  };
  for (const Case c : {Case{1, ~0u, 0}, Case{4, ~0u, 4}, Case{4, 1, 1}, Case{4, 2, 2}, Case{4, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, refused from " + std::to_string(c.refuse_from));
    Tally tally;
    Held events(c.refuse_from);
    events.ReleaseAll();
    Window window(1000, Counting(&tally), Text, &events);
    EXPECT_EQ(window.Start(c.threads, 0, 2), c.workers);
    for (std::size_t i = 0; i < window.Count(); ++i) {
      const Item item = window.Take(i);
      ASSERT_EQ(item.text, "item " + std::to_string(i));
      if (c.workers == 0) {
        ASSERT_EQ(item.computed_on, std::this_thread::get_id());
      } else {
        ASSERT_NE(item.computed_on, std::this_thread::get_id());
      }
    }
    // A worker makes its state as it starts, which under load may come after the last item.
    window.Stop();
    EXPECT_EQ(tally.workers.load(), static_cast<int>(c.workers));
    EXPECT_EQ(tally.takers.load(), c.workers == 0 ? 1 : 0);
  }
}

TEST(OrderedWindowTest, TakerNeverTakesTheItemOfAnEarlierLap) {
  Tally tally;
  Held events;
  Window window(1000, Counting(&tally), Text, &events);
  ASSERT_EQ(window.Start(2, 0, 2), 2u);  // a window of four slots, lapped 250 times
  for (std::size_t i = 0; i < window.Count(); ++i) ASSERT_EQ(window.Take(i).text, "item " + std::to_string(i));
}

TEST(OrderedWindowTest, SkippedItemsAreNeitherComputedNorTaken) {
  Tally tally;
  std::atomic<std::size_t> lowest{~std::size_t{0}};
  Window window(100, Counting(&tally), [&](std::size_t index, State& state, Item* item) {
    std::size_t seen = lowest.load();
    while (index < seen && !lowest.compare_exchange_weak(seen, index)) {
    }
    Text(index, state, item);
  });
  for (std::size_t i = 0; i < 40; ++i) window.Skip(i);
  window.Start(3, 40, 2);
  for (std::size_t i = 40; i < window.Count(); ++i) ASSERT_EQ(window.Take(i).text, "item " + std::to_string(i));
  EXPECT_EQ(lowest.load(), 40u);
}

TEST(OrderedWindowTest, StoppingWithItemsNotTakenEndsEveryWorker) {
  // Workers wait for room far ahead, and one is held inside a computation until the stop.
  Tally tally;
  Held events;
  Window window(100000, Counting(&tally), Text, &events);
  ASSERT_EQ(window.Start(4, 0, 2), 4u);
  for (std::size_t i = 0; i < 10; ++i) ASSERT_EQ(window.Take(i).text, "item " + std::to_string(i));
  events.ReleaseAll();
  window.Stop();
  EXPECT_EQ(tally.workers.load(), 4);
}

// A taker that waits for an item long in the making is called back while it waits, as a tree's
// progress line moves; the item still comes, in order, and a taker that computes items itself
// never waits.
TEST(OrderedWindowTest, ATakerThatWaitsIsCalledBackUntilItsItemIsThere) {
  for (const unsigned threads : {1u, 3u}) {
    Tally tally;
    std::atomic<int> ticks{0};
    Window window(20, Counting(&tally), [&](std::size_t index, State& state, Item* item) {
      // The first item is done only once the taker has been called back three times.
      while (index == 0 && threads > 1 && ticks.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Text(index, state, item);
    });
    window.Start(threads, 0, 2);
    for (std::size_t i = 0; i < window.Count(); ++i) {
      ASSERT_EQ(window.Take(i, std::chrono::milliseconds(1), [&] { ticks.fetch_add(1); }).text,
                "item " + std::to_string(i));
    }
    if (threads > 1) {
      EXPECT_GE(ticks.load(), 3);
    } else {
      EXPECT_EQ(ticks.load(), 0);
    }
  }
}

}  // namespace
