#include "lib/digests/checked_read.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/digests/test_folder.h"
#include "lib/platform/faulty_file_system.h"

namespace {

constexpr DigestSet kMD5(DigestAlgorithm::kMD5);

std::string Hex(const DigestValues& digests) { return DigestText(digests.Of(DigestAlgorithm::kMD5)).str(); }

// An entry shaped like the table's that keeps the count and an FNV-1a hash of the bytes it is
// fed: the test can say what it must be for any bytes, so the read is seen to give every entry
// each byte once, in order.
struct Tally {
  std::uint64_t count;
  std::uint64_t hash;
};

// Valid only after the entry's start function has built a Tally in the context's storage.
Tally& TallyOf(DigestContext& context) { return *reinterpret_cast<Tally*>(context.storage.data()); }

Tally TallyOfText(std::string_view text) {
  Tally tally{0, 1469598103934665603ull};
  // The cast matters where char is signed: a byte such as 0xFF would otherwise be widened to a
  // negative number and change all the upper bits of the hash. The start value and multiplier must
  // stay the same as in kTallyFunctions.
  for (char c : text) tally.hash = (tally.hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ull;
  tally.count = text.size();
  return tally;
}

const DigestFunctions kTallyFunctions = {
    DigestAlgorithm::kMD5,
    "tally",
    "TALLY",
    0,
    sizeof(Tally),
    [](DigestContext& context) {
      new (context.storage.data()) Tally{0, 1469598103934665603ull};
    },
    [](DigestContext& context, const std::uint8_t* bytes, std::size_t length) {
      Tally& tally = TallyOf(context);
      for (std::size_t i = 0; i < length; ++i) tally.hash = (tally.hash ^ bytes[i]) * 1099511628211ull;
      tally.count += length;
    },
    [](DigestContext& context, std::uint8_t* digest) { std::memcpy(digest, &TallyOf(context), sizeof(Tally)); },
};

Tally TallyIn(const Digest& digest) {
  Tally tally;
  // Copied out rather than cast, since a digest's bytes need not be aligned for 64-bit numbers.
  std::memcpy(&tally, digest.bytes.data(), sizeof tally);
  return tally;
}

TEST_F(DigestsTest, OneReadFeedsEveryEntryEachByteOnce) {
  // Sizes around the buffer's, so that short last steps and exact fits both come up, and around
  // the size from which the file is read ahead, in blocks of the reader's own.
  constexpr std::size_t kAhead = kReadAheadFrom;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4095}, std::size_t{4096}, std::size_t{4097},
                           std::size_t{3 * 4096 + 5}, kAhead - 1, kAhead, kAhead + 4 * 256 * 1024 + 7}) {
    SCOPED_TRACE(size);
    const std::string bytes = WriteFile("file", size);
    platform::FileIdentity at_open;
    int error = 0;
    platform::File file = folder_.OpenRead("file", &at_open, &error);
    ASSERT_TRUE(file.IsOpen());
    const DigestFunctions* functions[] = {&FunctionsOf(DigestAlgorithm::kMD5), &kTallyFunctions,
                                          &FunctionsOf(DigestAlgorithm::kMD5)};
    std::vector<Digest> digests(3);
    std::vector<std::uint8_t> buffer(4096);
    ASSERT_EQ(ReadDigestsInto(file, at_open, functions, buffer, digests), 0);
    const std::string md5 = DigestText(DigestOfText(bytes)).str();
    EXPECT_EQ(DigestText(digests[0]).str(), md5);
    EXPECT_EQ(DigestText(digests[2]).str(), md5);
    const Tally tally = TallyIn(digests[1]);
    EXPECT_EQ(tally.count, size);
    EXPECT_EQ(tally.hash, TallyOfText(bytes).hash);
  }
}

TEST_F(DigestsTest, ReadTakesNoMoreEntriesThanItCanFeed) {
  WriteFile("file", 10);
  platform::FileIdentity at_open;
  int error = 0;
  platform::File file = folder_.OpenRead("file", &at_open, &error);
  // Nine entries where eight are allowed. The digests have the same length, so only the limit can
  // be the cause of EINVAL.
  std::vector<const DigestFunctions*> functions(kMaxDigestsPerRead + 1, &kTallyFunctions);
  std::vector<Digest> digests(functions.size());
  std::vector<std::uint8_t> buffer(4096);
  EXPECT_EQ(ReadDigestsInto(file, at_open, functions, buffer, digests), EINVAL);
  // Nothing was read: the whole file is still there for a read that may go ahead.
  functions.resize(1);
  // Both must shrink together, as different lengths are refused too.
  digests.resize(1);
  EXPECT_EQ(ReadDigestsInto(file, at_open, functions, buffer, digests), 0);
  EXPECT_EQ(TallyIn(digests[0]).count, 10u);
}

TEST_F(DigestsTest, ReadGivesTheDigestsOfTheAlgorithmsAskedFor) {
  const std::string bytes = WriteFile("file", 5000);
  platform::FileIdentity at_open;
  int error = 0;
  platform::File file = folder_.OpenRead("file", &at_open, &error);
  std::vector<std::uint8_t> buffer(4096);
  const FileDigest result = ReadDigests(file, at_open, kMD5, buffer);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(result.digests, DigestsOfText(bytes, kMD5));
  // The result must hold MD5 and nothing else: an algorithm that was not asked for is left out.
  EXPECT_EQ(result.digests.Algorithms(), kMD5);
}

// The digest a peer tool prints for the file, its first word.
std::string PeerDigest(const std::string& tool, const std::string& path) {
  FILE* pipe = popen((tool + " '" + path + "'").c_str(), "r");
  if (pipe == nullptr) return "";
  // SHA-512 takes 128 hex digits, which fit easily. A long path may be cut off, but only the text
  // before the first space is used.
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  // A tool that is not installed prints nothing to the pipe. The empty text then matches no
  // digest, and the comparison fails instead of passing unnoticed.
  if (!got) return "";
  const std::string text = line;
  return text.substr(0, text.find(' '));
}

TEST_F(DigestsTest, OneReadGivesWhatThePeerToolsGiveForEveryAlgorithm) {
  const DigestSet all =
      kMD5.With(DigestAlgorithm::kSHA256).With(DigestAlgorithm::kSHA512).With(DigestAlgorithm::kBLAKE2b);
  // Empty, and many buffers with a short last one.
  for (std::size_t size : {0, 5 * 4096 + 100}) {
    SCOPED_TRACE(size);
    WriteFile("file", size);
    platform::FileIdentity at_open;
    int error = 0;
    platform::File file = folder_.OpenRead("file", &at_open, &error);
    ASSERT_TRUE(file.IsOpen());
    std::vector<std::uint8_t> buffer(4096);
    const FileDigest result = ReadDigests(file, at_open, all, buffer);
    ASSERT_EQ(result.error, 0);
    EXPECT_EQ(result.digests.Algorithms(), all);
    const std::string path = listed_ + "/file";
    EXPECT_EQ(DigestText(result.digests.Of(DigestAlgorithm::kMD5)), PeerDigest("md5sum", path));
    EXPECT_EQ(DigestText(result.digests.Of(DigestAlgorithm::kSHA256)), PeerDigest("sha256sum", path));
    EXPECT_EQ(DigestText(result.digests.Of(DigestAlgorithm::kSHA512)), PeerDigest("sha512sum", path));
    EXPECT_EQ(DigestText(result.digests.Of(DigestAlgorithm::kBLAKE2b)), PeerDigest("b2sum", path));
  }
}

// The change is made between the open and the read. To the check this is the same as a change
// during the read, since it compares with the identity from the open, and the result does not
// depend on timing between threads.
TEST_F(DigestsTest, FileChangedWhileReadHasNoDigest) {
  struct Case {
    const char* what;
    void (*change)(const std::string& path);
    int reason;
  };
  const Case cases[] = {
      {"grew", [](const std::string& path) { std::ofstream(path, std::ios::app) << "more"; }, kFileSizeChanged},
      {"rewritten in place, same size",
       [](const std::string& path) {
         // File times can advance in coarse ticks. Without the pause the rewrite could get the
         // same last-write time as the file had at the open, and with its size still 5000 nothing
         // would tell.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "XYZ";
       },
       kFileChangedWhileRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = WriteFile("changing", 5000);
    platform::FileIdentity at_open;
    int error = 0;
    platform::File file = folder_.OpenRead("changing", &at_open, &error);
    ASSERT_TRUE(file.IsOpen());
    c.change(listed_ + "/changing");
    std::vector<std::uint8_t> buffer(4096);
    EXPECT_EQ(ReadDigests(file, at_open, kMD5, buffer).error, c.reason);
  }
  // Unchanged, the same read gives the digest.
  const std::string bytes = WriteFile("steady", 5000);
  platform::FileIdentity at_open;
  int error = 0;
  platform::File file = folder_.OpenRead("steady", &at_open, &error);
  std::vector<std::uint8_t> buffer(4096);
  const FileDigest result = ReadDigests(file, at_open, kMD5, buffer);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(Hex(result.digests), DigestText(DigestOfText(bytes)).str());
}

// A file read ahead on a thread of its own ends as one read in turn: at a failed read with its
// error, and as a change when it grew after the open.
TEST_F(DigestsTest, AFileReadAheadEndsAtAFailedReadOrAChange) {
  const std::size_t size = kReadAheadFrom + 12345;
  for (unsigned failing : {1u, 2u, 9u, 64u}) {
    SCOPED_TRACE(failing);
    WriteFile("big", size);
    platform::FileIdentity at_open;
    int error = 0;
    platform::File file = folder_.OpenRead("big", &at_open, &error);
    ASSERT_TRUE(file.IsOpen());
    platform::testing::FaultyFileSystem faults;
    faults.FailRead(failing, EIO);
    std::vector<std::uint8_t> buffer(4096);
    EXPECT_EQ(ReadDigests(file, at_open, kMD5, buffer).error, EIO);
  }
  WriteFile("big", size);
  platform::FileIdentity at_open;
  int error = 0;
  platform::File file = folder_.OpenRead("big", &at_open, &error);
  std::ofstream(listed_ + "/big", std::ios::app) << "more";
  std::vector<std::uint8_t> buffer(4096);
  EXPECT_EQ(ReadDigests(file, at_open, kMD5, buffer).error, kFileSizeChanged);
}

// A caller that looked at the file before it opened it holds the read to that look: another file
// put in its place in between, of the same size and time, is no read of the file looked at.
TEST_F(DigestsTest, AnotherFileInThePlaceOfTheOneLookedAtIsAChange) {
  WriteFile("looked", 5000);
  platform::FileIdentity looked;
  ASSERT_EQ(folder_.Identify("looked", &looked), 0);
  WriteFile("other", 5000);
  const std::filesystem::path path = std::filesystem::path(listed_) / "looked";
  std::filesystem::last_write_time(std::filesystem::path(listed_) / "other", std::filesystem::last_write_time(path));
  std::filesystem::rename(std::filesystem::path(listed_) / "other", path);
  int error = 0;
  platform::File file = folder_.OpenRead("looked", nullptr, &error);
  ASSERT_TRUE(file.IsOpen());
  std::vector<std::uint8_t> buffer(4096);
  platform::FileIdentity after;
  EXPECT_EQ(ReadDigests(file, looked, kMD5, buffer, &after).error, kFileChangedWhileRead);
  EXPECT_NE(after.inode, looked.inode);
}

TEST(DigestReasonText, SaysWhatHappened) {
  EXPECT_EQ(DigestReasonText(kFileSizeChanged), "its size changed while it was read");
  EXPECT_EQ(DigestReasonText(kFileChangedWhileRead), "it changed while it was read");
  // Positive codes are errno values and get the system's own wording; the two negative ones above
  // have texts of their own.
  EXPECT_EQ(DigestReasonText(EACCES), "Permission denied");
  EXPECT_EQ(DigestReasonText(EIO), "Input/output error");
}

}  // namespace
