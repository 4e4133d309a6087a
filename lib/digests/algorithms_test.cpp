#include "lib/digests/algorithms.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DigestAlgorithms, EveryEntryGivesItsKnownDigestInBothTexts) {
  struct Case {
    DigestAlgorithm algorithm;
    const char* text;
    const char* lower;
  };
  const Case cases[] = {
      {DigestAlgorithm::kMD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {DigestAlgorithm::kMD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Digest digest = DigestsOfText(c.text, DigestSet(c.algorithm)).Of(c.algorithm);
    EXPECT_EQ(digest.size, FunctionsOf(c.algorithm).digest_size);
    EXPECT_EQ(DigestText(digest), c.lower);
    std::string upper = c.lower;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(DigestTextUpper(digest).str(), upper);
    EXPECT_EQ(FunctionsOfTag(FunctionsOf(c.algorithm).tag), &FunctionsOf(c.algorithm));
  }
  EXPECT_EQ(FunctionsOfTag(0), nullptr);
}

TEST(DigestAlgorithms, ValuesHoldOnlyTheAlgorithmsAskedFor) {
  EXPECT_TRUE(DigestsOfText("abc", DigestSet()).Algorithms().Empty());
  const DigestValues md5 = DigestsOfText("abc", DigestSet(DigestAlgorithm::kMD5));
  EXPECT_EQ(md5.Algorithms(), DigestSet(DigestAlgorithm::kMD5));
  EXPECT_EQ(AsMD5(md5.Of(DigestAlgorithm::kMD5)), DigestOfText("abc"));
  // No digest is no text, and no MD5.
  EXPECT_EQ(DigestText(Digest()), "");
  EXPECT_EQ(AsMD5(Digest()), TMD5Digest{});
}

}  // namespace
