#include "vitrine/entry_digests.h"

#include "lib/platform/platform.h"

void EntryDigests::Start(std::vector<std::string> names, std::int32_t threads, bool cached) {
  digests_ = std::make_unique<FolderDigests>(std::move(names), DigestThreadsFor(threads), cached);
}

std::optional<TMD5Digest> EntryDigests::TakeNext(std::string_view name) {
  if (!digests_) return std::nullopt;
  const FileDigest result = digests_->TakeNext();
  if (result.error == 0) return result.digest;
  // The progress text may still stand on the line.
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWriteLine(std::string(name) + ": no checksum, " + DigestReasonText(result.error).str());
  return std::nullopt;
}

void EntryDigests::Finish() { digests_.reset(); }
