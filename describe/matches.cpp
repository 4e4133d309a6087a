#include "describe/matches.h"

#include <cstdint>
#include <optional>
#include <set>
#include <tuple>

#include "lib/platform/console.h"
#include "lib/text/mask.h"
#include "lib/text/text.h"

namespace {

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

Match MatchList::operator[](std::size_t index) const {
  const Entry& entry = entries_[index];
  const std::size_t end = index + 1 < entries_.size() ? entries_[index + 1].at : text_.size();
  const std::string_view path = std::string_view(text_).substr(entry.at, end - entry.at);
  return {path.substr(entry.folder_size), path};
}

void MatchList::Reserve(std::size_t count, std::size_t bytes) {
  entries_.reserve(entries_.size() + count);
  text_.reserve(text_.size() + bytes);
}

void MatchList::Add(std::string_view folder_part, std::string_view name) {
  entries_.push_back({text_.size(), static_cast<std::uint32_t>(folder_part.size())});
  text_ += folder_part;
  text_ += name;
}

// All are read before the first one is handled: every stored description replaces descript.ion
// through a temporary file in the same folder, which a search still running would deliver as a
// match, and the new descript.ion too. A mask that matches nothing is noted so that a mistyped
// name in a long list does not pass unseen; a folder is no mistake, since the shell's * names the
// folders too and folders are never described. Only files are wanted, hidden and system ones
// included, so the names alone are read, not the status of each: a big folder's listing then costs
// what reading its entries costs. One mask cannot name a file twice, so only several keep a set of
// the files already taken.
MatchList MatchingFiles(const platform::Folder& folder, const std::vector<std::string>& masks) {
  MatchList matches;
  std::set<EntryKey> seen;
  for (const std::string& mask : masks) {
    const std::string folder_part = FolderPart(mask);
    const platform::Folder searched = folder.OpenFolder(folder_part, nullptr);
    platform::FileIdentity identity;
    bool matched = false;
    if (searched.IsOpen() && searched.Identify(&identity) == 0) {
      // A name without wildcards that a file has exactly is that file alone: on a file system that
      // tells case apart, A.TXT beside a.txt is another file. Other names match without regard to
      // case, as masks do.
      const std::string leaf = mask.substr(folder_part.size());
      std::vector<std::string> names;
      if (leaf.find_first_of("*?") == std::string::npos && searched.ExistsExactly(leaf) &&
          searched.IsRegularFile(leaf)) {
        names.push_back(leaf);
      } else {
        names = platform::RegularFileNames(searched, MaskFilter(leaf));
      }
      matched = !names.empty();
      std::size_t bytes = 0;
      for (const std::string& name : names) bytes += folder_part.size() + name.size();
      matches.Reserve(names.size(), bytes);
      for (const std::string& name : names) {
        if (masks.size() > 1 && !seen.emplace(identity.device, identity.inode, name).second) continue;
        matches.Add(folder_part, name);
      }
    }
    if (!matched && masks.size() > 1 && !IsFolder(folder, mask)) {
      platform::ErrorWriteLine(ConsoleName(mask) + ": no matching files found");
    }
  }
  return matches;
}
