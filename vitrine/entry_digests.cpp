/*
 * Hands out the digests of a folder's files one at a time while FolderDigests reads them. Callers
 * take results in the order of the names given to Start, one call per name, because TakeNext uses
 * its `name` only for the message.
 */
#include "vitrine/entry_digests.h"

#include "lib/platform/console.h"
#include "lib/platform/folder.h"

void EntryDigests::Start(const platform::Folder& folder, std::vector<std::string> names, DigestSet algorithms,
                         std::int32_t threads, bool cached) {
  digests_ = std::make_unique<FolderDigests>(folder, folder.DisplayPath(), std::move(names), algorithms,
                                             DigestThreadsFor(threads), cached);
}

std::optional<DigestValues> EntryDigests::TakeNext(std::string_view name) {
  // Covers calls before Start and after Finish.
  if (!digests_) return std::nullopt;
  const FileDigest result = digests_->TakeNext();
  if (result.error == 0) return result.digests;
  // The progress text may still stand on the line.
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWriteLine(std::string(name) + ": no checksum, " + DigestReasonText(result.error).str());
  return std::nullopt;
}

void EntryDigests::Finish() { digests_.reset(); }
