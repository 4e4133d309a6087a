#include "vitrine/listing/listing_order.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "lib/text/encoding.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits of a run from `pos` on, without its leading zeros; *pos ends behind the run.
std::string_view DigitRun(std::string_view name, std::size_t* pos) {
  while (*pos < name.size() && name[*pos] == '0') ++*pos;
  std::size_t start = *pos;
  while (*pos < name.size() && IsDigit(name[*pos])) ++*pos;
  return name.substr(start, *pos - start);
}

// Upper case as UpperChar gives it; in a name of UTF-8 the letters a to z only, so that its
// characters stay whole for the collation.
std::string Folded(std::string_view text, bool utf8) {
  std::string folded(text);
  for (char& c : folded) {
    if (!utf8 || (c >= 'a' && c <= 'z')) c = UpperChar(c);
  }
  return folded;
}

// The end of the run of non-digits from `pos` on.
std::size_t TextRunEnd(std::string_view name, std::size_t pos) {
  while (pos < name.size() && !IsDigit(name[pos])) ++pos;
  return pos;
}

}  // namespace

ListingOrder ListingOrderOf(std::string_view value) {
  // Trailing blanks as TrimTrailing takes them, the console code page's hard blank (255) too;
  // the whole value counts, however long.
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\xFF')) {
    value.remove_suffix(1);
  }
  const auto is = [&](std::string_view word) {
    return value.size() == word.size() && std::equal(value.begin(), value.end(), word.begin(), [](char a, char b) {
             return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
           });
  };
  if (is("NAME")) return ListingOrder::kName;
  if (is("DATE")) return ListingOrder::kDate;
  if (is("SIZE")) return ListingOrder::kSize;
  return ListingOrder::kFolder;
}

int CompareNames(std::string_view a, std::string_view b) {
  const bool a_utf8 = EncodingOf(a) != TextEncoding::kLegacy, b_utf8 = EncodingOf(b) != TextEncoding::kLegacy;
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      // Numbers of any length compare without overflow: more significant digits is the larger
      // number, and runs of one length compare digit by digit.
      std::string_view x = DigitRun(a, &i);
      std::string_view y = DigitRun(b, &j);
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      int digits = x.compare(y);
      if (digits != 0) return digits;
      continue;
    }
    // Runs of text compare by the collation. Where one run is the other's start, the character
    // after the shorter one (a digit, or the end) decides against the longer's next one, so
    // that under LC_ALL=C the order is that of the bytes.
    const std::size_t i_end = TextRunEnd(a, i), j_end = TextRunEnd(b, j);
    std::string x = Folded(a.substr(i, i_end - i), a_utf8), y = Folded(b.substr(j, j_end - j), b_utf8);
    if (x != y) {
      if (i_end < a.size()) x += a[i_end];
      if (j_end < b.size()) y += b[j_end];
      const int collated = std::strcoll(x.c_str(), y.c_str());
      if (collated != 0) return collated < 0 ? -1 : 1;
    }
    i = i_end;
    j = j_end;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool ComesFirstByName(std::string_view a, std::string_view b) {
  const int names = CompareNames(a, b);
  return names != 0 ? names < 0 : a < b;
}

void ListingEntries::Add(const platform::FolderEntry& entry) {
  entries_.push_back(Entry{entry.size, names_.size(), entry.time, static_cast<std::uint32_t>(entry.name.size()),
                           entry.modified_s, entry.attributes});
  names_.append(entry.name);
}

std::string_view ListingEntries::NameOf(const Entry& entry) const {
  return std::string_view(names_).substr(entry.name_at, entry.name_length);
}

void ListingEntries::Sort(ListingOrder order) {
  if (order == ListingOrder::kFolder) return;
  auto by_name = [this](const Entry& a, const Entry& b) { return ComesFirstByName(NameOf(a), NameOf(b)); };
  auto first = [&](const Entry& a, const Entry& b) {
    if (order == ListingOrder::kDate && a.time != b.time) return a.time > b.time;
    if (order == ListingOrder::kSize && a.size != b.size) return a.size > b.size;
    return by_name(a, b);
  };
  std::sort(entries_.begin(), entries_.end(), first);
}

SearchRecord ListingEntries::operator[](std::size_t i) const {
  const Entry& entry = entries_[i];
  return SearchRecord{std::string(NameOf(entry)), entry.size, entry.attributes, entry.time, entry.modified_s};
}
