#include "describe/held_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

FileLine Line(const std::string& name, bool decided) {
  FileLine line;
  line.name = name;
  line.attempted = true;
  line.decided = decided;
  return line;
}

std::vector<FileLine> Due(HeldLines& lines, const std::vector<DescriptionBatch::Outcome>& outcomes) {
  std::vector<FileLine> due;
  lines.Decide(outcomes, [&due](const FileLine& line) { due.push_back(line); });
  return due;
}

std::vector<std::string> Names(const std::vector<FileLine>& lines) {
  std::vector<std::string> names;
  for (const FileLine& line : lines) names.push_back(line.name);
  return names;
}

// Lines come out in the order they were held, a decided one behind an undecided one waiting for
// it, and each undecided line gets the next outcome in turn.
TEST(HeldLinesTest, OutcomesInOrderAndLinesWaitForTheOnesBefore) {
  using Names_ = std::vector<std::string>;
  HeldLines lines;
  lines.Hold(Line("a", true));
  lines.Hold(Line("b", false));
  lines.Hold(Line("c", true));
  lines.Hold(Line("d", false));
  lines.Hold(Line("e", false));
  EXPECT_EQ(Names(Due(lines, {})), Names_{"a"});

  const std::vector<FileLine> due = Due(lines, {{true, ""}});
  ASSERT_EQ(Names(due), (Names_{"b", "c"}));
  EXPECT_TRUE(due[0].outcome.stored);
  EXPECT_FALSE(due[1].outcome.stored);

  const std::vector<FileLine> rest = Due(lines, {{false, "refused"}, {true, ""}});
  ASSERT_EQ(Names(rest), (Names_{"d", "e"}));
  EXPECT_FALSE(rest[0].outcome.stored);
  EXPECT_EQ(rest[0].outcome.reason, "refused");
  EXPECT_TRUE(rest[1].outcome.stored);
  EXPECT_TRUE(Due(lines, {}).empty());
}

// A line comes out as it was held, texts whole, and every reason stays with its own line, whether
// it was known when the line was held or came with a later outcome, in a run long enough that
// the texts of the lines taken out are let go meanwhile.
TEST(HeldLinesTest, LinesComeOutWholeWithTheirOwnReasons) {
  HeldLines lines;
  std::vector<FileLine> held;
  for (int i = 0; i < 3000; ++i) {
    FileLine line = Line("name" + std::to_string(i), i % 3 != 0);
    // Held texts of every shape: the name filling its column with or without a note behind,
    // other text, blanks alone or nothing; long enough together to fill several blocks.
    const std::string blanks(static_cast<std::size_t>(i % 7), ' ');
    const std::string start = i % 2 == 0 ? line.name : (i % 4 == 1 ? "column " + std::to_string(i) : "");
    line.held = start + blanks + (i % 3 == 0 ? " [a note]" : "") + (i % 11 == 0 ? std::string(700, 'x') : "");
    line.description = i % 5 == 0 ? std::string() : "description " + std::to_string(i);
    line.written_in = i % 2 == 0 ? TextEncoding::kUtf8 : TextEncoding::kLegacy;
    if (line.decided && i % 4 == 1) line.outcome.reason = "refused " + std::to_string(i);
    held.push_back(line);
  }
  // Each group is decided while the next one is held.
  auto outcomes_of = [&held](std::size_t group) {
    std::vector<DescriptionBatch::Outcome> outcomes;
    for (std::size_t i = group * 1000; i < (group + 1) * 1000; ++i) {
      if (held[i].decided) continue;
      const bool stored = i % 2 == 0;
      held[i].outcome = {stored, stored ? std::string() : "not stored " + std::to_string(i)};
      outcomes.push_back(held[i].outcome);
    }
    return outcomes;
  };
  std::vector<FileLine> due;
  for (std::size_t group = 0; group <= 3; ++group) {
    for (std::size_t i = group * 1000; i < (group + 1) * 1000 && i < held.size(); ++i) lines.Hold(held[i]);
    if (group == 0) continue;
    for (const FileLine& line : Due(lines, outcomes_of(group - 1))) due.push_back(line);
  }
  ASSERT_EQ(due.size(), held.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(due[i].name, held[i].name);
    EXPECT_EQ(due[i].held, held[i].held);
    EXPECT_EQ(due[i].description, held[i].description);
    EXPECT_EQ(due[i].written_in, held[i].written_in);
    EXPECT_EQ(due[i].attempted, held[i].attempted);
    EXPECT_EQ(due[i].outcome.stored, held[i].outcome.stored);
    EXPECT_EQ(due[i].outcome.reason, held[i].outcome.reason);
  }
}

}  // namespace
