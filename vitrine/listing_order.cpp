/*
 * Turns the text of an order into a ListingOrder, compares names so that numbers in them sort by
 * value, and sorts a listing's entries. Names lie end to end in one string and entries refer to
 * them by offset and length, so sorting moves small records and leaves the text in place.
 */
#include "vitrine/listing_order.h"

#include <algorithm>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits of a run from `pos` on, without its leading zeros; *pos ends behind the run.
std::string_view DigitRun(std::string_view name, std::size_t* pos) {
  while (*pos < name.size() && name[*pos] == '0') ++*pos;
  // A run of zeros alone gives an empty view, which is shorter than any other number and so sorts
  // as the smallest.
  std::size_t start = *pos;
  while (*pos < name.size() && IsDigit(name[*pos])) ++*pos;
  return name.substr(start, *pos - start);
}

}  // namespace

// Text that is none of the three words, empty text included, gives kFolder rather than an error.
ListingOrder ListingOrderOf(const Str255& value) {
  Str255 upper = UpperText(TrimTrailing(value));
  if (upper == "NAME") return ListingOrder::kName;
  if (upper == "DATE") return ListingOrder::kDate;
  if (upper == "SIZE") return ListingOrder::kSize;
  return ListingOrder::kFolder;
}

// "file2" comes before "file10", as one digit is fewer than two. "a01" and "a1" give 0 though they
// differ, so 0 does not mean the same name.
int CompareNames(std::string_view a, std::string_view b) {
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
    // Compared as unsigned, bytes above 127 come after ASCII also where char is signed.
    unsigned char x = static_cast<unsigned char>(UpperChar(a[i++]));
    unsigned char y = static_cast<unsigned char>(UpperChar(b[j++]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

void ListingEntries::Add(const platform::FolderEntry& entry) {
  // The offset is the length of names_ before the append below, so the order of the two matters.
  entries_.push_back(Entry{entry.size, names_.size(), entry.time, static_cast<std::uint32_t>(entry.name.size()),
                           entry.attributes});
  names_.append(entry.name);
}

std::string_view ListingEntries::NameOf(const Entry& entry) const {
  return std::string_view(names_).substr(entry.name_at, entry.name_length);
}

void ListingEntries::Sort(ListingOrder order) {
  if (order == ListingOrder::kFolder) return;
  auto by_name = [this](const Entry& a, const Entry& b) {
    std::string_view x = NameOf(a), y = NameOf(b);
    int names = CompareNames(x, y);
    // Names equal but for case or leading zeros fall back to their bytes, since std::sort keeps no
    // order among equals.
    return names != 0 ? names < 0 : x < y;
  };
  auto first = [&](const Entry& a, const Entry& b) {
    // The greater time or size comes first, and ties go by name.
    if (order == ListingOrder::kDate && a.time != b.time) return a.time > b.time;
    if (order == ListingOrder::kSize && a.size != b.size) return a.size > b.size;
    return by_name(a, b);
  };
  std::sort(entries_.begin(), entries_.end(), first);
}

SearchRecord ListingEntries::operator[](std::size_t i) const {
  const Entry& entry = entries_[i];
  return SearchRecord{std::string(NameOf(entry)), entry.size, entry.attributes, entry.time};
}
