// The order of the listing: the folder's own, or the one a publisher chooses with the key Sort.
//
// The entries are gathered before the first one is listed. A folder may hold a million of them, so
// each keeps only what its line needs: its name in one shared block of names, and its size, time
// and attributes.
#ifndef VITRINE_LISTING_ORDER_H_
#define VITRINE_LISTING_ORDER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/platform/folder.h"
#include "lib/text/text.h"

// The entry being listed, as the folder search delivered it.
struct SearchRecord {
  std::string name;
  std::uint64_t size = 0;
  std::uint8_t attributes = 0;
  PackedDateTime time = 0;
  std::int64_t modified_s = 0;  // the real last-write time, seconds since 1970 (UTC)
};

enum class ListingOrder {
  kFolder,  // as the folder search delivers the entries
  kName,    // by CompareNames
  kDate,    // newest first
  kSize,    // largest first
};

// The order a value of the key Sort names: "Name", "Date" or "Size", in any letter case like every
// other word the program reads, trailing blanks removed like those of every other value; any
// other value, the empty one included, keeps the folder's order.
ListingOrder ListingOrderOf(std::string_view value);

// Negative, 0 or positive as name a comes before, with or after b, as ls orders names: runs of
// text by the collation of the locale (strcoll under LC_COLLATE, so "Über" among the U names in a
// German or English locale, byte order under LC_ALL=C), the letters a to z without regard to case,
// and each run of digits by the number it spells, so "file2" comes before "file10". "File02" and
// "file2" compare equal.
int CompareNames(std::string_view a, std::string_view b);

// True when name a comes before b in the order by name: by CompareNames, and names that compare
// equal (case or leading zeros apart) by their bytes.
bool ComesFirstByName(std::string_view a, std::string_view b);

class ListingEntries {
 public:
  // Keeps the entry, its name whole.
  void Add(const platform::FolderEntry& entry);

  // Puts the entries in `order`. Equal dates or sizes go by CompareNames, and names that compare
  // equal (case or leading zeros apart) by their bytes, so every order is the same on every run.
  void Sort(ListingOrder order);

  std::size_t size() const { return entries_.size(); }
  SearchRecord operator[](std::size_t i) const;

 private:
  struct Entry {
    std::uint64_t size;
    std::size_t name_at;  // in names_
    PackedDateTime time;
    std::uint32_t name_length;
    std::int64_t modified_s;
    std::uint8_t attributes;
  };
  std::string_view NameOf(const Entry& entry) const;

  std::vector<Entry> entries_;
  std::string names_;
};

#endif  // VITRINE_LISTING_ORDER_H_
