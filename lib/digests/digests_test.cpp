/*
 * Checks the digest reader, the worker pool and the cache against real files in a temporary
 * folder. Expected digests come from hashing the same bytes in memory, and the count of files read
 * tells whether a result came from the disk or from the cache. Cache tests chain several runs over
 * one folder, each opening, using, saving and releasing the cache, so what one run saves decides
 * what the next one reads. Several of them must first let the file times age past the granularity,
 * or the cache would refuse its own entries.
 */
#include "lib/digests/digests.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kTestGranularityNs = 1'000'000;  // 1 ms: the tests wait past it

std::string Hex(const TMD5Digest& digest) { return DigestText(digest).str(); }

// Gives each test its own root with two siblings: `listed` for the files and `cache` for the cache
// home, so neither the user's cache nor another test's files come into play.
class DigestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/digests-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_ = root_ + "/listed";
    fs::create_directory(dir_);
    const char* old = std::getenv("XDG_CACHE_HOME");
    // Copied before setenv below, which may invalidate the pointer that getenv returned.
    if (old != nullptr) old_cache_home_ = old;
    had_cache_home_ = old != nullptr;
    setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
    int error = 0;
    folder_ = platform::Folder::Open(dir_, &error);
    ASSERT_EQ(error, 0);
  }
  void TearDown() override {
    // A variable that was unset is unset again, since set-but-empty is a different state for later
    // tests.
    if (had_cache_home_) {
      setenv("XDG_CACHE_HOME", old_cache_home_.c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  // Writes `size` bytes of a fixed random sequence; returns them.
  std::string WriteFile(const std::string& name, std::size_t size, unsigned seed = 1) {
    // The seed includes the size, so the same size and seed give the same bytes whatever the name:
    // two files of 100 bytes are equal, while one of 100 and one of 3000 start from different
    // seeds.
    std::mt19937 random(seed + static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    // The temporary stream is closed at the end of the statement, so the file is complete on
    // return.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
    return bytes;
  }

  // Takes every result of a pool over `names`, in order.
  std::vector<FileDigest> Run(const std::vector<std::string>& names, unsigned threads, DigestCache* cache,
                              std::size_t* files_read = nullptr) {
    DigestPool pool(folder_, names, threads, cache);
    std::vector<FileDigest> results;
    for (std::size_t i = 0; i < pool.Size(); ++i) results.push_back(pool.Take(i));
    // Complete once the last result is taken, because a worker counts its read before it publishes
    // the slot. The pool's destructor then joins the workers before a caller can save the cache.
    if (files_read != nullptr) *files_read = pool.FilesRead();
    return results;
  }

  // One run with the folder's cache, saved at the end, as a program run would do it.
  std::vector<FileDigest> CachedRun(const std::vector<std::string>& names, std::size_t* files_read,
                                    std::int64_t granularity_ns = kTestGranularityNs) {
    // The lock goes with this object on return. Two calls in a row therefore both attach, but a
    // call made while another cache object holds the lock fails the check below.
    std::unique_ptr<DigestCache> cache = DigestCache::Open(dir_, granularity_ns);
    EXPECT_TRUE(cache->IsAttached());
    std::vector<FileDigest> results = Run(names, 4, cache.get(), files_read);
    EXPECT_EQ(cache->Save(folder_), 0);
    return results;
  }

  // 20 ms is well over the 1 ms granularity, so files written before the wait have times old
  // enough for their digests to be trusted.
  static void WaitPastGranularity() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

  std::string CachePath() const { return DigestCache::PathFor(dir_); }

  std::string root_;
  std::string dir_;
  std::string old_cache_home_;
  bool had_cache_home_ = false;
  platform::Folder folder_;
};

TEST_F(DigestsTest, PoolGivesEveryDigestInOrderForAnyThreadCount) {
  // The sizes sit on boundaries. MD5 padding needs 9 bytes in a 64-byte block, so 55 bytes still
  // fit one block and 56 need a second; 131072 is the pool's read buffer, and 3 * 131072 + 1
  // leaves a single byte after three full reads.
  const std::size_t sizes[] = {0, 1, 55, 56, 63, 64, 65, 8191, 8192, 8193, 131071, 131072, 131073, 1 << 20,
                               (1 << 20) + 7, 3 * 131072 + 1};
  std::vector<std::string> names;
  std::vector<std::string> expected;
  for (std::size_t size : sizes) {
    names.push_back("file-" + std::to_string(size));
    expected.push_back(Hex(DigestOfText(WriteFile(names.back(), size))));
  }
  // A known value, so that the reference itself is checked.
  std::ofstream(dir_ + "/abc") << "abc";
  names.push_back("abc");
  expected.push_back("900150983cd24fb0d6963f7d28e17f72");
  // The same file again later in the list.
  names.push_back(names.front());
  expected.push_back(expected.front());

  // One thread makes Take read the files itself; two and eight go through worker threads and
  // slots.
  for (unsigned threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    std::size_t files_read = 0;
    const std::vector<FileDigest> results = Run(names, threads, nullptr, &files_read);
    ASSERT_EQ(results.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(results[i].error, 0) << names[i];
      EXPECT_EQ(Hex(results[i].digest), expected[i]) << names[i];
    }
    // Without a cache the repeated name is opened again, so all 18 entries count as reads, not 17.
    EXPECT_EQ(files_read, names.size());
  }
}

TEST_F(DigestsTest, PoolGivesTheReasonWhereThereIsNoDigest) {
  WriteFile("present", 100);
  WriteFile("vanished", 100);
  fs::create_directory(dir_ + "/folder");
  ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
  WriteFile("locked", 100);
  fs::permissions(dir_ + "/locked", fs::perms::none);
  // Root passes permission checks, so the EACCES expectation holds only for other users.
  const bool root_reads_anything = geteuid() == 0;

  // A file whose size says nothing of its content, as one that grows while it is read.
  const std::vector<std::string> names = {"present", "missing", "vanished", "folder", "fifo", "locked",
                                          "/proc/self/status"};
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    // The order of the thread counts matters: the one-thread pass must still find this file, the
    // four-thread pass must not.
    if (threads == 4) fs::remove(dir_ + "/vanished");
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
    // The proc file reports size 0 but yields bytes, so the total read differs from the size at
    // the open.
    EXPECT_EQ(results[6].error, kFileSizeChanged);
  }
}

TEST_F(DigestsTest, ReadErrorPartWayLeavesTheFileWithoutDigest) {
  const std::string bytes = WriteFile("big.bin", 3 << 20);
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    // Set before the pool exists, since workers may start reading in its constructor. At 3 MiB the
    // file needs at least 24 reads of 128 KiB, which leaves plenty unread after an early failure.
    platform::FailReadForTest(2, EIO);
    EXPECT_EQ(Run({"big.bin"}, threads, nullptr)[0].error, EIO);
    // The failure came once: the next read of the file is whole.
    const FileDigest again = Run({"big.bin"}, threads, nullptr)[0];
    EXPECT_EQ(again.error, 0);
    EXPECT_EQ(Hex(again.digest), Hex(DigestOfText(bytes)));
  }
}

TEST(DigestReasonText, SaysWhatHappened) {
  EXPECT_EQ(DigestReasonText(kFileSizeChanged), "its size changed while it was read");
  EXPECT_EQ(DigestReasonText(kFileChangedWhileRead), "it changed while it was read");
  EXPECT_EQ(DigestReasonText(EACCES), "Permission denied");
  EXPECT_EQ(DigestReasonText(EIO), "Input/output error");
}

// A refused Take consumes nothing: after Take(1) fails, index 0 is still next. Once 0 is taken a
// repeat is refused, and so is index 2, past the end.
TEST_F(DigestsTest, ResultsAreTakenInOrderOnly) {
  WriteFile("a", 10);
  WriteFile("b", 10);
  DigestPool pool(folder_, {"a", "b"}, 2);
  EXPECT_EQ(pool.Take(1).error, EINVAL);
  EXPECT_EQ(pool.Take(0).error, 0);
  EXPECT_EQ(pool.Take(0).error, EINVAL);
  EXPECT_EQ(pool.Take(1).error, 0);
  EXPECT_EQ(pool.Take(2).error, EINVAL);
}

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
         // Lets the clock move on, so the rewrite gets a last-write time different from the one
         // seen at the open.
         std::this_thread::sleep_for(std::chrono::milliseconds(20));
         // Opening for both input and output does not truncate: three bytes are overwritten and
         // the size stays 5000, leaving only the time to give the change away.
         std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "XYZ";
       },
       kFileChangedWhileRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Writing afresh truncates the file, so the second case starts at 5000 bytes again and not at
    // the 5004 left by the first.
    const std::string bytes = WriteFile("changing", 5000);
    platform::FileIdentity at_open;
    int error = 0;
    platform::File file = folder_.OpenRead("changing", &at_open, &error);
    ASSERT_TRUE(file.IsOpen());
    // Changing the file between the open and the read makes the race certain instead of a matter
    // of timing.
    c.change(dir_ + "/changing");
    std::vector<std::uint8_t> buffer(4096);
    EXPECT_EQ(ReadDigest(file, at_open, buffer).error, c.reason);
  }
  // Unchanged, the same read gives the digest.
  const std::string bytes = WriteFile("steady", 5000);
  platform::FileIdentity at_open;
  int error = 0;
  platform::File file = folder_.OpenRead("steady", &at_open, &error);
  std::vector<std::uint8_t> buffer(4096);
  const FileDigest result = ReadDigest(file, at_open, buffer);
  EXPECT_EQ(result.error, 0);
  EXPECT_EQ(Hex(result.digest), Hex(DigestOfText(bytes)));
}

TEST_F(DigestsTest, CacheAnswersForUnchangedFilesOnly) {
  std::vector<std::string> names;
  for (std::size_t size : {0, 10, 70000}) {
    names.push_back("file-" + std::to_string(size));
    WriteFile(names.back(), size);
  }
  WaitPastGranularity();
  std::size_t files_read = 0;
  const std::vector<FileDigest> first = CachedRun(names, &files_read);
  EXPECT_EQ(files_read, names.size());
  ASSERT_FALSE(CachePath().empty());
  EXPECT_EQ(CachePath().rfind(root_ + "/cache/vitrine/", 0), 0u);

  struct stat before;
  ASSERT_EQ(stat(CachePath().c_str(), &before), 0);
  const std::vector<FileDigest> second = CachedRun(names, &files_read);
  EXPECT_EQ(files_read, 0u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(second[i].error, 0);
    EXPECT_EQ(Hex(second[i].digest), Hex(first[i].digest));
  }
  // Nothing changed, so the cache was not written again.
  struct stat after;
  ASSERT_EQ(stat(CachePath().c_str(), &after), 0);
  // Save renames a new file over the old one, so an unchanged inode number shows that no save took
  // place.
  EXPECT_EQ(after.st_ino, before.st_ino);

  // Rewritten in place with the same size, its last-write time put back as `touch -r` does: only
  // the status-change time tells.
  const std::string path = dir_ + "/" + names[2];
  struct stat old;
  ASSERT_EQ(stat(path.c_str(), &old), 0);
  std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "changed";
  const struct timespec times[2] = {old.st_atim, old.st_mtim};
  // This restores the access and last-write times, but the call itself moves the status-change
  // time, which cannot be set this way.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  WaitPastGranularity();
  const std::vector<FileDigest> third = CachedRun(names, &files_read);
  EXPECT_EQ(files_read, 1u);
  std::ifstream in(path, std::ios::binary);
  const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Hex(third[2].digest), Hex(DigestOfText(now)));
  EXPECT_NE(Hex(third[2].digest), Hex(first[2].digest));
}

TEST_F(DigestsTest, CacheDoesNotTrustADigestTakenRightAfterAChange) {
  WriteFile("fresh", 100);
  std::size_t files_read = 0;
  // With two seconds of granularity, a file written 10 ms before its digest is taken is far too
  // young: its time is later than the digest's moment minus 2 s, so the second run reads it again.
  CachedRun({"fresh"}, &files_read, DigestCache::kDefaultGranularityNs);
  CachedRun({"fresh"}, &files_read, DigestCache::kDefaultGranularityNs);
  EXPECT_EQ(files_read, 1u);
}

TEST_F(DigestsTest, CacheDropsTheEntriesOfFilesThatAreGone) {
  WriteFile("staying", 100);
  WriteFile("unlisted-but-there", 100);
  WriteFile("vanishing-file", 100);
  WaitPastGranularity();
  std::size_t files_read = 0;
  CachedRun({"staying", "unlisted-but-there", "vanishing-file"}, &files_read);
  fs::remove(dir_ + "/vanishing-file");
  // Asks for one file only. Save looks up the other two itself: the unlisted one still has its
  // identity and is kept, while the missing one forces a rewrite without it.
  CachedRun({"staying"}, &files_read);
  EXPECT_EQ(files_read, 0u);

  std::ifstream in(CachePath(), std::ios::binary);
  const std::string cache((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Names are stored as plain bytes in the cache, so a text search is enough to find a leftover
  // record.
  EXPECT_EQ(cache.find("vanishing-file"), std::string::npos);
  // An entry not asked for in a run stays while its file does.
  CachedRun({"unlisted-but-there"}, &files_read);
  EXPECT_EQ(files_read, 0u);
}

TEST_F(DigestsTest, DamagedOrForeignCacheIsIgnored) {
  WriteFile("a", 100);
  WriteFile("b", 3000);
  WaitPastGranularity();
  std::size_t files_read = 0;
  const std::vector<FileDigest> good = CachedRun({"a", "b"}, &files_read);
  std::ifstream in(CachePath(), std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();

  // The content with its closing checksum made right again, so that only the change itself tells.
  auto resealed = [](std::string content) {
    content.resize(content.size() - 16);
    const TMD5Digest sum = DigestOfText(content);
    return content + std::string(reinterpret_cast<const char*>(sum.data()), sum.size());
  };
  std::string flipped_digest = saved;
  // The last 16 bytes are the checksum and the 3 before them the name `b` and its length, so 30
  // from the end falls inside the digest of `b`. The checksum is left as it was and no longer
  // matches.
  flipped_digest[flipped_digest.size() - 30] ^= 1;
  std::string other_version = saved;
  // Byte 8 follows the 8-byte magic and is the low byte of the little-endian version, so version 1
  // becomes 2.
  other_version[8] = 2;
  std::string other_folder = saved;
  other_folder[20] ^= 1;  // the first bytes of the folder path
  struct Case {
    const char* what;
    std::string content;
  };
  // Each case stops Load at a different check or for a different reason. The empty file is below
  // the 36-byte minimum; the "not ours" text is 49 bytes and has the right magic, so it gets as
  // far as the version.
  const Case cases[] = {
      {"a flipped bit", flipped_digest},
      {"cut short", saved.substr(0, saved.size() / 2)},
      {"empty", ""},
      {"not ours", "VTDIGEST but something else entirely, long enough"},
      {"another version", resealed(other_version)},
      {"another folder's cache", resealed(other_folder)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(CachePath(), std::ios::binary | std::ios::trunc) << c.content;
    const std::vector<FileDigest> again = CachedRun({"a", "b"}, &files_read);
    // One bad byte discards every entry, not just the damaged one, so both files are read.
    EXPECT_EQ(files_read, 2u);
    EXPECT_EQ(Hex(again[1].digest), Hex(good[1].digest));
    // The damaged file was replaced by a sound one.
    CachedRun({"a", "b"}, &files_read);
    EXPECT_EQ(files_read, 0u);
  }
}

TEST_F(DigestsTest, ASecondRunNeitherReadsNorWritesALockedCache) {
  WriteFile("a", 100);
  WaitPastGranularity();
  std::size_t files_read = 0;
  CachedRun({"a"}, &files_read);

  std::unique_ptr<DigestCache> holder = DigestCache::Open(dir_, kTestGranularityNs);
  ASSERT_TRUE(holder->IsAttached());
  std::unique_ptr<DigestCache> other = DigestCache::Open(dir_, kTestGranularityNs);
  EXPECT_FALSE(other->IsAttached());
  // A detached cache has no loaded records to find and ignores what is recorded, so the file is
  // read although a valid entry exists on disk.
  Run({"a"}, 2, other.get(), &files_read);
  EXPECT_EQ(files_read, 1u);
  EXPECT_EQ(other->Save(folder_), 0);
  // The lock must be free before the next run, which expects to attach. That run reading nothing
  // shows the first run's entry survived.
  holder.reset();
  other.reset();
  CachedRun({"a"}, &files_read);
  EXPECT_EQ(files_read, 0u);
}

}  // namespace
