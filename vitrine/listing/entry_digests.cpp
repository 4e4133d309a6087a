#include "vitrine/listing/entry_digests.h"

#include <cerrno>

#include "lib/platform/console.h"
#include "lib/text/text.h"
#include "lib/platform/folder.h"

void EntryDigests::Start(const platform::Folder& folder, std::vector<std::string> names, DigestSet algorithms,
                         unsigned threads, bool cached) {
  digests_ = std::make_unique<FolderDigests>(folder, folder.DisplayPath(), std::move(names), algorithms, threads,
                                             cached);
  TellUntrustedCacheFile(digests_->CacheNote());
}

void TellUntrustedCacheFolder() {
  const std::string note = DigestCache::FolderNote();
  if (!note.empty()) platform::ConsoleWriteLine(note);
}

void TellUntrustedCacheFile(std::string_view note) {
  if (note.empty()) return;
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWriteLine(note);
}

FileDigest EntryDigests::TakeNext() { return digests_ ? digests_->TakeNext() : FileDigest{DigestValues(), EINVAL}; }

std::optional<DigestValues> TellMissingDigest(std::string_view name, const FileDigest& digest) {
  if (digest.error == 0) return digest.digests;
  // The progress text may still stand on the line.
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWriteLine(ConsoleName(name) + ": no checksum, " + DigestReasonText(digest.error).str());
  return std::nullopt;
}

void EntryDigests::Finish() { digests_.reset(); }
