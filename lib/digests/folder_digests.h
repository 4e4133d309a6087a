// The digests of files of one folder for a program that handles them one by one in a fixed
// order: a pool over the files (pool.h), with the folder's cache (cache.h) unless the caller
// bypasses it. The cache is saved when the object goes; it only spares reading, so a cache that
// cannot be written leaves the next run to read the files again, and nobody is told. A cache that
// someone else could have written is not used, and CacheNote or DigestCache::FolderNote says so.
#ifndef LIB_DIGESTS_FOLDER_DIGESTS_H_
#define LIB_DIGESTS_FOLDER_DIGESTS_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/digests/algorithms.h"
#include "lib/digests/cache.h"
#include "lib/digests/checked_read.h"
#include "lib/digests/pool.h"
#include "lib/platform/folder.h"

class FolderDigests {
 public:
  // `names` are names of the open `folder` or paths relative to it (or full), in the order their
  // results will be taken; each result holds the digests of `algorithms`. `folder_path` is the
  // folder's full path where the caller has one, else empty; it only tells the folder's cache
  // from a foreign one. `listed` holds the identities the caller's listing found for the names,
  // one each, where it has them: the cache is asked with those (DigestPool). The folder outlives
  // the object.
  FolderDigests(const platform::Folder& folder, std::string_view folder_path, std::vector<std::string> names,
                DigestSet algorithms, unsigned threads, bool cached, std::vector<platform::FileIdentity> listed = {});
  // The same over names the object borrows (DigestNames): they outlive it.
  FolderDigests(const platform::Folder& folder, std::string_view folder_path, const DigestNames& names,
                DigestSet algorithms, unsigned threads, bool cached);
  ~FolderDigests();
  FolderDigests(const FolderDigests&) = delete;
  FolderDigests& operator=(const FolderDigests&) = delete;

  // The name whose result comes next; empty when every result has been taken.
  std::string_view Next() const;

  // The result of that file, waiting until it is ready.
  FileDigest TakeNext();

  // Why the folder's cache is not used where its cache file is there and others could have
  // written it, for the console; empty otherwise (DigestCache::FileNote: the cache folder's
  // note is the same for every folder, and DigestCache::FolderNote tells it once).
  std::string_view CacheNote() const;

 private:
  // The folder's cache for `files` names of `name_bytes` together, unless none is wanted.
  void OpenCache(std::string_view folder_path, std::size_t files, std::size_t name_bytes, DigestSet algorithms,
                 bool cached);

  const platform::Folder& folder_;
  std::unique_ptr<DigestCache> cache_;
  std::unique_ptr<DigestPool> pool_;
  std::size_t taken_ = 0;
};

#endif  // LIB_DIGESTS_FOLDER_DIGESTS_H_
