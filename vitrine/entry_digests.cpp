#include "vitrine/entry_digests.h"

#include <string>
#include <vector>

#include "lib/support/support.h"
#include "vitrine/checksum_list.h"
#include "vitrine/entry_line.h"

namespace {

bool CacheBypassed(const ListingRun& run) {
  return run.command_line->IsOption("NoCache") ||
         UpperText(TrimTrailing(run.configuration->GetItem("Cache"))) == "NO";
}

}  // namespace

void StartEntryDigests(ListingRun& run, const ListingEntries& entries) {
  if (run.command_line->IsOption("NoMD5")) return;
  // Only a file of the configuration's size can be the configuration file, so the others are
  // told apart without a look at the disk. Its size is the one it has now, before this run
  // writes it back.
  const Str255& config = run.ExcludedNames[0];
  const long long config_size = platform::File::OpenRead(config.view(), nullptr).Size();
  std::vector<std::string> names;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SearchRecord entry = entries[i];
    if (IsExcluded(run, entry.name) || (entry.attributes & kAttrFolder) != 0 ||
        (run.checksum_list && IsChecksumList(entry.name)) ||
        (static_cast<long long>(entry.size) == config_size && platform::SameFile(entry.name.view(), config.view()))) {
      continue;
    }
    names.push_back(entry.name.str());
  }
  run.folder = platform::Folder::Open("", nullptr);
  run.digests = std::make_unique<FolderDigests>(run.folder, platform::CurrentFolder(), std::move(names),
                                                DigestSet(DigestAlgorithm::kMD5),
                                                DigestThreadsFor(run.configuration->GetLong("Threads")), !CacheBypassed(run));
}

std::optional<TMD5Digest> EntryDigest(ListingRun& run, const SearchRecord& entry) {
  // The pool holds the entries that have a checksum in the order they are listed, and a name
  // comes once in a folder: the entry has one when the pool's next name is its name.
  if (!run.digests || run.digests->Next() != entry.name.view()) return std::nullopt;
  const FileDigest result = run.digests->TakeNext();
  if (result.error == 0) return AsMD5(result.digests.Of(DigestAlgorithm::kMD5));
  // The progress text may still stand on the line.
  platform::ConsoleClearToEndOfLine();
  platform::ConsoleWriteLine(Join(entry.name, ": no checksum, ", DigestReasonText(result.error)).view());
  return std::nullopt;
}

void FinishEntryDigests(ListingRun& run) { run.digests.reset(); }
