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

// The digests of `digest`, the result for the file `name` (in a tree run its path from the top).
// A file that cannot be read whole has none: the console gets a line naming it and the reason,
// and the run goes on.
std::optional<DigestValues> TellMissingDigest(std::string_view name, const FileDigest& digest);

// At the start of a run that would use the digest cache: a console line when the cache folder is
// not the user's alone, so that no file's digest comes from the cache (DigestCache::FolderNote).
void TellUntrustedCacheFolder();

// A console line where the cache file of the folder just opened is not the user's alone
// (DigestCache::FileNote); nothing for an empty `note`.
void TellUntrustedCacheFile(std::string_view note);

class EntryDigests {
 public:
  // Starts reading the files `names` of `folder`, in the order their checksums will be taken, for
  // the digests of `algorithms` (each file read once for all of them), on `threads` workers,
  // with the cache unless `cached` is false. The folder outlives the reading.
  void Start(const platform::Folder& folder, std::vector<std::string> names, DigestSet algorithms,
             unsigned threads, bool cached);

  // The result of the next of those files.
  FileDigest TakeNext();

  // Ends the reading and keeps this run's digests in the cache.
  void Finish();

 private:
  std::unique_ptr<FolderDigests> digests_;
};

#endif  // VITRINE_ENTRY_DIGESTS_H_
