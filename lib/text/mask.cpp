// Folder-search masks.
#include "lib/text/mask.h"

#include <string>

#include "lib/text/text.h"

bool MaskMatches(std::string_view mask, std::string_view name) {
  // Without this case the loop would demand a dot, and noext would not match.
  if (mask == "*.*") return true;
  // Iterative wildcard match with one backtrack point for the last "*".
  std::size_t m = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    // The star is tested before the literal comparison: a "*" in the name would otherwise use it
    // up without setting a backtrack point.
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      mark = n;
    } else if (m < mask.size() && (mask[m] == '?' || UpperChar(mask[m]) == UpperChar(name[n]))) {
      ++m;
      ++n;
    } else if (star != std::string_view::npos) {
      // A mismatch gives the last star one more byte: for a*b*c on axxbyyc, the second star grows
      // from nothing to yy before c matches.
      m = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

platform::NameFilter MaskFilter(std::string_view mask) {
  // The filter owns a copy of the mask, so it may outlive the text behind the view.
  return [mask = std::string(mask)](std::string_view name) { return MaskMatches(mask, name); };
}

platform::FolderSearch MaskSearch(std::string_view pattern, std::uint8_t attribute_set) {
  std::size_t slash = pattern.rfind('/');
  // The slash stays in the folder part, so /x opens / and not an empty path.
  std::string_view folder_part = slash == std::string_view::npos ? std::string_view() : pattern.substr(0, slash + 1);
  std::string_view mask = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
  platform::Folder folder = platform::Folder::Open(folder_part, nullptr);
  return platform::FolderSearch(folder, MaskFilter(mask), attribute_set);
}
