#include "describe/checksums.h"

#include <string>
#include <utility>

#include "lib/digests/folder_digests.h"
#include "lib/md5/md5.h"
#include "lib/platform/platform.h"

Checksums::Checksums(const Options& options, const std::vector<Match>& matches) {
  std::vector<std::string> paths;
  for (const Match& match : matches) {
    if (ChecksumCounts(match.name, options)) paths.push_back(platform::ResolveName(match.path));
  }
  folder_ = platform::Folder::OpenCurrent(nullptr);
  digests_ = std::make_unique<FolderDigests>(folder_, platform::CurrentFolder(), std::move(paths),
                                             DigestSet(DigestAlgorithm::kMD5), DigestThreadsFor(options.threads),
                                             !options.no_cache);
}

Checksums::~Checksums() = default;

Checksum Checksums::TakeNext() {
  const FileDigest digest = digests_->TakeNext();
  if (digest.error != 0) return {std::string(), DigestReasonText(digest.error).str()};
  return {DigestText(digest.digests.Of(DigestAlgorithm::kMD5)).str(), std::string()};
}

void Checksums::Finish() { digests_.reset(); }
