/*
 * Checks the digest cache mainly by counting the files a run had to read: 0 means that the cache
 * answered, a higher count that records were missing, stale or not believed. A typical test writes
 * files, waits past the granularity, fills the cache with one run, changes something and counts
 * again. The wait matters: a digest taken too soon after a change is not kept, and the next run
 * would read the file once more. Some tests open the cache and the pool themselves, to see the
 * notes, the lock or the number of workers.
 */
#include "lib/digests/cache.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/digests/test_folder.h"

namespace {

namespace fs = std::filesystem;

// The first run fills the cache, the second is answered from it, and the third must notice a
// change that neither the size nor the last-write time shows.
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
  // rfind from position 0 can match at the start alone, so 0 means that the path begins with this
  // folder.
  EXPECT_EQ(CachePath().rfind(dir_ + "/cache/vitrine/", 0), 0u);

  struct stat before;
  ASSERT_EQ(stat(CachePath().c_str(), &before), 0);
  const std::vector<FileDigest> second = CachedRun(names, &files_read);
  EXPECT_EQ(files_read, 0u);
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(second[i].error, 0);
    EXPECT_EQ(Hex(second[i]), Hex(first[i]));
  }
  // Nothing changed, so the cache was not written again.
  struct stat after;
  ASSERT_EQ(stat(CachePath().c_str(), &after), 0);
  // The same inode number means that no new file was put in the cache's place.
  EXPECT_EQ(after.st_ino, before.st_ino);

  // Rewritten in place with the same size, its last-write time put back as `touch -r` does: only
  // the status-change time tells.
  const std::string path = listed_ + "/" + names[2];
  struct stat old;
  ASSERT_EQ(stat(path.c_str(), &old), 0);
  // Opened for reading and writing, the file is not truncated: 7 of its 70000 bytes are written
  // over and its size stays. The temporary stream closes at the end of the statement, so the bytes
  // are out before the times are put back.
  std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "changed";
  const struct timespec times[2] = {old.st_atim, old.st_mtim};
  // utimensat sets the access and last-write times. The status-change time cannot be set this way
  // and moves to the present.
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  WaitPastGranularity();
  const std::vector<FileDigest> third = CachedRun(names, &files_read);
  EXPECT_EQ(files_read, 1u);
  std::ifstream in(path, std::ios::binary);
  const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Hex(third[2]), Hex(DigestOfText(now)));
  EXPECT_NE(Hex(third[2]), Hex(first[2]));
}

TEST_F(DigestsTest, EveryOneOfManyNamesIsFoundAndNoOtherName) {
  // Enough names that many share a slot of the cache's table, names that differ in one byte
  // among them; asked for in an order other than the cache's.
  std::vector<std::string> names;
  // 7919 and 600 have no common factor, so the numbers 0 to 599 come once each in a scattered
  // order: 0, 119, 238 and so on.
  for (int i = 0; i < 600; ++i) names.push_back("n" + std::to_string(i * 7919 % 600));
  for (const std::string& name : names) WriteFile(name, name.size());
  WaitPastGranularity();
  std::size_t files_read = 0;
  CachedRun(names, &files_read);
  EXPECT_EQ(files_read, names.size());
  CachedRun(names, &files_read);
  EXPECT_EQ(files_read, 0u);
  // Names the cache does not hold: near ones, a longer and a shorter one.
  const std::vector<std::string> others = {"n600", "n1x", "n10 ", "n"};
  for (const std::string& name : others) WriteFile(name, 3);
  WaitPastGranularity();
  std::vector<std::string> mixed = names;
  // In the middle, so that held names are asked for both before and after the misses. Of the 604
  // files, 4 are read.
  mixed.insert(mixed.begin() + 300, others.begin(), others.end());
  CachedRun(mixed, &files_read);
  EXPECT_EQ(files_read, others.size());
}

// As long as the cache can answer, Take needs no worker. The first file it cannot answer for
// starts them, and their number is bounded by the files that remain.
TEST_F(DigestsTest, WorkersStartAtTheFirstFileTheCacheCannotAnswer) {
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    names.push_back("file-" + std::to_string(i));
    WriteFile(names.back(), 1000 + i);
  }
  WaitPastGranularity();
  std::size_t files_read = 0;
  const std::vector<FileDigest> first = CachedRun(names, &files_read);

  // Unchanged, the cache answers for every file and no thread starts; with the fourth file
  // changed, they start at it, one for each file from there on.
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed);
    if (changed) {
      // Appending makes the file 1003 + 7 = 1010 bytes long, so its identity no longer matches the
      // record.
      std::ofstream(listed_ + "/" + names[3], std::ios::app) << "changed";
      WaitPastGranularity();
    }
    std::unique_ptr<DigestCache> cache = DigestCache::Open(folder_, listed_, kTestGranularityNs);
    // Declared after the cache, the pool is destroyed before it, so its plain pointer to the cache
    // does not dangle. Eight threads are allowed, more than there are files.
    DigestPool pool(folder_, names, kMD5, 8, cache.get());
    std::vector<FileDigest> results;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Asked before Take(i), so at i = 3 there are still no workers: it is that very call which
      // starts them.
      if (i <= 3) {
        EXPECT_EQ(pool.Workers(), 0u) << i;
      }
      results.push_back(pool.Take(i));
    }
    // Files 3, 4 and 5 remain at the first miss, so three of the eight allowed workers start. The
    // last two files are still answered by the cache, which leaves one file read.
    EXPECT_EQ(pool.Workers(), changed ? 3u : 0u);
    EXPECT_EQ(pool.FilesRead(), changed ? 1u : 0u);
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(results[i].error, 0) << i;
      // The digest must equal the first run's, except for file 3 once it has changed, where it
      // must differ.
      EXPECT_EQ(Hex(results[i]) == Hex(first[i]), !(changed && i == 3)) << i;
    }
  }
}

// With 300 files the four workers start though the cache holds every digest; with the six
// unchanged files of the test before, none did. The count of files read stays at 0, so the workers
// took their answers from the cache, and Take must still give each result under its own index.
TEST_F(DigestsTest, InABigFolderTheCacheIsAskedOnTheWorkers) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back("file-" + std::to_string(i));
    WriteFile(names.back(), 10 + i);
  }
  WaitPastGranularity();
  std::size_t files_read = 0;
  const std::vector<FileDigest> first = CachedRun(names, &files_read);
  std::unique_ptr<DigestCache> cache = DigestCache::Open(folder_, listed_, kTestGranularityNs);
  DigestPool pool(folder_, names, kMD5, 4, cache.get());
  for (std::size_t i = 0; i < names.size(); ++i) ASSERT_EQ(Hex(pool.Take(i)), Hex(first[i])) << i;
  EXPECT_EQ(pool.FilesRead(), 0u);
  EXPECT_EQ(pool.Workers(), 4u);
}

TEST_F(DigestsTest, TheCacheIsAskedWithTheIdentitiesTheListingFound) {
  std::vector<std::string> names;
  std::vector<platform::FileIdentity> listed;
  for (int i = 0; i < 3; ++i) {
    names.push_back("file-" + std::to_string(i));
    WriteFile(names.back(), 500 + i);
  }
  WaitPastGranularity();
  std::size_t files_read = 0;
  const std::vector<FileDigest> first = CachedRun(names, &files_read);
  for (const std::string& name : names) {
    // `listed` runs parallel to `names`: the identity at an index belongs to the name at that
    // index.
    listed.emplace_back();
    ASSERT_EQ(folder_.Identify(name, &listed.back()), 0);
  }
  // The listing saw file-1 with another size than the cache holds: it is read, the others are not.
  listed[1].size += 1;
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    std::unique_ptr<DigestCache> cache = DigestCache::Open(folder_, listed_, kTestGranularityNs);
    DigestPool pool(folder_, names, kMD5, threads, cache.get(), nullptr, listed);
    // The file itself is unchanged, so reading it gives the first digest again. It is the count
    // below that tells that the cache did not answer for file-1.
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(Hex(pool.Take(i)), Hex(first[i])) << i;
    EXPECT_EQ(pool.FilesRead(), 1u);
  }
}

// The steps share one cache and build on each other: each saves what the next one opens. The
// second step must add SHA-256 beside the MD5 digest and not in its place, or the third would read
// the files again.
TEST_F(DigestsTest, CacheKeepsEveryAlgorithmsDigestAndReadsOnlyForANewOne) {
  const DigestSet sha256(DigestAlgorithm::kSHA256);
  const DigestSet sha512(DigestAlgorithm::kSHA512);
  const std::vector<std::string> names = {"small", "large"};
  const std::vector<std::string> bytes = {WriteFile(names[0], 10), WriteFile(names[1], 300000)};
  WaitPastGranularity();
  struct Step {
    const char* what;
    DigestSet asked;
    std::size_t files_read;
  };
  // Before the fourth step MD5 and SHA-256 are held. SHA-512 is missing, so both files are read
  // although MD5 is there. The fifth step reads nothing only if the fourth one's save kept
  // SHA-256, which that step did not ask for.
  const Step steps[] = {
      {"MD5 first", kMD5, 2},
      {"a new algorithm", sha256, 2},
      {"both, each one held", kMD5.With(DigestAlgorithm::kSHA256), 0},
      {"one new beside two held", sha512.With(DigestAlgorithm::kMD5), 2},
      {"all three, all held", kMD5.With(DigestAlgorithm::kSHA256).With(DigestAlgorithm::kSHA512), 0},
  };
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    // Each thread count starts without a cache, as the counts of the first two steps require.
    fs::remove_all(dir_ + "/cache");
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      std::unique_ptr<DigestCache> cache = DigestCache::Open(folder_, listed_, kTestGranularityNs);
      std::size_t files_read = 0;
      const std::vector<FileDigest> results = Run(names, threads, cache.get(), &files_read, step.asked);
      EXPECT_EQ(cache->Save(folder_), 0);
      EXPECT_EQ(files_read, step.files_read);
      for (std::size_t i = 0; i < names.size(); ++i) {
        ASSERT_EQ(results[i].error, 0);
        const DigestValues expected = DigestsOfText(bytes[i], step.asked);
        for (DigestAlgorithm algorithm : kDigestAlgorithms) {
          // A digest that was not asked for is not looked at, whether or not the result holds one.
          if (!step.asked.Has(algorithm)) continue;
          EXPECT_EQ(results[i].digests.Of(algorithm), expected.Of(algorithm));
        }
      }
    }
  }
}

// There is no wait between the write and the first run, so the file is read within the granularity
// of its last change. Another write in that span could leave the times as they are, so the second
// run must read the file again.
TEST_F(DigestsTest, CacheDoesNotTrustADigestTakenRightAfterAChange) {
  WriteFile("fresh", 100);
  std::size_t files_read = 0;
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
  fs::remove(listed_ + "/vanishing-file");
  // Nothing is read here, yet the cache must be written again, since one of its files is gone.
  CachedRun({"staying"}, &files_read);
  EXPECT_EQ(files_read, 0u);

  std::ifstream in(CachePath(), std::ios::binary);
  // Names lie in the cache file as plain bytes, so a search of the raw content would find a record
  // that stayed.
  const std::string cache((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    content.resize(content.size() - kCacheSealSize);
    return content + CacheSeal(content);
  };
  std::string flipped_digest = saved;
  // This byte lies in the last record, before the 8 bytes of the seal. The case is not sealed
  // again, so the seal has to tell.
  flipped_digest[flipped_digest.size() - 30] ^= 1;
  // The header: magic (8), version (4), the folder's device (8) and inode (8), the path's length
  // (4) and the path.
  std::string old_version = saved;
  old_version[8] = 3;
  std::string other_identity = saved;
  other_identity[20] ^= 1;  // the lowest byte of the folder's inode
  std::string other_folder = saved;
  other_folder[32] ^= 1;  // the first byte of the folder path
  struct Case {
    const char* what;
    std::string content;
  };
  // The text that is not ours starts with the right magic, and its 49 bytes exceed the 40 of the
  // smallest cache (a header of 32 without a path, a seal of 8), so neither its start nor its
  // length gives it away.
  const Case cases[] = {
      {"a flipped bit", flipped_digest},
      {"cut short", saved.substr(0, saved.size() / 2)},
      {"empty", ""},
      {"not ours", "VTDIGEST but something else entirely, long enough"},
      {"the version before, sealed as this one is", resealed(old_version)},
      {"another folder's identity", resealed(other_identity)},
      {"another folder's path, the same identity", resealed(other_folder)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Truncating keeps the file's owner and mode, so the cache is turned down for its content and
    // not for who could write it.
    std::ofstream(CachePath(), std::ios::binary | std::ios::trunc) << c.content;
    const std::vector<FileDigest> again = CachedRun({"a", "b"}, &files_read);
    EXPECT_EQ(files_read, 2u);
    EXPECT_EQ(Hex(again[1]), Hex(good[1]));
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

  std::unique_ptr<DigestCache> holder = DigestCache::Open(folder_, listed_, kTestGranularityNs);
  ASSERT_TRUE(holder->IsAttached());
  // Opened in the same process as the holder, so the lock must hold between two opens and not just
  // between two processes.
  std::unique_ptr<DigestCache> other = DigestCache::Open(folder_, listed_, kTestGranularityNs);
  EXPECT_FALSE(other->IsAttached());
  Run({"a"}, 2, other.get(), &files_read);
  EXPECT_EQ(files_read, 1u);
  // Saving a cache that is not attached is no error, so a caller need not tell the two kinds
  // apart.
  EXPECT_EQ(other->Save(folder_), 0);
  // The lock has to be let go before the next run, which then finds the cache as the holder left
  // it.
  holder.reset();
  other.reset();
  CachedRun({"a"}, &files_read);
  EXPECT_EQ(files_read, 0u);
}

TEST_F(DigestsTest, AChangeWithinTheGranularityOfTheDigestIsReadAgain) {
  // Long enough that the two runs right after a change fall within it, and short enough to wait
  // out: wait_past sleeps 350 ms against these 300.
  constexpr std::int64_t kGranularityNs = 300'000'000;
  auto wait_past = [] { std::this_thread::sleep_for(std::chrono::milliseconds(350)); };
  struct Case {
    const char* what;
    // Returns void because gtest's fatal assertions return from the function they stand in. A
    // failure there ends the change and not the whole test.
    void (*change)(const std::string& path);
  };
  const Case cases[] = {
      // Only the status-change time moves.
      {"chmod", [](const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0640), 0); }},
      {"rewritten", [](const std::string& path) { std::ofstream(path, std::ios::binary) << "new bytes"; }},
      // The same size, its last-write time put back as `touch -r` does.
      {"rewritten, time put back",
       [](const std::string& path) {
         struct stat old;
         ASSERT_EQ(stat(path.c_str(), &old), 0);
         std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << "changed";
         const struct timespec times[2] = {old.st_atim, old.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("file-") + c.what;
    WriteFile(name, 1000);
    wait_past();
    std::size_t files_read = 0;
    CachedRun({name}, &files_read, kGranularityNs);
    ASSERT_EQ(files_read, 1u);
    c.change(listed_ + "/" + name);
    // The changed identity is read again, and what that read took is not trusted either: the
    // change lies within the granularity of its moment.
    CachedRun({name}, &files_read, kGranularityNs);
    EXPECT_EQ(files_read, 1u);
    const std::vector<FileDigest> racy = CachedRun({name}, &files_read, kGranularityNs);
    EXPECT_EQ(files_read, 1u);
    EXPECT_EQ(Hex(racy[0]), Hex(DigestOfText(ReadFile(listed_ + "/" + name))));
    // Once the change lies well before a read, that read is trusted.
    wait_past();
    CachedRun({name}, &files_read, kGranularityNs);
    EXPECT_EQ(files_read, 1u);
    CachedRun({name}, &files_read, kGranularityNs);
    EXPECT_EQ(files_read, 0u);
  }
}

// A sound cache of the folder whose MD5 digest of `name` is another file's: what someone who can
// write the cache would plant.
std::string Forged(const std::string& saved, const Md5Digest& real, const Md5Digest& claimed) {
  // Swaps the 16 raw bytes of one digest for another's of the same length, so no offset or length
  // field moves, and seals the content again. The result is empty when the file does not hold the
  // digest, which the caller checks.
  std::string forged = saved;
  const std::size_t at = forged.find(std::string(reinterpret_cast<const char*>(real.data()), real.size()));
  if (at == std::string::npos) return "";
  forged.replace(at, claimed.size(), reinterpret_cast<const char*>(claimed.data()), claimed.size());
  forged.resize(forged.size() - kCacheSealSize);
  return forged + CacheSeal(forged);
}

TEST_F(DigestsTest, ACacheThatOthersCouldHaveWrittenIsNeverBelieved) {
  const std::string bytes = WriteFile("a", 100);
  WaitPastGranularity();
  std::size_t files_read = 0;
  CachedRun({"a"}, &files_read);
  const std::string folder = dir_ + "/cache/vitrine";
  const std::string file = CachePath();
  const std::string subfolder = fs::path(file).parent_path().string();
  // The swapped digest makes belief visible: a run that uses the cache reports the digest of
  // "something else", one that does not reports that of the file's own bytes.
  const std::string forged = Forged(ReadFile(file), DigestOfText(bytes), DigestOfText("something else"));
  ASSERT_FALSE(forged.empty());
  const passwd* nobody = getpwnam("nobody");
  // Giving a file to another user takes root, so without it the cases of another owner are left
  // out.
  const bool can_give_away = geteuid() == 0 && nobody != nullptr;

  struct Case {
    const char* what;
    const char* path;  // "folder", "subfolder" or "file"
    mode_t mode;
    bool other_owner;
    const char* note;  // empty: the cache is the user's alone, and believed
  };
  // After the first, each case changes the mode or owner of just one of the three paths. A single
  // write bit for the group or for others is enough to refuse the cache, as 0620 and 0606 show.
  // The notes given here are beginnings, and the path is looked for apart from them.
  const Case cases[] = {
      {"the user's alone", "file", 0600, false, ""},
      {"a folder others can write", "folder", 0777, false, "The digest cache is not used: others can write "},
      {"a folder the group can write", "folder", 0770, false, "The digest cache is not used: others can write "},
      {"a file others can write", "file", 0606, false, "The digest cache is not used: others can write "},
      {"a file the group can write", "file", 0620, false, "The digest cache is not used: others can write "},
      {"another user's folder", "folder", 0700, true, "The digest cache is not used: "},
      {"a subfolder others can write", "subfolder", 0777, false, "The digest cache is not used: others can write "},
      {"another user's subfolder", "subfolder", 0700, true, "The digest cache is not used: "},
      {"another user's file", "file", 0600, true, "The digest cache is not used: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.other_owner && !can_give_away) continue;
    // The round before may have left one of the paths with another mode or owner, so the folders
    // and the file are set back to the user's own before one of them is changed.
    for (const std::string& each : {folder, subfolder}) {
      ASSERT_EQ(chmod(each.c_str(), 0700), 0);
      ASSERT_EQ(chown(each.c_str(), geteuid(), getegid()), 0);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << forged;
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(chown(file.c_str(), geteuid(), getegid()), 0);
    const std::string target = std::string(c.path) == "folder"      ? folder
                               : std::string(c.path) == "subfolder" ? subfolder
                                                                    : file;
    ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
    if (c.other_owner) {
      ASSERT_EQ(chown(target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }

    std::unique_ptr<DigestCache> cache = DigestCache::Open(folder_, listed_, kTestGranularityNs);
    const std::vector<FileDigest> results = Run({"a"}, 2, cache.get(), &files_read);
    // Save gives 0 for a refused cache as well: the refusal is told by the note and not by an
    // error.
    EXPECT_EQ(cache->Save(folder_), 0);
    if (*c.note == '\0') {
      // The forgery itself is sound: only who could write it tells it from a true cache.
      EXPECT_EQ(cache->Note(), "");
      EXPECT_EQ(DigestCache::FolderNote(), "");
      EXPECT_EQ(files_read, 0u);
      EXPECT_EQ(Hex(results[0]), Hex(DigestOfText("something else")));
      continue;
    }
    EXPECT_FALSE(cache->IsAttached());
    EXPECT_EQ(cache->Note().rfind(c.note, 0), 0u) << cache->Note();
    EXPECT_NE(cache->Note().find(target), std::string::npos) << cache->Note();
    // A program tells the folder's note once for the run, each file's in its folder.
    const bool of_folder = std::string(c.path) == "folder";
    // Note gives either kind of message. A subfolder's trouble counts with the file's, so
    // FolderNote is filled in the cases of the top folder alone.
    EXPECT_EQ(DigestCache::FolderNote(), of_folder ? cache->Note() : "");
    EXPECT_EQ(cache->FileNote(), of_folder ? "" : cache->Note());
    EXPECT_EQ(files_read, 1u);
    EXPECT_EQ(Hex(results[0]), Hex(DigestOfText(bytes)));
    // Nothing was written to it either.
    EXPECT_EQ(ReadFile(file), forged);
  }
}

TEST_F(DigestsTest, CacheIsMadePrivateWhateverTheUmask) {
  WriteFile("a", 100);
  // With no umask the modes asked for are the modes made, so 0700 and 0600 must come from the code
  // that makes the cache. The umask belongs to the whole process and is put back before an
  // assertion can leave the test.
  const mode_t old_umask = umask(0);
  std::size_t files_read = 0;
  CachedRun({"a"}, &files_read);
  umask(old_umask);
  struct stat folder;
  struct stat file;
  ASSERT_EQ(stat((dir_ + "/cache/vitrine").c_str(), &folder), 0);
  ASSERT_EQ(stat(CachePath().c_str(), &file), 0);
  // 07777 keeps the permission, set-id and sticky bits and drops the file type.
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  // A cache file another umask left readable for all becomes the user's alone.
  ASSERT_EQ(chmod(CachePath().c_str(), 0644), 0);
  // 0644 gives nobody else a write bit, so unlike 0620 or 0606 it is mended and not refused.
  CachedRun({"a"}, &files_read);
  ASSERT_EQ(stat(CachePath().c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
}

// The cache relies on the status-change time to notice a rewrite that leaves the size and the
// last-write time as they were. Where that time may stand still the answer must be no, and an
// unknown type, here 0, gets the same answer.
TEST(DigestCacheFileSystems, OnlyThoseWhoseChangeTimeMovesWithEveryWrite) {
  struct Case {
    const char* what;
    std::uint64_t type;
    bool used;
  };
  const Case cases[] = {
      {"ext2/3/4", 0xEF53, true},     {"XFS", 0x58465342, true},   {"Btrfs", 0x9123683E, true},
      {"tmpfs", 0x01021994, true},    {"F2FS", 0xF2F52010, true},  {"ZFS", 0x2FC12FC1, true},
      {"NFS", 0x6969, true},          {"FAT", 0x4d44, false},      {"exFAT", 0x2011BAB0, false},
      {"FUSE", 0x65735546, false},    {"NTFS", 0x5346544e, false}, {"ntfs3", 0x7366746e, false},
      {"overlay", 0x794c7630, false}, {"unknown", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChangeTimeMovesWithEveryWrite(c.type), c.used);
  }
}

TEST_F(DigestsTest, OnAFileSystemWithoutATrustworthyChangeTimeEveryFileIsRead) {
  constexpr std::uint64_t kFAT = 0x4d44;
  WriteFile("a", 100);
  WriteFile("b", 100);
  WaitPastGranularity();
  // The second round would read nothing if the first had left a cache behind.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    // The last argument gives the type of the file system, so the result does not hang on the one
    // the folder really lies on.
    std::unique_ptr<DigestCache> cache = DigestCache::Open(folder_, listed_, kTestGranularityNs, kFAT);
    EXPECT_FALSE(cache->IsAttached());
    EXPECT_EQ(cache->Note(), "");
    std::size_t files_read = 0;
    Run({"a", "b"}, 2, cache.get(), &files_read);
    EXPECT_EQ(files_read, 2u);
    EXPECT_EQ(cache->Save(folder_), 0);
  }
  // Not even the folder that holds the caches may be made.
  EXPECT_FALSE(fs::exists(dir_ + "/cache"));
  // The same folder presented as ext4 is cached.
  const std::uint64_t kExt4 = 0xEF53;
  // The first round fills the cache and the second is answered from it. Each round's cache ends
  // with the loop body, which lets go of the lock for the next.
  for (std::size_t expected : {2u, 0u}) {
    std::unique_ptr<DigestCache> cache = DigestCache::Open(folder_, listed_, kTestGranularityNs, kExt4);
    std::size_t files_read = 0;
    Run({"a", "b"}, 2, cache.get(), &files_read);
    EXPECT_EQ(files_read, expected);
    EXPECT_EQ(cache->Save(folder_), 0);
  }
}

TEST_F(DigestsTest, CacheIsTheFolderIdentitysAndChecksAPathWhereBothHaveOne) {
  WriteFile("a", 100);
  WaitPastGranularity();
  std::size_t files_read = 0;
  CachedRun({"a"}, &files_read);
  struct Case {
    const char* what;
    std::string path;
    std::size_t files_read;
  };
  // The order matters, since each case saves and the next one opens what it left. Paths are
  // compared when both sides have one, so the caller without a path is answered. The third case
  // differs from the stored path, reads the file and stores its own path, which the fourth then
  // matches.
  const Case cases[] = {
      {"a caller without a path", "", 0},
      {"the same path", listed_, 0},
      // Read again, and the cache then names that path.
      {"another path", dir_ + "/elsewhere", 1},
      {"the path written last", dir_ + "/elsewhere", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<DigestCache> cache = DigestCache::Open(folder_, c.path, kTestGranularityNs);
    Run({"a"}, 1, cache.get(), &files_read);
    EXPECT_EQ(files_read, c.files_read);
    EXPECT_EQ(cache->Save(folder_), 0);
  }
  // The same folder reached through another open is the same cache.
  int error = 0;
  // Another spelling of the path leads to the same device and inode, and PathFor goes by the
  // identity it is given.
  const platform::Folder again = platform::Folder::Open(listed_ + "/.", &error);
  ASSERT_EQ(error, 0);
  platform::FileIdentity identity;
  ASSERT_EQ(again.Identify(".", &identity), 0);
  EXPECT_EQ(DigestCache::PathFor(identity), CachePath());
}

}  // namespace

namespace {

// What a check compares a file with: the record as it was kept, also once the file has changed
// and Find no longer answers for it.
TEST_F(DigestsTest, TheRecordOfAChangedFileIsStillThereToCompareWith) {
  const std::string bytes = WriteFile("kept", 100);
  WaitPastGranularity();
  std::size_t files_read = 0;
  CachedRun({"kept"}, &files_read);
  platform::FileIdentity before;
  ASSERT_EQ(folder_.Identify("kept", &before), 0);
  // The size stays at 100, so it is not the size that tells the two identities apart.
  WriteFile("kept", 100, 7);
  platform::FileIdentity after;
  ASSERT_EQ(folder_.Identify("kept", &after), 0);

  std::unique_ptr<DigestCache> cache = DigestCache::Open(folder_, listed_, kTestGranularityNs);
  DigestValues found;
  EXPECT_FALSE(cache->Find("kept", after, kMD5, &found));
  CacheRecord record;
  // Recorded is given no identity to compare with, so it hands out what Find has just withheld.
  ASSERT_TRUE(cache->Recorded("kept", &record));
  EXPECT_EQ(record.identity, before);
  EXPECT_EQ(DigestText(record.digests.Of(DigestAlgorithm::kMD5)).str(), Hex(DigestOfText(bytes)));
  // The beginning of a held name is another name and must not match.
  EXPECT_FALSE(cache->Recorded("kep", &record));
}

}  // namespace

namespace {

// The two old files are treated differently. The cache is not used, so the file is read once, and
// it is removed; the .verified file moves beside the new cache with its content unchanged. The
// last run shows that the new cache works from then on.
TEST_F(DigestsTest, WhatAnOlderVersionLeftInTheFlatCacheFolderIsTakenOver) {
  WriteFile("a", 100);
  WaitPastGranularity();
  platform::FileIdentity identity;
  ASSERT_EQ(folder_.Identify(".", &identity), 0);
  const std::string old_path = DigestCache::OldPathFor(identity);
  fs::create_directories(fs::path(old_path).parent_path());
  std::ofstream(old_path, std::ios::binary) << "VTDIGEST\x03\0\0\0 an older cache";
  std::ofstream(old_path + ".verified", std::ios::binary) << "vitrine verified 1\n";
  std::size_t files_read = 0;
  CachedRun({"a"}, &files_read);
  EXPECT_EQ(files_read, 1u);
  EXPECT_FALSE(fs::exists(old_path));
  EXPECT_FALSE(fs::exists(old_path + ".verified"));
  EXPECT_EQ(ReadFile(CachePath() + ".verified"), "vitrine verified 1\n");
  EXPECT_NE(fs::path(CachePath()).parent_path(), fs::path(old_path).parent_path());
  CachedRun({"a"}, &files_read);
  EXPECT_EQ(files_read, 0u);
}

// More records than a run holds before it writes them out, some loaded and kept, some read
// again, some new: every one is found after each save.
TEST_F(DigestsTest, ManyRecordsWrittenAsTheyComeAllComeBack) {
  std::vector<std::string> names;
  // Long names make the cache large: with one MD5 digest, the longest of them takes a record of 32
  // + 2 + 1 + 125 + 1 + 16 = 177 bytes, so 3000 records come to about half a megabyte.
  for (int i = 0; i < 3000; ++i) names.push_back(std::string(120, 'n') + "-" + std::to_string(i));
  for (const std::string& name : names) WriteFile(name, 10);
  WaitPastGranularity();
  std::size_t files_read = 0;
  const std::vector<std::string> first_half(names.begin(), names.begin() + 1500);
  CachedRun(first_half, &files_read);
  EXPECT_EQ(files_read, 1500u);
  // 15 files, at 0, 100 and so on to 1400, get another size. With the 1500 names not asked for
  // before, the next run reads 1515 files and takes the other 1485 from the cache.
  for (int i = 0; i < 1500; i += 100) WriteFile(names[i], 11);
  WaitPastGranularity();
  CachedRun(names, &files_read);
  EXPECT_EQ(files_read, 1515u);
  const std::vector<FileDigest> again = CachedRun(names, &files_read);
  EXPECT_EQ(files_read, 0u);
  // File 100 was one of those written again, so its digest must be that of the 11 bytes and not of
  // the 10 kept at first.
  EXPECT_EQ(Hex(again[100]), Hex(DigestOfText(WriteFile("probe", 11, 1))));
}

TEST_F(DigestsTest, ANameRecordedTwiceHoldsWithItsLaterDigests) {
  WriteFile("a", 100);
  WaitPastGranularity();
  platform::FileIdentity identity;
  ASSERT_EQ(folder_.Identify("a", &identity), 0);
  // Taken after the wait, so both records count as read well past the file's last change. Their
  // digests are of other texts, which tells the two apart and shows that Find does not look at the
  // file's content.
  const std::int64_t taken_ns = platform::WallClockNanoseconds();
  DigestValues earlier = DigestsOfText("earlier", kMD5);
  DigestValues later = DigestsOfText("later", kMD5);
  {
    // The cache ends with this block, since one still held would leave the next Open unattached.
    std::unique_ptr<DigestCache> cache = DigestCache::Open(folder_, listed_, kTestGranularityNs);
    cache->Record("a", identity, taken_ns, earlier);
    cache->Record("a", identity, taken_ns, later);
    ASSERT_EQ(cache->Save(folder_), 0);
  }
  // The second round checks the file as the first one's save left it.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    std::unique_ptr<DigestCache> cache = DigestCache::Open(folder_, listed_, kTestGranularityNs);
    DigestValues found;
    ASSERT_TRUE(cache->Find("a", identity, kMD5, &found));
    EXPECT_EQ(found, later);
    // The earlier record is not written back.
    ASSERT_EQ(cache->Save(folder_), 0);
    // The length 16 is given because raw digest bytes may hold a zero, where a search for a C
    // string would stop.
    EXPECT_EQ(ReadFile(CachePath())
                  .find(reinterpret_cast<const char*>(earlier.Of(DigestAlgorithm::kMD5).bytes.data()), 0, 16),
              std::string::npos);
  }
}

}  // namespace
