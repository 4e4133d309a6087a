/*
 * Checks that a pool hands out its results in the order of its names, with the right digest or
 * error for each, whatever the number of threads. The file tests build their entries in the
 * fixture's scratch folder, and several run the same names with one thread, where Take reads the
 * file itself, and with more, where workers read ahead. Expected digests are taken from the bytes
 * in memory, not from a second read. The last test needs no files and checks how a thread setting
 * is clipped.
 */
#include "lib/digests/pool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/concurrency/held_events.h"
#include "lib/digests/test_folder.h"
#include "lib/platform/faulty_file_system.h"

namespace {

namespace fs = std::filesystem;

TEST_F(DigestsTest, PoolGivesEveryDigestInOrderForAnyThreadCount) {
  // MD5 pads with at least 9 bytes to blocks of 64, so 55 bytes still fit one block (55 + 9 = 64)
  // and 56 need a second. 64, 8192 and 131072 are each tried with one byte less and one more.
  const std::size_t sizes[] = {
      0, 1, 55, 56, 63, 64, 65, 8191, 8192, 8193, 131071, 131072, 131073, 1 << 20, (1 << 20) + 7, 3 * 131072 + 1};
  std::vector<std::string> names;
  std::vector<std::string> expected;
  for (std::size_t size : sizes) {
    names.push_back("file-" + std::to_string(size));
    expected.push_back(Hex(DigestOfText(WriteFile(names.back(), size))));
  }
  // A known value, so that the reference itself is checked.
  std::ofstream(listed_ + "/abc") << "abc";
  names.push_back("abc");
  expected.push_back("900150983cd24fb0d6963f7d28e17f72");
  // The same file again later in the list.
  names.push_back(names.front());
  expected.push_back(expected.front());

  for (unsigned threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    std::size_t files_read = 0;
    const std::vector<FileDigest> results = Run(names, threads, nullptr, &files_read);
    ASSERT_EQ(results.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(results[i].error, 0) << names[i];
      EXPECT_EQ(Hex(results[i]), expected[i]) << names[i];
    }
    // Without a cache each entry is read, a repeated name too: 16 sizes, "abc" and the second
    // "file-0" give 18 reads.
    EXPECT_EQ(files_read, names.size());
  }
}

TEST_F(DigestsTest, PoolGivesTheReasonWhereThereIsNoDigest) {
  WriteFile("present", 100);
  WriteFile("vanished", 100);
  fs::create_directory(listed_ + "/folder");
  ASSERT_EQ(mkfifo((listed_ + "/fifo").c_str(), 0600), 0);
  WriteFile("locked", 100);
  fs::permissions(listed_ + "/locked", fs::perms::none);
  // Permission bits do not stop root, so EACCES can be expected only for another user.
  const bool root_reads_anything = geteuid() == 0;

  // A file whose size says nothing of its content, as one that grows while it is read.
  const std::vector<std::string> names = {"present", "missing", "vanished",         "folder",
                                          "fifo",    "locked",  "/proc/self/status"};
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    // The round with one thread has already read the file, so the same entry gives 0 there and
    // ENOENT here.
    if (threads == 4) fs::remove(listed_ + "/vanished");
    // A FIFO without a writer must not hang the run.
    const std::vector<FileDigest> results = Run(names, threads, nullptr);
    EXPECT_EQ(results[0].error, 0);
    EXPECT_EQ(results[1].error, ENOENT);
    EXPECT_EQ(results[2].error, threads == 4 ? ENOENT : 0);
    EXPECT_EQ(results[3].error, EISDIR);
    EXPECT_EQ(results[4].error, EINVAL);
    if (!root_reads_anything) {
      EXPECT_EQ(results[5].error, EACCES);
    }
    EXPECT_EQ(results[6].error, kFileSizeChanged);
  }
}

TEST_F(DigestsTest, ReadErrorPartWayLeavesTheFileWithoutDigest) {
  const std::string bytes = WriteFile("big.bin", 3 << 20);
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    // Made anew in each round, since the failure comes once and each thread count must meet it.
    platform::testing::FaultyFileSystem faults;
    faults.FailRead(2, EIO);
    EXPECT_EQ(Run({"big.bin"}, threads, nullptr)[0].error, EIO);
    // The failure came once: the next read of the file is whole.
    const FileDigest again = Run({"big.bin"}, threads, nullptr)[0];
    EXPECT_EQ(again.error, 0);
    EXPECT_EQ(Hex(again), Hex(DigestOfText(bytes)));
  }
}

TEST_F(DigestsTest, TakerNeverTakesTheResultOfAnEarlierLapOfTheWindow) {
  // Far more files than two threads' window holds, each of its own bytes.
  std::vector<std::string> names;
  std::vector<std::string> expected;
  for (int i = 0; i < 1000; ++i) {
    names.push_back("file-" + std::to_string(i));
    std::ofstream(listed_ + "/" + names.back()) << names.back();
    expected.push_back(Hex(DigestOfText(names.back())));
  }
  // Declared outside the block so that it outlives the pool, which is given a pointer to it.
  concurrency::testing::HoldEachItemUntilAwaited events;
  {
    DigestPool pool(folder_, names, kMD5, 2, nullptr, &events);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const FileDigest result = pool.Take(i);
      // A result left from an earlier lap would carry another file's digest and so differ from
      // expected[i].
      if (result.error != 0 || Hex(result) != expected[i]) ++wrong;
    }
    // Must come before the block ends, so that no worker is still held when the pool is destroyed.
    events.ReleaseAll();
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(DigestsTest, ResultsAreTakenInOrderOnly) {
  WriteFile("a", 10);
  WriteFile("b", 10);
  DigestPool pool(folder_, {"a", "b"}, kMD5, 2);
  // A refused Take does not count as taken: after this one index 0 is still due. Once 0 is taken,
  // asking for it again is refused and 1 is due; after both, 2 lies past the end.
  EXPECT_EQ(pool.Take(1).error, EINVAL);
  EXPECT_EQ(pool.Take(0).error, 0);
  EXPECT_EQ(pool.Take(0).error, EINVAL);
  EXPECT_EQ(pool.Take(1).error, 0);
  EXPECT_EQ(pool.Take(2).error, EINVAL);
}

}  // namespace

TEST(DigestThreadsTest, SettingIsClippedToASaneRange) {
  const struct {
    std::int32_t requested;
    unsigned threads;
  } cases[] = {
      {0, DefaultDigestThreads()}, {-3, DefaultDigestThreads()},     {1, 1}, {7, 7}, {1024, kMostDigestThreads},
      {1025, kMostDigestThreads},  {2147483647, kMostDigestThreads},
  };
  for (const auto& c : cases) EXPECT_EQ(DigestThreadsFor(c.requested), c.threads) << c.requested;
}
