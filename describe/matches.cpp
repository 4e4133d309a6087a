#include "describe/matches.h"

#include <cstdint>
#include <optional>
#include <set>

#include "lib/platform/platform.h"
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

bool IsFolder(const std::string& name) {
  const std::optional<std::uint8_t> attributes = platform::GetAttributes(name);
  return attributes && (*attributes & kAttrFolder) != 0;
}

}  // namespace

// All are read before the first one is handled: every stored description replaces descript.ion
// through a temporary file in the same folder, which a search still running would deliver as a
// match, and the new descript.ion too. A mask that matches nothing is noted so that a mistyped
// name in a long list does not pass unseen; a folder is no mistake, since the shell's * names the
// folders too and folders are never described.
std::vector<Match> MatchingFiles(const std::vector<std::string>& masks) {
  std::vector<Match> matches;
  std::set<std::string> seen;
  for (const std::string& mask : masks) {
    const std::string folder = FolderPart(mask);
    bool matched = false;
    platform::FolderSearch search = MaskSearch(mask, kFileAttributes);
    platform::FolderEntry entry;
    while (search.Next(entry)) {
      matched = true;
      std::string path = folder + entry.name;
      if (!seen.insert(platform::FullPath(platform::ResolveName(path))).second) continue;
      matches.push_back({entry.name, std::move(path)});
    }
    if (!matched && masks.size() > 1 && !IsFolder(mask)) platform::ErrorWriteLine(mask + ": no matching files found");
  }
  return matches;
}
