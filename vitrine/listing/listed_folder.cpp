/*
 * Answers the listing's questions about one folder through its open handle: what it holds, and
 * whether a path or a name leads to a certain place or file. Such checks compare device and inode
 * instead of spellings, and a lookup that fails counts as no.
 */
#include "vitrine/listing/listed_folder.h"

#include <cerrno>
#include <string>

#include "lib/platform/console.h"
#include "lib/platform/file.h"
#include "lib/platform/folder.h"

namespace {

// Folders are listed only on request; hidden entries never are.
constexpr std::uint8_t kFileSearch = kAttrReadOnly | kAttrSystem | kAttrArchive;
constexpr std::uint8_t kFolderSearch = kFileSearch | kAttrFolder;

}  // namespace

std::uint8_t ListedFolder::SearchAttributes(bool with_folders) { return with_folders ? kFolderSearch : kFileSearch; }

ListingEntries ListedFolder::Entries(bool with_folders) const {
  ListingEntries entries;
  platform::FolderSearch search(folder_, {}, SearchAttributes(with_folders));
  platform::FolderEntry found;
  while (search.Next(found)) {
    // A search that takes folders can deliver these two, and they would become rows of the page.
    if (found.name == "." || found.name == "..") continue;
    entries.Add(found);
  }
  return entries;
}

bool ListedFolder::Holds(std::string_view name) const { return folder_.Exists(name); }

// Opens the parent of `path` and compares it with this folder, so "./a.txt" and an absolute path
// to the same place both match. The last part of the path, left in `name`, is not checked here.
bool ListedFolder::InFolder(std::string_view path) const {
  std::string name;
  const platform::Folder parent = folder_.OpenParent(path, &name, nullptr);
  platform::FileIdentity parent_identity;
  platform::FileIdentity own;
  return parent.IsOpen() && parent.Identify(&parent_identity) == 0 && folder_.Identify(&own) == 0 &&
         parent_identity.device == own.device && parent_identity.inode == own.inode;
}

bool ListedFolder::IsFile(std::string_view name, const platform::FileIdentity& identity) const {
  platform::FileIdentity found;
  // Both numbers are needed, since an inode number is unique only within its device.
  return folder_.Identify(name, &found) == 0 && found.device == identity.device && found.inode == identity.inode;
}

DescriptionIndex ListedFolder::Descriptions(StoreFailure* failure) const {
  int error = 0;
  DescriptionIndex descriptions = DescriptionIndex::Load(folder_, "", &error, failure);
  // Goes back without a note, as the caller learns of it through *failure, which must not be null.
  // The errors below cost only the descriptions.
  if (failure->Failed()) return descriptions;
  if (error == EFBIG) {
    platform::ConsoleWriteLine("Note: descript.ion is larger than " + std::string(kDescriptionFileLimitText) +
                               " and is not read; the page is made without descriptions.");
  } else if (error != 0) {
    platform::ConsoleWriteLine("Note: descript.ion cannot be read (" + platform::ErrorText(error) +
                               "); the page is made without descriptions.");
  }
  return descriptions;
}
