#include "describe/matches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every match gives back its own name and path, whatever folder part, if any, stands in front
// and however long the names are, also when matches are added after a second reservation.
TEST(MatchListTest, EachMatchGivesItsOwnNameAndPath) {
  struct Case {
    std::string folder_part;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"", "a"}, {"pub/", "x.zip"}, {"", ""}, {"a/b/", std::string(300, 'n')}, {"", "file000001.dat"}, {"pub/", "b"}};
  MatchList matches;
  EXPECT_TRUE(matches.empty());
  matches.Reserve(3, 0);
  for (const Case& c : cases) matches.Add(c.folder_part, c.name);
  ASSERT_EQ(matches.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(matches[i].name, cases[i].name);
    EXPECT_EQ(matches[i].path, cases[i].folder_part + cases[i].name);
  }
}

}  // namespace
