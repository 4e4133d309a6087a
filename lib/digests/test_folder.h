// For the tests of this module: a scratch folder with files of fixed random bytes, held open, and
// the user's cache folder moved beside it for the time of a test.
#ifndef LIB_DIGESTS_TEST_FOLDER_H_
#define LIB_DIGESTS_TEST_FOLDER_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "lib/digests/cache.h"
#include "lib/digests/checked_read.h"
#include "lib/digests/pool.h"
#include "lib/platform/file.h"
#include "lib/platform/folder.h"
#include "lib/platform/scratch_folder.h"

inline constexpr DigestSet kMD5(DigestAlgorithm::kMD5);
inline constexpr std::int64_t kTestGranularityNs = 1'000'000;  // 1 ms: the tests wait past it

inline std::string Hex(const FileDigest& result) { return DigestText(result.digests.Of(DigestAlgorithm::kMD5)).str(); }
inline std::string Hex(const Md5Digest& digest) { return DigestText(digest).str(); }

class DigestsTest : public platform::testing::ScratchFolder {
 protected:
  // The scratch folder holds the listed folder and the cache folder side by side.
  void SetUp() override {
    ScratchFolder::SetUp();
    listed_ = dir_ + "/listed";
    std::filesystem::create_directory(listed_);
    const char* old = std::getenv("XDG_CACHE_HOME");
    if (old != nullptr) old_cache_home_ = old;
    had_cache_home_ = old != nullptr;
    setenv("XDG_CACHE_HOME", (dir_ + "/cache").c_str(), 1);
    int error = 0;
    folder_ = platform::Folder::Open(listed_, &error);
    ASSERT_EQ(error, 0);
  }
  void TearDown() override {
    if (had_cache_home_) {
      setenv("XDG_CACHE_HOME", old_cache_home_.c_str(), 1);
    } else {
      unsetenv("XDG_CACHE_HOME");
    }
    ScratchFolder::TearDown();
  }

  // Writes `size` bytes of a fixed random sequence; returns them.
  std::string WriteFile(const std::string& name, std::size_t size, unsigned seed = 1) {
    std::mt19937 random(seed + static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::ofstream(listed_ + "/" + name, std::ios::binary) << bytes;
    return bytes;
  }

  // Takes every result of a pool over `names`, in order.
  std::vector<FileDigest> Run(const std::vector<std::string>& names, unsigned threads, DigestCache* cache,
                              std::size_t* files_read = nullptr, DigestSet algorithms = kMD5) {
    DigestPool pool(folder_, names, algorithms, threads, cache);
    std::vector<FileDigest> results;
    for (std::size_t i = 0; i < pool.Size(); ++i) results.push_back(pool.Take(i));
    if (files_read != nullptr) *files_read = pool.FilesRead();
    return results;
  }

  // One run with the folder's cache, saved at the end, as a program run would do it.
  std::vector<FileDigest> CachedRun(const std::vector<std::string>& names, std::size_t* files_read,
                                    std::int64_t granularity_ns = kTestGranularityNs, DigestSet algorithms = kMD5) {
    std::unique_ptr<DigestCache> cache = DigestCache::Open(folder_, listed_, granularity_ns);
    EXPECT_TRUE(cache->IsAttached());
    std::vector<FileDigest> results = Run(names, 4, cache.get(), files_read, algorithms);
    EXPECT_EQ(cache->Save(folder_), 0);
    return results;
  }

  static void WaitPastGranularity() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

  std::string CachePath() const {
    platform::FileIdentity identity;
    EXPECT_EQ(folder_.Identify(".", &identity), 0);
    return DigestCache::PathFor(identity);
  }

  std::string listed_;  // the listed folder in it
  std::string old_cache_home_;
  bool had_cache_home_ = false;
  platform::Folder folder_;
};

#endif  // LIB_DIGESTS_TEST_FOLDER_H_
