/*
 * Checks how names compare, how a value of the key Sort is read, and how gathered entries are
 * sorted and given back. All of it works on values in memory, with no folder on disk.
 */
#include "vitrine/listing/listing_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// CompareNames promises only the sign of its result, so results are brought to -1, 0 or 1 before
// they are compared.
int Sign(int n) { return (n > 0) - (n < 0); }

TEST(ListingOrderTest, NamesCompareWithoutCaseAndNumbersByValue) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // For "v1.9" and "v1.10" the first numbers and the dots are equal, then 10 wins by having more
  // digits than 9. Leading zeros are dropped first, so "02" and "2" are the same run.
  const Case cases[] = {
      {"file2", "file10", -1},
      {"file10", "file9", 1},
      {"File2.txt", "file2.TXT", 0},
      {"file02", "file2", 0},
      {"v1.9", "v1.10", -1},
      {"file", "file1", -1},
      {"file.txt", "file2.txt", -1},                                  // "." before "2", as in the byte order
      {"a\x81", "A\x9A", 0},                                          // the console umlauts fold too
      {"x99999999999999999999999", "x100000000000000000000000", -1},  // beyond 64 bits
      {"b", "a10", 1},
      {"", "a", -1},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sign(CompareNames(c.a, c.b)), c.sign) << c.a << " / " << c.b;
    // The swapped pair must give the opposite sign, which sorting relies on.
    EXPECT_EQ(Sign(CompareNames(c.b, c.a)), -c.sign) << c.b << " / " << c.a;
  }
}

TEST(ListingOrderTest, KeyValues) {
  EXPECT_EQ(ListingOrderOf("Name"), ListingOrder::kName);
  EXPECT_EQ(ListingOrderOf("name \t"), ListingOrder::kName);
  EXPECT_EQ(ListingOrderOf("DATE"), ListingOrder::kDate);
  EXPECT_EQ(ListingOrderOf("Size"), ListingOrder::kSize);
  // " Name" is among them because only trailing blanks are removed.
  for (const char* other : {"", "Names", " Name", "Time", "none"}) {
    EXPECT_EQ(ListingOrderOf(other), ListingOrder::kFolder) << other;
  }
  // The whole value counts: a word beyond the 255th byte is not cut off.
  EXPECT_EQ(ListingOrderOf("Size" + std::string(300, ' ')), ListingOrder::kSize);
  // The x is byte 265; a value cut at 255 bytes would read as "Size" and blanks.
  EXPECT_EQ(ListingOrderOf("Size" + std::string(260, ' ') + "x"), ListingOrder::kFolder);
}

std::vector<std::string> Names(const ListingEntries& entries) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < entries.size(); ++i) names.push_back(entries[i].name);
  return names;
}

TEST(ListingOrderTest, EachOrderWithTiesByName) {
  // (name, size, attributes, time)
  const platform::FolderEntry found[] = {
      {"b10", 5, 0, 300}, {"B2", 5, 0, 100}, {"a", 1, 0, 300}, {"b02", 9, 0, 200}, {"c", 0, 0x10, 400},
  };
  struct Case {
    ListingOrder order;
    std::vector<std::string> names;
  };
  // B2 and b02 compare equal by name, so the bytes decide and "B" comes first. At time 300 a comes
  // before b10, and at size 5 B2 comes before b10, since 2 is less than 10.
  const Case cases[] = {
      {ListingOrder::kFolder, {"b10", "B2", "a", "b02", "c"}},
      {ListingOrder::kName, {"a", "B2", "b02", "b10", "c"}},
      {ListingOrder::kDate, {"c", "a", "b10", "b02", "B2"}},
      {ListingOrder::kSize, {"b02", "B2", "b10", "a", "c"}},
  };
  for (const Case& c : cases) {
    // Filled anew for each row: Sort works in place, and kFolder would keep the order of the row
    // before.
    ListingEntries entries;
    for (const platform::FolderEntry& entry : found) entries.Add(entry);
    entries.Sort(c.order);
    EXPECT_EQ(Names(entries), c.names) << static_cast<int>(c.order);
  }
}

TEST(ListingOrderTest, RecordsKeepWhatTheLineNeeds) {
  ListingEntries entries;
  // 5 GiB does not fit in 32 bits, so a narrower size field would show here.
  entries.Add({"plain.txt", 5ULL << 30, 0x21, 0x34290000u});
  entries.Add({std::string(300, 'n'), 7, 0, 1});
  SearchRecord first = entries[0];
  EXPECT_EQ(first.name, "plain.txt");
  EXPECT_EQ(first.size, 5ULL << 30);
  EXPECT_EQ(first.time, 0x34290000u);
  EXPECT_EQ(first.attributes, 0x21);
  // Its name begins at offset 9 of the shared block, right behind "plain.txt", so a wrong offset
  // or length would show.
  EXPECT_EQ(entries[1].name, std::string(300, 'n'));
}

}  // namespace
