/*
 * Checks the description rule on names, options and checksums alone, without touching a file. Each
 * row of a table goes through ChecksumCounts and then DescriptionRule, and the loop compares the
 * answer, the kind and the text with what the row expects. Several rows meet more than one
 * condition at once, so they pin the order in which the rule tests them. A second test covers
 * names of 300 bytes and more.
 */
#include "describe/description_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// clang-format off: the cases below are tables laid out by hand, a case a line.

namespace {

constexpr char kDigest[] = "0cc175b9c0f1b6a831c399e269772661";

Options With(bool md5, bool batch, bool dir) {
  Options options;
  if (md5) options.checksums = DigestSet(DigestAlgorithm::kMD5);
  options.batch = batch;
  options.dir = dir;
  return options;
}

TEST(DescriptionRuleTest, EveryBranch) {
  using Kind = Decision::Kind;
  const Checksum read{kDigest, ""};
  // Also given to rows where no checksum counts: a rule that looked at it there would answer
  // kNoChecksum and fail the row.
  const Checksum failed{"", "it changed while it was read"};
  struct Case {
    const char* label;
    std::string name;
    Options options;
    Checksum checksum;
    bool counts;  // ChecksumCounts
    Kind kind;
    std::string text;
  };
  // A checksum of {} has no failure text, so the rule would take it as read and start the
  // description with a lone blank. The rows that use it therefore leave md5 off.
  const std::vector<Case> cases = {
      {"a name descript.ion cannot hold", "say\" hi", With(true, true, true), read, false, Kind::kNotStorable,
       "descript.ion cannot hold the name"},
      {"a line end in the name",
       "two\nlines",
       With(false, false, false),
       {},
       false,
       Kind::kNotStorable,
       "descript.ion cannot hold the name"},
      {"-dir gives the folder's name", "a.txt", With(false, false, true), {}, false, Kind::kStore, "site"},
      {"-dir wins over a default", "FILE_ID.DIZ", With(false, true, true), {}, false, Kind::kStore, "site"},
      {"-dir wins over the checksum", "a.zip", With(true, true, true), failed, false, Kind::kStore, "site"},
      {"FILE_ID.DIZ in any case",
       "file_id.diz",
       With(false, true, false),
       {},
       false,
       Kind::kStore,
       "Description of files/package inside archive"},
      {"a default is never asked for",
       "Proofer.Txt",
       With(false, false, false),
       {},
       false,
       Kind::kStore,
       "Checksum file, run Proofer to verify contents!"},
      {"a default has no checksum", "FILE_ID.DIZ", With(true, true, false), failed, false, Kind::kStore,
       "Description of files/package inside archive"},
      {"-batch -md5 stores the checksum start", "a.zip", With(true, true, false), read, true, Kind::kStore,
       std::string(kDigest) + " "},
      {"-batch -md5, checksum failed", "a.zip", With(true, true, false), failed, true, Kind::kNoChecksum,
       "no checksum, it changed while it was read"},
      {"asking, checksum failed: nothing asked", "a.zip", With(true, false, false), failed, true, Kind::kNoChecksum,
       "no checksum, it changed while it was read"},
      {"asking -md5: the checksum starts the pre-fill", "a.zip", With(true, false, false), read, true, Kind::kAsk,
       std::string(kDigest) + " "},
      {"asking: the stored text alone", "a.txt", With(false, false, false), {}, false, Kind::kAsk, ""},
      {"-batch alone stores nothing", "a.txt", With(false, true, false), {}, false, Kind::kStore, ""},
      {"descript.ion has no checksum under -batch -md5", "descript.ion", With(true, true, false), failed, false,
       Kind::kStore, ""},
      {"DESCRIPT.ION asked for without checksum", "DESCRIPT.ION", With(true, false, false), failed, false, Kind::kAsk,
       ""},
  };
  for (const Case& c : cases) {
    // The expectations below do not stop the loop, so the label tells which row failed.
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ChecksumCounts(c.name, c.options), c.counts);
    // The folder name is the same for every row, so "site" may come out only where dir is set and
    // the name can be held.
    const Decision decision = DescriptionRule(c.name, c.options, "site", c.checksum);
    EXPECT_EQ(decision.kind, c.kind);
    EXPECT_EQ(decision.text, c.text);
  }
}

// A name longer than a bounded text is judged whole, never as its first 255 bytes.
TEST(DescriptionRuleTest, LongNameIsNotCut) {
  // The double quote is at index 300 and the blank right behind it. Cut to 255 bytes, the name
  // would be all n and pass as storable.
  const std::string name = std::string(300, 'n') + "\" x";
  EXPECT_EQ(DescriptionRule(name, With(false, true, false), "site", {}).kind, Decision::Kind::kNotStorable);
  EXPECT_TRUE(ChecksumCounts(std::string(300, 'n'), With(true, true, false)));
}

}  // namespace
// clang-format on
