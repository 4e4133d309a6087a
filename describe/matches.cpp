#include "describe/matches.h"

#include <cstdint>
#include <optional>
#include <set>
#include <tuple>

#include "lib/platform/console.h"
#include "lib/text/mask.h"

namespace {

// Files of every kind, read-only, hidden and system ones included; never folders or volume labels.
constexpr std::uint8_t kFileAttributes = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

// The folder part of a mask, with its trailing "/"; empty for a bare mask. The matches are files
// of that folder: their checksums are read there and their descriptions kept in its descript.ion.
std::string FolderPart(const std::string& mask) {
  std::size_t slash = mask.rfind('/');
  return slash == std::string::npos ? std::string() : mask.substr(0, slash + 1);
}

bool IsFolder(const platform::Folder& folder, const std::string& name) {
  const std::optional<std::uint8_t> attributes = folder.Attributes(name);
  return attributes && (*attributes & kAttrFolder) != 0;
}

// A file as one folder entry: the folder it is in, told by its identity whatever the mask called it
// ("pub/", "PUB/", "./pub/"), and its name there as spelled on disk. Not the file's own identity:
// two names of one file (hard links) are two entries, each with its own description.
using EntryKey = std::tuple<std::uint64_t, std::uint64_t, std::string>;

}  // namespace

// All are read before the first one is handled: every stored description replaces descript.ion
// through a temporary file in the same folder, which a search still running would deliver as a
// match, and the new descript.ion too. A mask that matches nothing is noted so that a mistyped
// name in a long list does not pass unseen; a folder is no mistake, since the shell's * names the
// folders too and folders are never described.
std::vector<Match> MatchingFiles(const platform::Folder& folder, const std::vector<std::string>& masks) {
  std::vector<Match> matches;
  std::set<EntryKey> seen;
  for (const std::string& mask : masks) {
    const std::string folder_part = FolderPart(mask);
    const platform::Folder searched = folder.OpenFolder(folder_part, nullptr);
    platform::FileIdentity identity;
    bool matched = false;
    if (searched.IsOpen() && searched.Identify(&identity) == 0) {
      platform::FolderSearch search(searched, MaskFilter(std::string_view(mask).substr(folder_part.size())),
                                    kFileAttributes);
      platform::FolderEntry entry;
      while (search.Next(entry)) {
        matched = true;
        if (!seen.emplace(identity.device, identity.inode, entry.name).second) continue;
        matches.push_back({entry.name, folder_part + entry.name});
      }
    }
    if (!matched && masks.size() > 1 && !IsFolder(folder, mask)) {
      platform::ErrorWriteLine(mask + ": no matching files found");
    }
  }
  return matches;
}
