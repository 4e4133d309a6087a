/*
 * Checks the text form of verified records in memory, without a folder: what WriteVerified writes
 * must come back equal through ParseVerified, damaged lines must be dropped singly, and another
 * first line must refuse the whole text.
 */
#include "vitrine/check/verified_store.h"

#include <gtest/gtest.h>

#include <string>

namespace {

VerifiedRecord Record(std::int64_t verified_ns, std::uint64_t inode, std::string digests) {
  VerifiedRecord record;
  record.verified_ns = verified_ns;
  record.identity.inode = inode;
  // Needs more than 32 bits, so a narrowed size would not read back equal.
  record.identity.size = 1ull << 40;
  record.identity.modified_ns = -5;  // before 1970
  record.identity.changed_ns = 1'700'000'000'123'456'789;
  record.identity.regular = true;
  record.digests = std::move(digests);
  return record;
}

TEST(VerifiedStoreTest, RecordsReadBackAsWrittenAwkwardNamesIncluded) {
  VerifiedRecords records;
  records["plain.iso"] = Record(1, 2, "aa,bb");
  // Holds both a real LF and a backslash followed by "n", which must stay distinct once escaped.
  records["a b\nc\\d\\n"] = Record(1'800'000'000'000'000'000, 3, "cc");
  records[" lead"] = Record(7, 4, "dd");
  const std::string bytes = WriteVerified(records);
  VerifiedRecords read;
  ASSERT_TRUE(ParseVerified(bytes, &read));
  EXPECT_EQ(read, records);
}

TEST(VerifiedStoreTest, DamagedLinesAreLeftOutAndAnotherFormIsRefused) {
  VerifiedRecords records;
  records["kept"] = Record(1, 2, "aa");
  const std::string good = WriteVerified(records);
  // The unterminated line has to come last, or the next one would run into it.
  const std::string damaged = good + "x 2 3 4 5 aa name\n" + "1 2 3 4 5 aa bad\\escape\n" + "1 2 3 4 aa short\n" +
                              "1 2 3 4 5 aa cut-off-without-its-line-end";
  VerifiedRecords read;
  ASSERT_TRUE(ParseVerified(damaged, &read));
  EXPECT_EQ(read, records);
  // `read` still holds "kept" from the parse before, so the emptiness check below shows that a
  // refusal also clears the output.
  EXPECT_FALSE(ParseVerified("vitrine verified 2\n" + good.substr(good.find('\n') + 1), &read));
  EXPECT_TRUE(read.empty());
}

}  // namespace
