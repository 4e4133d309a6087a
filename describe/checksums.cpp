/*
 * Lists the matches whose description starts with a checksum, hands their paths to FolderDigests
 * and gives the results back one by one as text. A result carries no file name, so the caller must
 * call TakeNext exactly once for each match that passes ChecksumCounts, in match order, or digests
 * land on the wrong files. Finish drops the digests, and a TakeNext after it would go through a
 * null pointer.
 */
#include "describe/checksums.h"

#include <string>
#include <utility>

#include "lib/digests/folder_digests.h"

Checksums::CountedPaths::CountedPaths(const platform::Folder& folder, const Options& options, const MatchList& matches)
    : matches_(matches) {
  bool folder_parts = false;
  for (std::size_t i = 0; i < matches.size(); ++i) {
    const Match match = matches[i];
    if (!ChecksumCounts(match.name, options)) continue;
    counted_.push_back(static_cast<std::uint32_t>(i));
    // A path longer than its name has a folder part: sub/a.txt has 9 bytes, a.txt has 5.
    folder_parts = folder_parts || match.path.size() != match.name.size();
  }
  if (!folder_parts) return;
  // A name the listing gave is spelled as on disk already; only a mask's folder part may not be.
  resolved_.reserve(counted_.size());
  for (const std::uint32_t i : counted_) {
    const Match match = matches[i];
    resolved_.push_back(match.path.size() == match.name.size() ? std::string(match.path) : folder.Resolve(match.path));
  }
}

std::string_view Checksums::CountedPaths::Name(std::size_t index) const {
  // resolved_ is empty or holds one path for each counted file, so index fits either way.
  return resolved_.empty() ? matches_[counted_[index]].path : std::string_view(resolved_[index]);
}

Checksums::Checksums(const platform::Folder& folder, const Options& options, const MatchList& matches)
    : paths_(folder, options, matches) {
  // Finding the folder's path can take a walk up through its parents: only the cache needs it.
  const std::string folder_path = paths_.Size() == 0 ? std::string() : folder.DisplayPath();
  digests_ = std::make_unique<FolderDigests>(folder, folder_path, paths_, options.checksums,
                                             DigestThreadsFor(options.threads), !options.no_cache);
}

Checksums::~Checksums() = default;

Checksum Checksums::TakeNext() {
  const FileDigest digest = digests_->TakeNext();
  if (digest.error != 0) return {std::string(), DigestReasonText(digest.error).str()};
  std::string text;
  for (DigestAlgorithm algorithm : kDigestAlgorithms) {
    const Digest& value = digest.digests.Of(algorithm);
    // An empty digest adds neither text nor blank, so no stray blank gets between the others.
    if (value.size == 0) continue;
    if (!text.empty()) text += ' ';
    text += DigestText(value).view();
  }
  return {text, std::string()};
}

void Checksums::Finish() { digests_.reset(); }
