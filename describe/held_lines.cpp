#include "describe/held_lines.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

// Big enough that a block holds hundreds of lines, small enough that the one partly used costs
// little.
constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

void HeldLines::Hold(const FileLine& line) {
  if (lines_.empty()) {
    blocks_.clear();
    read_at_ = 0;
  }
  std::string_view held = line.held;
  const bool held_name = held.starts_with(line.name);
  if (held_name) held.remove_prefix(line.name.size());
  const std::size_t blanks = std::min(held.find_first_not_of(' '), held.size());
  held.remove_prefix(blanks);

  const std::size_t size = line.name.size() + held.size() + line.description.size();
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < size) {
    blocks_.emplace_back().reserve(std::max(kBlockSize, size));
  }
  std::string& block = blocks_.back();
  block += line.name;
  block += held;
  block += line.description;

  const Held kept{static_cast<std::uint32_t>(line.name.size()),
                  static_cast<std::uint32_t>(blanks),
                  static_cast<std::uint32_t>(held.size()),
                  static_cast<std::uint32_t>(line.description.size()),
                  line.written_in,
                  held_name,
                  line.attempted,
                  line.decided,
                  line.outcome.stored,
                  line.decided && !line.outcome.reason.empty()};
  if (kept.has_reason) reasons_.push_back(line.outcome.reason);
  lines_.push_back(kept);
}

// A reason is kept in the order of the lines it belongs to, so the one of a line decided now goes
// behind those of the decided lines before it, and in front of those of the decided lines after.
void HeldLines::Decide(const std::vector<DescriptionBatch::Outcome>& outcomes,
                       const std::function<void(const FileLine&)>& due) {
  std::size_t next = 0;
  std::size_t reason_at = 0;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Held& held = lines_[i];
    if (held.decided) {
      reason_at += held.has_reason ? 1 : 0;
      continue;
    }
    if (next == outcomes.size()) break;
    const DescriptionBatch::Outcome& outcome = outcomes[next++];
    held.decided = true;
    held.stored = outcome.stored;
    held.has_reason = !outcome.reason.empty();
    if (held.has_reason) reasons_.insert(reasons_.begin() + static_cast<std::ptrdiff_t>(reason_at++), outcome.reason);
  }
  FileLine line;
  while (!lines_.empty() && lines_.front().decided) {
    const Held& held = lines_.front();
    const std::size_t size = held.name_size + held.held_size + held.description_size;
    // The rest of a block that could not take the next line belongs to no line.
    if (read_at_ + size > blocks_.front().size()) {
      blocks_.pop_front();
      read_at_ = 0;
    }
    const std::string_view text = std::string_view(blocks_.front()).substr(read_at_, size);
    read_at_ += size;
    line.name.assign(text.substr(0, held.name_size));
    line.held.clear();
    if (held.held_name) line.held = line.name;
    line.held.append(held.blanks, ' ');
    line.held += text.substr(held.name_size, held.held_size);
    line.description.assign(text.substr(held.name_size + held.held_size, held.description_size));
    line.written_in = held.written_in;
    line.attempted = held.attempted;
    line.decided = true;
    line.outcome.stored = held.stored;
    line.outcome.reason.clear();
    if (held.has_reason) {
      line.outcome.reason = std::move(reasons_.front());
      reasons_.pop_front();
    }
    lines_.pop_front();
    due(line);
  }
}
