/*
 * Checks the ignore file's syntax line by line, the number a problem carries, and which rules pass
 * to a subfolder. The tests work on text and rule lists in memory, so no folder or file is needed.
 */
#include "vitrine/run/ignore_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(IgnoreFileTest, LinesBecomeRulesOrAreTold) {
  struct Case {
    const char* line;
    std::vector<ExclusionRule> rules;
    bool told;
  };
  // The values after a mask are folders_only, negated and here_only, in this order.
  const Case cases[] = {
      {"# a note *.log", {}, false},
      {"   ", {}, false},
      {"*.log  \r", {{"*.log", false, false, false}}, false},
      {"build/", {{"build", true, false, false}}, false},
      {"/notes.txt", {{"notes.txt", false, false, true}}, false},
      {"!/keep/", {{"keep", true, true, true}}, false},
      {"\\#hash", {{"#hash", false, false, false}}, false},
      {"\\!bang", {{"!bang", false, false, false}}, false},
      {"**/tmp?", {{"tmp?", false, false, false}}, false},
      {"docs/*.tmp", {}, true},
      {"/", {}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    EXPECT_EQ(IgnoreRulesOf(std::string(c.line) + "\n", "x/.vitrineignore", &problems), c.rules) << c.line;
    EXPECT_EQ(problems.size(), c.told ? 1u : 0u) << c.line;
  }
  std::vector<std::string> problems;
  // The line with the carriage return and the empty line both count, which makes "sub/c" the
  // fourth.
  IgnoreRulesOf("a\nb\r\n\nsub/c\n", "x/.vitrineignore", &problems);
  EXPECT_EQ(problems, (std::vector<std::string>{"x/.vitrineignore:4: sub/c: a mask with a folder part is not read "
                                                "here, the line is ignored"}));
}

TEST(IgnoreFileTest, ASubfolderInheritsAllButTheRulesForTheFolderAlone) {
  // "c" shows that a negated rule is dropped too when it is for the folder alone.
  const std::vector<ExclusionRule> rules = {
      {"a", false, false, true}, {"b", true, false, false}, {"c", false, true, true}, {"d", false, true, false}};
  EXPECT_EQ(InheritedRules(rules), (std::vector<ExclusionRule>{{"b", true, false, false}, {"d", false, true, false}}));
}

}  // namespace
