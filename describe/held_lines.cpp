#include "describe/held_lines.h"

#include <utility>

void HeldLines::Hold(FileLine line) { lines_.push_back(std::move(line)); }

std::vector<FileLine> HeldLines::Decide(const std::vector<DescriptionBatch::Outcome>& outcomes) {
  std::size_t next = 0;
  for (FileLine& line : lines_) {
    if (next == outcomes.size()) break;
    if (line.decided) continue;
    line.outcome = outcomes[next++];
    line.decided = true;
  }
  std::vector<FileLine> due;
  while (!lines_.empty() && lines_.front().decided) {
    due.push_back(std::move(lines_.front()));
    lines_.pop_front();
  }
  return due;
}
