#include "vitrine/outputs/feed.h"

#include <gtest/gtest.h>

namespace {

TEST(FeedTest, IdsAreNameBasedUuidsOfVersionThree) {
  // As any RFC 4122 implementation makes it: uuid3(NAMESPACE_URL, "feed:feed.xml").
  EXPECT_EQ(NameBasedUuid("feed:feed.xml"), "urn:uuid:cd81f847-b853-3d8d-8610-55fea76d23af");
}

TEST(FeedTest, KeepsTheNewestNewestFirstTiesByPath) {
  NewestFiles newest(3);
  // Enough files that the set is trimmed on the way, the newest among the first and the last.
  for (int i = 0; i < 500; ++i) newest.Add(FeedItem{"f" + std::to_string(i), "", 0, i % 100, "", "", ""});
  newest.Add(FeedItem{"late", "", 0, 1000, "", "", ""});
  std::vector<std::string> paths;
  for (const FeedItem& item : newest.Take()) paths.push_back(item.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"late", "f199", "f299"}));
  EXPECT_TRUE(newest.Take().empty());
}

TEST(FeedTest, TextIsEscapedAndTheFeedTellsNoRunTime) {
  FeedItem item{"a<b>&c.txt", "a%3Cb%3E&amp;c.txt", 2048, 1798140126, "SHA-256", "ab12", "one & two\nthree"};
  const std::string xml = AtomFeed(FeedHead{"R&D", "feed.xml", "index.html", "feed.xml"}, {item});
  EXPECT_NE(xml.find("<title>R&amp;D</title>"), std::string::npos);
  EXPECT_NE(xml.find("<title>a&lt;b&gt;&amp;c.txt</title>"), std::string::npos);
  EXPECT_NE(xml.find("<link rel=\"enclosure\" href=\"a%3Cb%3E&amp;c.txt\" length=\"2048\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<content type=\"text\">one &amp; two\nthree\nSize: 2.0 KiB (2048 bytes)\nSHA-256: "
                     "ab12</content>"),
            std::string::npos);
  // The feed's time is its newest file's: a run that changes no file writes the same bytes.
  EXPECT_NE(xml.find("<feed xmlns=\"http://www.w3.org/2005/Atom\">\r\n<title>R&amp;D</title>\r\n<id>"),
            std::string::npos);
  EXPECT_NE(xml.find("<updated>2026-12-24T19:22:06Z</updated>\r\n<author>"), std::string::npos);
  EXPECT_EQ(AtomFeed(FeedHead{"R&D", "feed.xml", "index.html", "feed.xml"}, {item}), xml);
}

}  // namespace
