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
  EXPECT_EQ(Names(lines.Decide({})), Names_{"a"});

  const std::vector<FileLine> due = lines.Decide({{true, ""}});
  ASSERT_EQ(Names(due), (Names_{"b", "c"}));
  EXPECT_TRUE(due[0].outcome.stored);
  EXPECT_FALSE(due[1].outcome.stored);

  const std::vector<FileLine> rest = lines.Decide({{false, "refused"}, {true, ""}});
  ASSERT_EQ(Names(rest), (Names_{"d", "e"}));
  EXPECT_FALSE(rest[0].outcome.stored);
  EXPECT_EQ(rest[0].outcome.reason, "refused");
  EXPECT_TRUE(rest[1].outcome.stored);
  EXPECT_TRUE(lines.Decide({}).empty());
}

}  // namespace
