// The descriptors a step may hold open ahead of its work, beyond the one it works through: each
// costs one of the process's limited slots, so a walk deep or wide holds no more of them than
// its budget, whatever the tree. Counted on the one thread that opens and closes them. Header only.
#ifndef LIB_CONCURRENCY_DESCRIPTOR_BUDGET_H_
#define LIB_CONCURRENCY_DESCRIPTOR_BUDGET_H_

#include <algorithm>
#include <cstddef>

class DescriptorBudget {
 public:
  explicit DescriptorBudget(std::size_t most) : most_(most) {}

  // Takes one for a descriptor about to be opened: true while the budget has one left, and
  // always when it is `needed` (the one the work cannot go on without, taken beyond the budget).
  bool Take(bool needed = false) {
    if (held_ >= most_ && !needed) return false;
    ++held_;
    return true;
  }
  // Gives back `count` taken, as their descriptors are closed.
  void Give(std::size_t count = 1) { held_ -= std::min(count, held_); }

  std::size_t Most() const { return most_; }
  std::size_t Held() const { return held_; }

 private:
  const std::size_t most_;
  std::size_t held_ = 0;
};

#endif  // LIB_CONCURRENCY_DESCRIPTOR_BUDGET_H_
