// The checksums of the listed entries.
//
// Reading the files is what a listing run spends its time on, so they are read on a pool of
// worker threads in the listing's order while this thread writes the lines, and each line with a
// checksum takes the next result: the page, the list and the console are the same for every
// number of threads. A file whose identity has not changed since an earlier run is not read
// again: its digest comes from the folder's digest cache, unless the run bypasses the cache.
#ifndef VITRINE_ENTRY_DIGESTS_H_
#define VITRINE_ENTRY_DIGESTS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/digests/folder_digests.h"
#include "lib/platform/folder.h"

class EntryDigests {
 public:
  // Starts reading the files `names` of `folder`, in the order their checksums will be taken, for
  // the digests of `algorithms` (each file read once for all of them), on `threads` workers,
  // with the cache unless `cached` is false. The folder outlives the reading.
  void Start(const platform::Folder& folder, std::vector<std::string> names, DigestSet algorithms, unsigned threads,
             bool cached);

  // Why the digest cache of the reading is not used (DigestCache::FileNote), or empty.
  std::string_view CacheNote() const { return digests_ ? digests_->CacheNote() : std::string_view(); }

  // The result of the next of those files.
  FileDigest TakeNext();

  // Ends the reading and keeps this run's digests in the cache.
  void Finish();

 private:
  std::unique_ptr<FolderDigests> digests_;
};

#endif  // VITRINE_ENTRY_DIGESTS_H_
