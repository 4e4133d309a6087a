// A folder's descriptions read once, for the look-ups of a listing.
#include "lib/descript/index.h"

#include <algorithm>
#include <cerrno>

#include "lib/descript/file_access.h"
#include "lib/descript/format_parts.h"

using namespace descript_detail;

// The file is held once, as read, and the entries only point into it: a big descript.ion then
// costs little more than its own size, where a copy of every name and description would double
// it and add an allocation's overhead per line. Places fit 32 bits: the file is at most
// kDescriptionFileLimit.
DescriptionIndex DescriptionIndex::Load(const platform::Folder& folder, const std::string& path, int* error,
                                        StoreFailure* failure) {
  DescriptionIndex index;
  StoreFailure read_failure;
  int open_error = ReadDescriptionsOf(folder, path, &index.content_, &read_failure);
  if (error != nullptr) *error = open_error == ENOENT ? 0 : open_error;
  if (failure != nullptr) *failure = read_failure;
  index.encoding_ = EncodingOf(index.content_);
  const std::string_view content = index.content_;
  std::size_t count = 0;
  ForEachEntry(content, [&count](std::string_view, std::string_view, std::string_view) {
    ++count;
    return true;
  });
  index.entries_.reserve(count);
  auto place = [&content](std::string_view part) { return static_cast<std::uint32_t>(part.data() - content.data()); };
  ForEachEntry(content, [&](std::string_view name, std::string_view description, std::string_view further) {
    index.entries_.push_back(Entry{place(name), static_cast<std::uint32_t>(name.size()), place(description),
                                   static_cast<std::uint32_t>(description.size()), further.empty() ? 0 : place(further),
                                   static_cast<std::uint32_t>(further.size())});
    return true;
  });
  // The lines of one name as names fold stay together, in file order.
  auto before = [&index](const Entry& a, const Entry& b) {
    int names = CompareFolded(index.NameOf(a), index.NameOf(b));
    return names != 0 ? names < 0 : a.name_at < b.name_at;
  };
  std::sort(index.entries_.begin(), index.entries_.end(), before);
  return index;
}

std::string_view DescriptionIndex::NameOf(const Entry& entry) const {
  return std::string_view(content_).substr(entry.name_at, entry.name_length);
}

// As GetDescription: the first line of the file's exact name, else the first that matches it by
// case alone and names no file the folder holds.
std::string DescriptionIndex::Find(std::string_view file, const std::function<bool(std::string_view)>& exists) const {
  const std::string_view name = AddressOf(file).name;
  if (!NamesAFile(name)) return std::string();
  auto first =
      std::lower_bound(entries_.begin(), entries_.end(), std::string_view(name),
                       [this](const Entry& entry, std::string_view n) { return CompareFolded(NameOf(entry), n) < 0; });
  auto end = first;
  while (end != entries_.end() && CompareFolded(NameOf(*end), name) == 0) ++end;
  auto found = std::find_if(first, end, [&](const Entry& entry) { return NameOf(entry) == name; });
  if (found == end) {
    found = std::find_if(first, end, [&](const Entry& entry) { return !exists || !exists(NameOf(entry)); });
  }
  if (found == end) return std::string();
  const std::string_view all = content_;
  return ShownDescription(all.substr(found->description_at, found->description_size),
                          all.substr(found->further_at, found->further_size));
}
