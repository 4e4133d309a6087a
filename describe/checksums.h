// The checksums that start descriptions in a run of describe: the only user of the digests.
#ifndef DESCRIBE_CHECKSUMS_H_
#define DESCRIBE_CHECKSUMS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "describe/description_rule.h"
#include "describe/matches.h"
#include "describe/options.h"
#include "lib/digests/pool.h"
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
  // `matches` are files of `folder`; both outlive the object, which reads the names from them.
  Checksums(const platform::Folder& folder, const Options& options, const MatchList& matches);
  ~Checksums();
  Checksums(const Checksums&) = delete;
  Checksums& operator=(const Checksums&) = delete;

  // The checksum of the next file whose description starts with one.
  Checksum TakeNext();
  // Ends the workers and saves the digest cache; no TakeNext after it.
  void Finish();

 private:
  // The paths of the files counted, borrowed from the matches: the pool reads them from there.
  class CountedPaths : public DigestNames {
   public:
    CountedPaths(const platform::Folder& folder, const Options& options, const MatchList& matches);
    std::size_t Size() const override { return counted_.size(); }
    std::string_view Name(std::size_t index) const override;

   private:
    const MatchList& matches_;
    std::vector<std::uint32_t> counted_;  // the matches counted, by their place in matches_
    std::vector<std::string> resolved_;   // their paths as on disk, one each, where a mask had a folder part
  };
  CountedPaths paths_;
  std::unique_ptr<FolderDigests> digests_;  // after paths_: the pool reads them until it ends
};

#endif  // DESCRIBE_CHECKSUMS_H_
