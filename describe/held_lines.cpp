#include "describe/held_lines.h"

#include <utility>

void HeldLines::Hold(const FileLine& line) {
  if (lines_.empty()) {
    text_.clear();
    text_from_ = 0;
  }
  const Held held{text_.size(),
                  static_cast<std::uint32_t>(line.name.size()),
                  static_cast<std::uint32_t>(line.held.size()),
                  static_cast<std::uint32_t>(line.description.size()),
                  line.written_in,
                  line.attempted,
                  line.decided,
                  line.outcome.stored,
                  line.decided && !line.outcome.reason.empty()};
  text_ += line.name;
  text_ += line.held;
  text_ += line.description;
  if (held.has_reason) reasons_.push_back(line.outcome.reason);
  lines_.push_back(held);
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
    const std::string_view text = std::string_view(text_).substr(held.text_at);
    line.name.assign(text.substr(0, held.name_size));
    line.held.assign(text.substr(held.name_size, held.held_size));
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
    text_from_ = held.text_at + held.name_size + held.held_size + held.description_size;
    lines_.pop_front();
    due(line);
  }
  // The texts of the lines taken out go once they are the bigger part of the buffer.
  if (text_from_ > text_.size() / 2 && text_from_ > 4096) {
    text_.erase(0, text_from_);
    for (Held& held : lines_) held.text_at -= text_from_;
    text_from_ = 0;
  }
}
