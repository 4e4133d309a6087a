// The checksums that start descriptions in a run of describe: the only user of the digests.
#ifndef DESCRIBE_CHECKSUMS_H_
#define DESCRIBE_CHECKSUMS_H_

#include <memory>
#include <vector>

#include "describe/description_rule.h"
#include "describe/matches.h"
#include "describe/options.h"
#include "lib/platform/folder.h"

class FolderDigests;

// The checksums of the files whose description starts with them (ChecksumCounts), each file read
// once for every algorithm asked, ahead on worker threads in the order of the files while they
// are handled one by one, interactive runs included: the results come in order and each is taken
// only after every one before it, so an input line waits for its own file alone, never for a
// later or a larger one. The digest on a line is that of the file as it was read, which may be a
// little before its line is shown. The pool size is -Threads=N, else the usable processors.
class Checksums {
 public:
  // `matches` are files of `folder`, which outlives the object.
  Checksums(const platform::Folder& folder, const Options& options, const MatchList& matches);
  ~Checksums();
  Checksums(const Checksums&) = delete;
  Checksums& operator=(const Checksums&) = delete;

  // The checksum of the next file whose description starts with one.
  Checksum TakeNext();
  // Ends the workers and saves the digest cache; no TakeNext after it.
  void Finish();

 private:
  std::unique_ptr<FolderDigests> digests_;
};

#endif  // DESCRIBE_CHECKSUMS_H_
