#include "describe/checksums.h"

#include <string>
#include <utility>

#include "lib/digests/folder_digests.h"

Checksums::Checksums(const platform::Folder& folder, const Options& options, const MatchList& matches) {
  std::vector<std::string> paths;
  paths.reserve(matches.size());
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const Match match = matches[i];
    if (!ChecksumCounts(match.name, options)) continue;
    // A name the listing gave is spelled as on disk already; only a mask's folder part may not be.
    paths.push_back(match.path.size() == match.name.size() ? std::string(match.path)
                                                           : folder.Resolve(match.path));
  }
  // Finding the folder's path can take a walk up through its parents: only the cache needs it.
  const std::string folder_path = paths.empty() ? std::string() : folder.DisplayPath();
  digests_ = std::make_unique<FolderDigests>(folder, folder_path, std::move(paths), options.checksums,
                                             DigestThreadsFor(options.threads), !options.no_cache);
}

Checksums::~Checksums() = default;

Checksum Checksums::TakeNext() {
  const FileDigest digest = digests_->TakeNext();
  if (digest.error != 0) return {std::string(), DigestReasonText(digest.error).str()};
  std::string text;
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    const Digest& value = digest.digests.Of(algorithm);
    if (value.size == 0) continue;
    if (!text.empty()) text += ' ';
    text += DigestText(value).view();
  }
  return {text, std::string()};
}

void Checksums::Finish() { digests_.reset(); }
