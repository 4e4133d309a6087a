/*
 * Gives a run its view of the current folder: entries, tests of single names, and descriptions.
 * The object keeps no state, so a change of the process's current folder between calls would mix
 * two folders in one run.
 */
#include "vitrine/listed_folder.h"

#include <string>

#include "lib/platform/platform.h"
#include "lib/support/support.h"
#include "lib/text/mask.h"

namespace {

// Folders are listed only on request; hidden entries never are.
constexpr std::uint8_t kFileSearch = kAttrReadOnly | kAttrSystem | kAttrArchive;
constexpr std::uint8_t kFolderSearch = kFileSearch | kAttrFolder;

}  // namespace

ListingEntries ListedFolder::Entries(bool with_folders) const {
  ListingEntries entries;
  platform::FolderSearch search = MaskSearch("*.*", with_folders ? kFolderSearch : kFileSearch);
  platform::FolderEntry found;
  while (search.Next(found)) {
    if (found.name == "." || found.name == "..") continue;
    entries.Add(found);
  }
  return entries;
}

bool ListedFolder::Holds(std::string_view name) const { return Exists(Str255(name)); }

// A relative `name` is resolved against the current folder.
bool ListedFolder::IsFile(std::string_view name, std::string_view path) const { return platform::SameFile(name, path); }

DescriptionIndex ListedFolder::Descriptions() const {
  int error = 0;
  StoreFailure failure;
  DescriptionIndex descriptions = DescriptionIndex::Load(platform::Folder::OpenCurrent(nullptr), "", &error, &failure);
  // The two results differ in weight: a StoreFailure is reported and stops the run with its error,
  // while a plain read error below costs only the descriptions.
  if (failure.Failed()) {
    platform::ErrorWriteLine(FileNameSplit(szParam0).str() + ": " + failure.Text());
    RunError(failure.error, failure.location);
  }
  if (error != 0) {
    platform::ConsoleWriteLine("Note: descript.ion cannot be read (" + platform::ErrorText(error) +
                               "); the page is made without descriptions.");
  }
  return descriptions;
}
