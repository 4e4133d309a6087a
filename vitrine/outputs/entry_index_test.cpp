/*
 * Checks the JSON escaping on its own, then the bytes of whole index files. The file tests go
 * through Create, Add and Close or Abandon in a scratch folder and read the result back, so
 * commas, line ends and the order of the fields are checked too. A change of the index's form
 * therefore shows up here as a different string.
 */
#include "vitrine/outputs/entry_index.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/digests/algorithms.h"
#include "lib/platform/scratch_folder.h"

namespace {

DigestValues MD5Of(std::string_view text) { return DigestsOfText(text, DigestSet(DigestAlgorithm::kMD5)); }

// Year since 1980, month, day, hour, minute and halved seconds, from the top bit down: 46 gives
// 2026, and the 3 at the end gives second 06.
constexpr PackedDateTime kChristmas = (46u << 25) | (12u << 21) | (24u << 16) | (19u << 11) | (22u << 5) | 3u;

using EntryIndexTest = platform::testing::ScratchFolder;

TEST(JsonString, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(JsonString("plain"), "\"plain\"");
  EXPECT_EQ(JsonString("a\"b\\c\nd\te\x7F"), "\"a\\\"b\\\\c\\nd\\u0009e\\u007F\"");
  EXPECT_EQ(JsonString("Caf\xC3\xA9"), "\"Caf\xC3\xA9\"");
}

TEST_F(EntryIndexTest, OneObjectPerEntry) {
  // The expected times come from packed local time, so the zone is fixed at UTC and 19:22:06 stays
  // 19:22:06Z on any machine.
  setenv("TZ", "UTC0", 1);
  tzset();
  EntryIndex index;
  ASSERT_EQ(index.Create(platform::Folder::OpenCurrent(nullptr), "index.json"), 0);
  // A tree's folder has the totals below it; a folder of no tree, or a file of that name, has none.
  index.Add({"caf\xE9 \"1\".zip", 1234, kChristmas, kAttrArchive, true, MD5Of("abc"), "one\\ntwo\x04\xC2", ""});
  // The size comes from the 5000 bytes below, not from the entry's own 0; the entries are 5 + 2 =
  // 7.
  index.Add({"pub", 0, kChristmas, kAttrFolder, true, std::nullopt, "", "", std::nullopt, FolderContent{5000, 5, 2}});
  index.Add({"old", 0, kChristmas, kAttrFolder, true, std::nullopt, "", ""});
  // Without the folder attribute the content below is ignored: size 3, and no "entries".
  index.Add({"a&b", 3, kChristmas, 0, true, std::nullopt, "", "", std::nullopt, FolderContent{1, 1, 0}});
  index.Add({"md5sums.md5", std::nullopt, kChristmas, 0, true, std::nullopt, "Checksums", ""});
  ASSERT_EQ(index.Close(), 0);
  unsetenv("TZ");
  tzset();
  EXPECT_EQ(ReadFile("index.json"),
            "[\r\n"
            "{\"name\":\"caf\xC3\xA9 \\\"1\\\".zip\",\"type\":\"file\",\"size\":1234,\"url\":\"caf%E9%20%221%22.zip\","
            "\"mtime\":\"2026-12-24T19:22:06Z\",\"updated\":true,\"description\":\"one\\ntwo\","
            "\"md5\":\"900150983cd24fb0d6963f7d28e17f72\",\"version\":2},\r\n"
            "{\"name\":\"pub\",\"type\":\"folder\",\"size\":5000,\"entries\":7,\"url\":\"pub/\","
            "\"mtime\":\"2026-12-24T19:22:06Z\",\"updated\":false,\"description\":\"\",\"version\":2},\r\n"
            "{\"name\":\"old\",\"type\":\"folder\",\"size\":0,\"url\":\"old/\","
            "\"mtime\":\"2026-12-24T19:22:06Z\",\"updated\":false,\"description\":\"\",\"version\":2},\r\n"
            "{\"name\":\"a&b\",\"type\":\"file\",\"size\":3,\"url\":\"a&b\","
            "\"mtime\":\"2026-12-24T19:22:06Z\",\"updated\":false,\"description\":\"\",\"version\":2},\r\n"
            "{\"name\":\"md5sums.md5\",\"type\":\"file\",\"size\":null,\"url\":\"md5sums.md5\","
            "\"mtime\":\"2026-12-24T19:22:06Z\",\"updated\":false,\"description\":\"Checksums\",\"version\":2}\r\n"
            "]\r\n");
}

TEST_F(EntryIndexTest, EmptyListingAndAbandonedIndex) {
  EntryIndex empty;
  ASSERT_EQ(empty.Create(platform::Folder::OpenCurrent(nullptr), "index.json"), 0);
  ASSERT_EQ(empty.Close(), 0);
  EXPECT_EQ(ReadFile("index.json"), "[\r\n]\r\n");

  // Abandoned under the name of the finished index, this one must leave the old bytes in place and
  // no second file in the folder.
  EntryIndex abandoned;
  ASSERT_EQ(abandoned.Create(platform::Folder::OpenCurrent(nullptr), "index.json"), 0);
  abandoned.Add({"x", 1, kChristmas, 0, false, std::nullopt, "", ""});
  abandoned.Abandon();
  EXPECT_EQ(ReadFile("index.json"), "[\r\n]\r\n");
  EXPECT_EQ(Names(), std::set<std::string>{"index.json"});
}

}  // namespace
