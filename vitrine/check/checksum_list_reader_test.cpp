#include "vitrine/check/checksum_list_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kMd5(32, 'a');
const std::string kSha256 = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
// Starts with a letter that is a hexadecimal digit, as the tag BLAKE2b does.
const std::string kBlake2b =
    "BA80A53F981C4D0D6A2797B69F12F6E94C212F14685AC4B74B12BB6FDBFFA2D17D87C5392AAB792DC252D5DE4533CC9518D38AA8DBF1925AB"
    "92386EDD4009923";

struct LineCase {
  const char* what;
  DigestAlgorithm list;
  std::string line;
  ListLineKind kind;
  std::string name;           // for kChecksum
  DigestAlgorithm algorithm;  // for kChecksum
};

TEST(ChecksumListReaderTest, OneLineOfEachForm) {
  const LineCase cases[] = {
      {"text mark", DigestAlgorithm::kSHA256, kSha256 + "  a.iso", ListLineKind::kChecksum, "a.iso",
       DigestAlgorithm::kSHA256},
      {"binary mark", DigestAlgorithm::kSHA256, kSha256 + " *a.iso", ListLineKind::kChecksum, "a.iso",
       DigestAlgorithm::kSHA256},
      {"no mark", DigestAlgorithm::kMD5, kMd5 + " a b", ListLineKind::kChecksum, "a b", DigestAlgorithm::kMD5},
      {"CR LF", DigestAlgorithm::kMD5, kMd5 + " a\r", ListLineKind::kChecksum, "a", DigestAlgorithm::kMD5},
      {"upper-case digits", DigestAlgorithm::kSHA256,
       "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08  x", ListLineKind::kChecksum, "x",
       DigestAlgorithm::kSHA256},
      {"escaped name", DigestAlgorithm::kSHA256, "\\" + kSha256 + "  a\\nb\\\\c\\rd", ListLineKind::kChecksum,
       "a\nb\\c\rd", DigestAlgorithm::kSHA256},
      {"backslash of a plain line", DigestAlgorithm::kSHA256, kSha256 + "  a\\n", ListLineKind::kChecksum, "a\\n",
       DigestAlgorithm::kSHA256},
      {"tag", DigestAlgorithm::kSHA256, "SHA256 (a.iso) = " + kSha256, ListLineKind::kChecksum, "a.iso",
       DigestAlgorithm::kSHA256},
      {"tag of another algorithm", DigestAlgorithm::kSHA256, "MD5 (x) = " + kMd5, ListLineKind::kChecksum, "x",
       DigestAlgorithm::kMD5},
      {"tag with parentheses and = in the name", DigestAlgorithm::kSHA256, "SHA256 (a) = (b)) = " + kSha256,
       ListLineKind::kChecksum, "a) = (b)", DigestAlgorithm::kSHA256},
      {"escaped tag", DigestAlgorithm::kSHA256, "\\SHA256 (a\\nb) = " + kSha256, ListLineKind::kChecksum, "a\nb",
       DigestAlgorithm::kSHA256},
      {"BLAKE2b tag", DigestAlgorithm::kBLAKE2b, "BLAKE2b (a.iso) = " + kBlake2b, ListLineKind::kChecksum, "a.iso",
       DigestAlgorithm::kBLAKE2b},
      {"escaped BLAKE2b tag in another list", DigestAlgorithm::kSHA256, "\\BLAKE2b (a\\\\b) = " + kBlake2b,
       ListLineKind::kChecksum, "a\\b", DigestAlgorithm::kBLAKE2b},
      {"BLAKE2b digest that starts with B", DigestAlgorithm::kBLAKE2b, kBlake2b + "  BLAKE2b (x)",
       ListLineKind::kChecksum, "BLAKE2b (x)", DigestAlgorithm::kBLAKE2b},
      {"blank", DigestAlgorithm::kMD5, "\r", ListLineKind::kBlank, "", DigestAlgorithm::kMD5},
      {"digest one digit short", DigestAlgorithm::kSHA256, kSha256.substr(1) + "  a", ListLineKind::kMalformed, "",
       DigestAlgorithm::kMD5},
      {"digest of another length than the list's", DigestAlgorithm::kSHA256, kMd5 + "  a", ListLineKind::kMalformed, "",
       DigestAlgorithm::kMD5},
      {"tag digest of another length", DigestAlgorithm::kSHA256, "SHA512 (a) = " + kSha256, ListLineKind::kMalformed,
       "", DigestAlgorithm::kMD5},
      {"a digit that is not hex", DigestAlgorithm::kMD5, std::string(31, 'a') + "g a", ListLineKind::kMalformed, "",
       DigestAlgorithm::kMD5},
      {"no name", DigestAlgorithm::kSHA256, kSha256 + "  ", ListLineKind::kMalformed, "", DigestAlgorithm::kMD5},
      {"no blank", DigestAlgorithm::kSHA256, kSha256, ListLineKind::kMalformed, "", DigestAlgorithm::kMD5},
      {"unknown escape", DigestAlgorithm::kSHA256, "\\" + kSha256 + "  a\\t", ListLineKind::kMalformed, "",
       DigestAlgorithm::kMD5},
      {"escape cut at the end", DigestAlgorithm::kSHA256, "\\" + kSha256 + "  a\\", ListLineKind::kMalformed, "",
       DigestAlgorithm::kMD5},
      {"unknown tag", DigestAlgorithm::kSHA256, "SHA1 (a) = " + kSha256, ListLineKind::kMalformed, "",
       DigestAlgorithm::kMD5},
      {"tag without its end", DigestAlgorithm::kSHA256, "SHA256 (a " + kSha256, ListLineKind::kMalformed, "",
       DigestAlgorithm::kMD5},
      {"prose", DigestAlgorithm::kMD5, "Checksums of release 1.0", ListLineKind::kMalformed, "", DigestAlgorithm::kMD5},
  };
  for (const LineCase& c : cases) {
    ChecksumListReader reader(c.list);
    ListedChecksum read;
    EXPECT_EQ(reader.Read(c.line, &read), c.kind) << c.what;
    if (c.kind != ListLineKind::kChecksum) continue;
    EXPECT_EQ(read.name, c.name) << c.what;
    EXPECT_EQ(read.digest.algorithm, c.algorithm) << c.what;
  }
}

TEST(ChecksumListReaderTest, DigestBytesInOrder) {
  ChecksumListReader reader(DigestAlgorithm::kSHA256);
  ListedChecksum read;
  ASSERT_EQ(reader.Read(kSha256 + "  test", &read), ListLineKind::kChecksum);
  EXPECT_EQ(read.digest, DigestsOfText("test", DigestSet(DigestAlgorithm::kSHA256)).Of(DigestAlgorithm::kSHA256));
}

// The first line tells whether lines carry a mark; the later lines are read the same way, so a
// name that starts with a blank or "*" keeps it.
TEST(ChecksumListReaderTest, FirstLineDecidesTheMark) {
  const auto names = [](const std::string& text) {
    std::vector<std::string> result;
    for (const ListLine& line : ReadChecksumList(text, DigestAlgorithm::kMD5)) {
      result.push_back(line.kind == ListLineKind::kChecksum ? line.checksum.name : "MALFORMED");
    }
    return result;
  };
  EXPECT_EQ(names("\r\n" + kMd5 + " a\r\n" + kMd5 + " *b\r\n" + kMd5 + "  c\r\n"),
            (std::vector<std::string>{"a", "*b", " c"}));
  EXPECT_EQ(names(kMd5 + "  a\n" + kMd5 + " **b\n" + kMd5 + "   c\n" + kMd5 + " d\n"),
            (std::vector<std::string>{"a", "*b", " c", "MALFORMED"}));
}

TEST(ChecksumListReaderTest, LinesNumberedBlankOnesLeftOut) {
  const std::vector<ListLine> lines =
      ReadChecksumList("\r\n" + kMd5 + " a\r\n\r\nnonsense\r\n" + kMd5 + " last", DigestAlgorithm::kMD5);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].number, 2u);
  EXPECT_EQ(lines[1].number, 4u);
  EXPECT_EQ(lines[1].kind, ListLineKind::kMalformed);
  EXPECT_EQ(lines[2].number, 5u);
  EXPECT_EQ(lines[2].checksum.name, "last");
}

}  // namespace
