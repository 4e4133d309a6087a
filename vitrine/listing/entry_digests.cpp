/*
 * Forwards to one FolderDigests that lives from Start to Finish; results are taken in between.
 */
#include "vitrine/listing/entry_digests.h"

#include <cerrno>

#include "lib/platform/folder.h"

void EntryDigests::Start(const platform::Folder& folder, std::vector<std::string> names, DigestSet algorithms,
                         unsigned threads, bool cached) {
  digests_ =
      std::make_unique<FolderDigests>(folder, folder.DisplayPath(), std::move(names), algorithms, threads, cached);
}

// With no reading under way, the result carries the error EINVAL.
FileDigest EntryDigests::TakeNext() { return digests_ ? digests_->TakeNext() : FileDigest{DigestValues(), EINVAL}; }

// Does nothing without a Start, as when a run takes no checksums.
void EntryDigests::Finish() { digests_.reset(); }
